// cutplan solve: the names of runs, the task made from two tables with the programs' marker, the
// run folder made whole or refused, and the choice of the best plan.
#include "cutplan/solve/solve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RunName, KeepsAPlainStemOfTheFileName) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"orders/order17.csv", "order17"},
        {"order 17 (rev. 2).csv", "order_17__rev._2_"},
        {".hidden.csv", "hidden"},
        {"-x.csv", "x"},
        {"T\xC3\xBCr.csv", "T__r"},
        {"", "task"},
        {"...", "task"},
        {"a123456789b123456789c123456789d123456789e12345.csv",
         "a123456789b123456789c123456789d123456789"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_name_of(c.path), c.name) << c.path;
}

TEST(TaskOfTables, WritesUnlimitedSupplyWithTheProgramsMarker) {
    const std::string stock = "length,quantity\n6000,20\n12000,unlimited\n";
    const std::string items = "length\tquantity\tlabel\n2150\t12\tDoor, left\n615\t30\t\n";
    const task_settings settings{2, 3, 100};
    const struct {
        const char* name;
        int marker;
        std::string task;
    } cases[] = {
        {"the built-in marker", -1, "2 3 100\n6000 20\n12000 -1\n-----\n2150 12\n615 30\n"},
        {"a marker of the configuration", 7, "2 3 100\n6000 20\n12000 7\n-----\n2150 12\n615 30\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_task task;
        std::vector<input_message> faults, notes;
        ASSERT_TRUE(task_of_tables("s.csv", stock, "i.csv", items, settings, c.marker, task, faults,
                                   notes));
        EXPECT_EQ(task.text, c.task);
        EXPECT_EQ(task.labels, "length,labels\n2150,\"Door, left\"\n");
        EXPECT_TRUE(faults.empty());
        EXPECT_TRUE(notes.empty());
    }

    // A finite quantity equal to the marker would be read as unlimited: refused, and a fault in
    // the other table is named as well.
    run_task task;
    std::vector<input_message> faults, notes;
    EXPECT_FALSE(
        task_of_tables("s.csv", stock, "i.csv", "2150,x\n", settings, 20, task, faults, notes));
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].input, "s.csv");
    EXPECT_EQ(faults[0].error.line, 2);
    EXPECT_NE(faults[0].error.what.find("unlimited-supply marker"), std::string::npos);
    EXPECT_EQ(faults[1].input, "i.csv");
    EXPECT_EQ(faults[1].error.line, 1);

    // Notes as the import gives them: a repeated length, an item longer than every stock length.
    faults.clear();
    ASSERT_TRUE(task_of_tables("s.csv", "100,1\n100,2\n", "i.csv", "150,1\n", settings, -1, task,
                               faults, notes));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].input, "s.csv");
    EXPECT_EQ(notes[1].input, "i.csv");
    EXPECT_NE(notes[1].error.what.find("longer than every stock length"), std::string::npos);
}

class RunFolder : public FolderTest {
protected:
    run_setup setup() const {
        run_setup s;
        s.task = {"order17", "0 0 0\n10 -1\n-----\n5 4\n", "length,labels\n5,Sill\n"};
        s.programs = {"ZELORuzLS", "ZELORlp"};
        return s;
    }
};

TEST_F(RunFolder, NewFoldersTakeTheNextFreeNumberAndAppearWhole) {
    const run_setup s = setup();
    fs::create_directories("runs/order17-2");  // someone else's: passed over
    std::string path, reason;
    for (const char* expected : {"runs/order17-1", "runs/order17-3"}) {
        ASSERT_TRUE(make_run_folder("runs", "order17", s, path, reason)) << reason;
        EXPECT_EQ(path, expected);
    }
    EXPECT_EQ(files_under("runs"),
              (std::vector<std::string>{
                  "order17-1", "order17-1/algoritmi", "order17-1/algoritmi/ZELORlp.conf",
                  "order17-1/algoritmi/ZELORuzLS.conf", "order17-1/algoritmi/order17.in",
                  "order17-1/algoritmi/order17.labels.csv", "order17-1/rjesenja", "order17-2",
                  "order17-3", "order17-3/algoritmi", "order17-3/algoritmi/ZELORlp.conf",
                  "order17-3/algoritmi/ZELORuzLS.conf", "order17-3/algoritmi/order17.in",
                  "order17-3/algoritmi/order17.labels.csv", "order17-3/rjesenja"}));
    EXPECT_EQ(read_file("runs/order17-1/algoritmi/order17.in"), s.task.text);
    EXPECT_EQ(read_file("runs/order17-1/algoritmi/ZELORuzLS.conf"), "");

    // A folder that cannot be filled leaves nothing, not even its temporary name.
    fs::create_directories("locked");
    chmod("locked", 0500);
    const bool writable = access("locked", W_OK) == 0;  // root writes anyway
    if (!writable) {
        EXPECT_FALSE(make_run_folder("locked", "order17", s, path, reason));
        EXPECT_TRUE(fs::is_empty("locked"));
    }
    chmod("locked", 0700);
}

TEST_F(RunFolder, AGivenFolderIsNewEmptyOrAnEarlierRunOfTheSameTask) {
    const run_setup s = setup();
    fs::create_directories("empty");
    fs::create_directories("foreign");
    write_file("foreign/notes.txt", "mine");
    write_file("a_file", "");
    run_setup other = s;
    other.config = "s_pop 8\n";
    run_setup more = s;
    more.programs.push_back("ZELOR");
    const struct {
        const char* name;
        std::string dir;
        const run_setup* setup;
        bool ok, earlier;
        const char* reason;
    } cases[] = {
        {"a new folder", "new/run", &s, true, false, ""},
        {"an empty folder", "empty", &s, true, false, ""},
        {"a folder of other files", "foreign", &s, false, false, "foreign: is not empty"},
        {"a file", "a_file", &s, false, false, "a_file: is not a folder"},
        {"an earlier run, one more program", "new/run", &more, true, true, ""},
        {"an earlier run of another configuration", "new/run", &other, false, false,
         "new/run/algoritmi/ZELORuzLS.conf: differs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before =
            fs::is_directory(c.dir) ? files_under(c.dir) : std::vector<std::string>{};
        bool earlier = true;
        std::string reason;
        EXPECT_EQ(ready_run_folder(c.dir, *c.setup, earlier, reason), c.ok) << reason;
        EXPECT_EQ(earlier, c.earlier);
        EXPECT_EQ(reason.find(c.reason), 0u) << reason;
        if (c.ok) {
            EXPECT_EQ(read_file(c.dir + "/algoritmi/order17.in"), s.task.text);
            for (const std::string& p : c.setup->programs)
                EXPECT_TRUE(file_exists(c.dir + "/algoritmi/" + p + ".conf")) << p;
            EXPECT_TRUE(fs::is_directory(c.dir + "/rjesenja"));
        } else if (fs::is_directory(c.dir)) {
            EXPECT_EQ(files_under(c.dir), before);
        }
    }
    EXPECT_EQ(read_file("new/run/algoritmi/ZELORuzLS.conf"), "");
}

program_plan plan(const char* program, plan_status status, long long stock_length,
                  long long pieces) {
    program_plan p;
    p.program = program;
    p.status = status;
    p.figures.valid = status != plan_status::invalid;
    p.figures.complete = status == plan_status::ok;
    p.figures.stock_length = stock_length;
    p.figures.pieces = pieces;
    return p;
}

TEST(BestPlan, SoundBeforeShortThenLessStockThenFewerPiecesThenTheFirstNamed) {
    using s = plan_status;
    const struct {
        const char* name;
        std::vector<program_plan> plans;
        size_t best;
    } cases[] = {
        {"complete beats incomplete with less stock",
         {plan("a", s::incomplete, 10, 1), plan("b", s::ok, 20, 2)},
         1},
        {"valid incomplete beats invalid",
         {plan("a", s::invalid, 10, 1), plan("b", s::incomplete, 20, 2)},
         1},
        {"less stock length beats fewer pieces",
         {plan("a", s::ok, 30, 2), plan("b", s::ok, 29, 3)},
         1},
        {"fewer pieces at equal length", {plan("a", s::ok, 30, 3), plan("b", s::ok, 30, 2)}, 1},
        {"equal plans: the first named", {plan("a", s::ok, 30, 2), plan("b", s::ok, 30, 2)}, 0},
        {"failed and not run have no plan",
         {plan("a", s::failed, 0, 0), plan("b", s::not_run, 0, 0), plan("c", s::invalid, 9, 9)},
         2},
        {"nothing to pick", {plan("a", s::failed, 0, 0), plan("b", s::not_run, 0, 0)}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(best_plan(c.plans), c.best) << c.name;
}

TEST(SolveProgress, ShowsEachProgramsProcessorTimeAgainstTheBudget) {
    const std::vector<program_progress> p = {{"ZELORuzLS", job_state::running, 3.25, false},
                                             {"ZELORlp", job_state::ended, 0.01, false},
                                             {"ZELOR", job_state::waiting, 0, false},
                                             {"mine", job_state::ended, 1, true}};
    EXPECT_EQ(solve_progress_text(p, 10),
              "ZELORuzLS 3.2/10 s, ZELORlp done, ZELOR waiting, mine failed");
}

}  // namespace
