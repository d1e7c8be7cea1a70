// cutplan solve: the names of runs, the task made from two tables with the programs' marker, the
// run folder made whole or refused, the choice of the best plan, and the command as a planner
// runs it: on the example's tables, on bad tables, with stand-in programs that append a given
// block or fail, on an earlier run's folder, and stopped by a signal.
#include "cutplan/solve/solve.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cutplan/runner/runner.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// Lists every file and folder below dir as paths relative to it. They are sorted so comparisons do
// not depend on the order the directory is read in. A missing dir throws, so callers check first
// where it may be absent.
std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Traced: the folder and extension go, and blanks and parentheses become underscores. A leading
// dot or dash is dropped, and each byte of the two-byte ü becomes an underscore. An empty or
// all-dot stem becomes "task", and the 45-character stem is cut to 40.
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

// settings give budget 2, cut loss "3" and threshold "100", the task's first line. The marker
// replaces "unlimited" in the stock rows: -1 by default and 7 when configured.
TEST(TaskOfTables, WritesUnlimitedSupplyWithTheProgramsMarker) {
    const std::string stock = "length,quantity\n6000,20\n12000,unlimited\n";
    const std::string items = "length\tquantity\tlabel\n2150\t12\tDoor, left\n615\t30\t\n";
    const task_settings settings{2, "3", "100", {}};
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
        // Only the labelled row enters the labels file, quoted because its label holds a comma;
        // the empty label of 615 leaves no row.
        EXPECT_EQ(task.labels, "length,quantity,label\n2150,12,\"Door, left\"\n");
        EXPECT_EQ(task.units, "unit,step,decimal_mark,lengths\nmm,1,point,decimal\n");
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
    // Stock length 100 given twice makes one note, and the item 150, longer than the only stock
    // length 100, makes the other. faults is cleared first so the check covers this call alone.
    ASSERT_TRUE(task_of_tables("s.csv", "100,1\n100,2\n", "i.csv", "150,1\n", settings, -1, task,
                               faults, notes));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].input, "s.csv");
    EXPECT_EQ(notes[1].input, "i.csv");
    EXPECT_NE(notes[1].error.what.find("longer than every stock length"), std::string::npos);
}

class RunFolder : public FolderTest {
protected:
    // The task's fields are its name, its text, its labels file and its units file. No
    // configuration is set, so the .conf files come out empty.
    run_setup setup() const {
        run_setup s;
        s.task = {"order17", "0 0 0\n10 -1\n-----\n5 4\n", "length,quantity,label\n5,4,Sill\n",
                  "unit,step,decimal_mark,lengths\nmm,0.5,point,decimal\n"};
        s.programs = {"ZELORuzLS", "ZELORlp"};
        return s;
    }
};

// The existing order17-2 is passed over, so two calls give -1 and -3, and order17-2 stays empty.
TEST_F(RunFolder, NewFoldersTakeTheNextFreeNumberAndAppearWhole) {
    const run_setup s = setup();
    fs::create_directories("runs/order17-2");  // someone else's: passed over
    std::string path, reason;
    for (const char* expected : {"runs/order17-1", "runs/order17-3"}) {
        ASSERT_TRUE(make_run_folder("runs", "order17", s, path, reason)) << reason;
        EXPECT_EQ(path, expected);
    }
    // Each folder made holds algoritmi, with the task's three files and one .conf per program,
    // plus an empty rjesenja.
    EXPECT_EQ(files_under("runs"),
              (std::vector<std::string>{
                  "order17-1", "order17-1/algoritmi", "order17-1/algoritmi/ZELORlp.conf",
                  "order17-1/algoritmi/ZELORuzLS.conf", "order17-1/algoritmi/order17.in",
                  "order17-1/algoritmi/order17.labels.csv", "order17-1/algoritmi/order17.unit.csv",
                  "order17-1/rjesenja", "order17-2", "order17-3", "order17-3/algoritmi",
                  "order17-3/algoritmi/ZELORlp.conf", "order17-3/algoritmi/ZELORuzLS.conf",
                  "order17-3/algoritmi/order17.in", "order17-3/algoritmi/order17.labels.csv",
                  "order17-3/algoritmi/order17.unit.csv", "order17-3/rjesenja"}));
    EXPECT_EQ(read_file("runs/order17-1/algoritmi/order17.in"), s.task.text);
    EXPECT_EQ(read_file("runs/order17-1/algoritmi/ZELORuzLS.conf"), "");

    // A folder that cannot be filled leaves nothing, not even its temporary name.
    fs::create_directories("locked");
    // 0500 leaves the folder readable but not writable, so making a run folder inside it must
    // fail.
    chmod("locked", 0500);
    // access checks the caller's real rights, so the refusal is tested only where the write is
    // really denied.
    const bool writable = access("locked", W_OK) == 0;  // root writes anyway
    if (!writable) {
        EXPECT_FALSE(make_run_folder("locked", "order17", s, path, reason));
        EXPECT_TRUE(fs::is_empty("locked"));
    }
    // Write rights come back so the fixture can clear the folder afterwards.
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
    // The cases share one "new/run" and run in order. The first makes it. The fifth finds that run
    // with one more program and accepts it as earlier. The sixth finds ZELORuzLS.conf differing
    // from its configuration and is refused.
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
        // earlier starts true so each case shows that ready_run_folder sets it false itself where
        // the folder is not an earlier run.
        bool earlier = true;
        std::string reason;
        EXPECT_EQ(ready_run_folder(c.dir, *c.setup, earlier, reason), c.ok) << reason;
        EXPECT_EQ(earlier, c.earlier);
        // The reason must begin with the expected text, as find must return 0.
        EXPECT_EQ(reason.find(c.reason), 0u) << reason;
        if (c.ok) {
            EXPECT_EQ(read_file(c.dir + "/algoritmi/order17.in"), s.task.text);
            for (const std::string& p : c.setup->programs)
                EXPECT_TRUE(file_exists(c.dir + "/algoritmi/" + p + ".conf")) << p;
            EXPECT_TRUE(fs::is_directory(c.dir + "/rjesenja"));
        } else if (fs::is_directory(c.dir)) {
            // A refused folder is left exactly as it was.
            EXPECT_EQ(files_under(c.dir), before);
        }
    }
    // The refused configuration wrote nothing over the existing empty ZELORuzLS.conf.
    EXPECT_EQ(read_file("new/run/algoritmi/ZELORuzLS.conf"), "");
}

// Builds a plan holding only the fields best_plan is tested on. It is valid unless its status is
// invalid, complete only when the status is ok, and has 0 unplaced pieces unless given.
program_plan plan(const char* program, plan_status status, long long stock_length, long long pieces,
                  long long unplaced = 0) {
    program_plan p;
    p.figures.unplaced = unplaced;
    p.program = program;
    p.status = status;
    p.figures.valid = status != plan_status::invalid;
    p.figures.complete = status == plan_status::ok;
    p.figures.stock_length = stock_length;
    p.figures.pieces = pieces;
    return p;
}

// best_plan returns the winner's index, or plans.size() when no plan qualifies, as the last case's
// 2 shows. Failed and not_run plans are never picked, even against an invalid one.
TEST(BestPlan, SoundBeforeShortThenLessStockThenFewerPiecesThenTheFirstNamed) {
    using s = plan_status;
    // Between two incomplete plans, the one with fewer unplaced pieces (3 against 5) wins, though
    // it takes 20 of stock against 10.
    const struct {
        const char* name;
        std::vector<program_plan> plans;
        size_t best;
    } cases[] = {
        {"complete beats incomplete with less stock",
         {plan("a", s::incomplete, 10, 1), plan("b", s::ok, 20, 2)},
         1},
        {"of two incomplete plans, the one that cuts more, though it takes more stock",
         {plan("a", s::incomplete, 10, 1, 5), plan("b", s::incomplete, 20, 2, 3)},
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
    // Each entry gives a name, a state, processor seconds and whether it failed. A running program
    // shows its seconds to one decimal against the budget. An ended one shows "done", or "failed"
    // when failed, whatever its seconds.
    const std::vector<program_progress> p = {{"ZELORuzLS", job_state::running, 3.25, false},
                                             {"ZELORlp", job_state::ended, 0.01, false},
                                             {"ZELOR", job_state::waiting, 0, false},
                                             {"mine", job_state::ended, 1, true}};
    EXPECT_EQ(solve_progress_text(p, 10),
              "ZELORuzLS 3.2/10 s, ZELORlp done, ZELOR waiting, mine failed");
}

// The command in a fresh folder, as a planner runs it.
class SolveCommand : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        // Removes the two working subfolders so the command starts without them;
        // std::filesystem::remove of a missing path just returns false.
        fs::remove("algoritmi");
        fs::remove("rjesenja");
    }
    static nlohmann::json json_of(const run_result& r) {
        // Parses without exceptions: text that is not JSON gives a discarded value, which the
        // tests catch with is_object.
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    // A stand-in program that appends block to its result file, or fails with a message.
    static void stand_in(const std::string& name, const std::string& block) {
        // An empty block makes a program that prints an open failure on stderr and writes nothing.
        // Otherwise the program appends the block, after a line of ten hashes, to
        // rjesenja/<name>_<first argument>.out, with the escapes left for printf to expand.
        const std::string body =
            block.empty() ? "printf '\\nCould not open algoritmi/%s.in. Exiting ...\\n' $1 >&2\n"
                          : "printf '##########\\n" + block + "' >>rjesenja/" + name + "_$1.out\n";
        write_file(name, "#!/bin/sh\n" + body);
        chmod(name.c_str(), 0755);
    }
};

TEST_F(SolveCommand, TheExampleTablesEndInAValidCompleteReportThatSummaryAgreesWith) {
    const std::string examples = std::string(SOURCE_DIR) + "/examples/";
    // Budget 0 with the example's tables and the default programs, two of them as others shows.
    run_result r = run_cutplan({"solve", "--stock", examples + "stock.csv", "--items",
                                examples + "order17.csv", "--budget", "0", "--cut-loss", "3",
                                "--threshold", "100", "--svg", "plan.svg", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("run folder: cutplan-runs/order17-1\n"), std::string::npos) << r.err;
    const std::string run = "cutplan-runs/order17-1/";
    // The task made from the example's tables matches the example's own task except in its first
    // character, the budget, here 0.
    EXPECT_EQ(read_file(run + "algoritmi/order17.in"),
              read_file(examples + "algoritmi/example.in").replace(0, 1, "0"));
    const nlohmann::json j = json_of(r);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_TRUE(j["valid"] && j["complete"]);
    EXPECT_EQ(j["stopped"], false);
    EXPECT_EQ(j["item_labels"]["2150"][0], "Door post");
    // Whole millimetres, the files named within the run folder.
    EXPECT_EQ(j["title"], "order17");
    EXPECT_EQ(j["unit"], "mm");
    EXPECT_EQ(j["scale"], 1);
    EXPECT_EQ(j["task"], "algoritmi/order17.in");
    // The result file is named from the winning program and the order, within the run folder.
    EXPECT_EQ(j["result"], "rjesenja/" + j["program"].get<std::string>() + "_order17.out");
    // The report's proven bounds, and the plan's gap to them.
    EXPECT_EQ(j["lower_bound_pieces"], 11);
    EXPECT_EQ(j["lower_bound_stock_length"], 129000);
    // The gap is the plan's stock length less the proven lower bound.
    EXPECT_EQ(j["gap_stock_length"], int(j["stock_length"]) - 129000);
    ASSERT_EQ(j["others"].size(), 1u);
    const std::string winner = j["program"];
    const nlohmann::json& other = j["others"][0];
    // The other is whichever of ZELORuzLS and ZELORlp did not win, and it never uses less stock
    // length than the winner.
    EXPECT_EQ(other["program"], winner == "ZELORuzLS" ? "ZELORlp" : "ZELORuzLS");
    EXPECT_EQ(other["status"], "ok");
    EXPECT_GE(other["stock_length"], j["stock_length"]);
    EXPECT_NE(read_file("plan.svg").find("</svg>"), std::string::npos);

    // The run folder is a working folder: cutplan summary finds both plans, the winner's with the
    // same pieces.
    r = run_cutplan({"summary", run});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = read_file(run + "summary.csv");
    // The summary row is matched on the order, the winner, status ok and the JSON's piece count.
    EXPECT_NE(csv.find("order17," + winner + ",ok,102," + std::to_string(int(j["pieces"])) + ","),
              std::string::npos)
        << csv;

    // The text report names the program and gives the other's status and totals.
    r = run_cutplan({"solve", "--stock", examples + "stock.csv", "--items",
                     examples + "order17.csv", "--budget", "0", "--program", "ZELORlp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A second solve takes the next run number, order17-2.
    EXPECT_NE(r.err.find("cutplan-runs/order17-2"), std::string::npos) << r.err;
    // The order is named after the items file; the files within the run folder, no other path.
    EXPECT_EQ(r.out.find("Order:         order17\nProgram:       ZELORlp\nPlan:          block 1 "
                         "of 1 (line 1) in rjesenja/ZELORlp_order17.out\n"),
              0u)
        << r.out;
    EXPECT_EQ(r.out.find("cutplan-runs"), std::string::npos) << r.out;
    // Without cut loss the items' 125810 need only 126000 (a multiple of 3000).
    EXPECT_NE(r.out.find("\nLower bound:   11 pieces, 126000 in stock length (relaxation solved); "
                         "this plan: +"),
              std::string::npos)
        << r.out;
}

TEST_F(SolveCommand, BadInputsEndWithStatus2AndLeaveNoRunFolder) {
    write_file("stock.csv", "length,quantity\n100,unlimited\n");
    write_file("stock3.csv", "100,3\n");
    write_file("marker3.conf", "inf_stock_input 3\n");
    const struct {
        const char* name;
        const char* stock;
        std::string items;
        std::vector<std::string> more;
        const char* message;
    } cases[] = {
        {"a missing column", "stock.csv", "length,label\n50,a\n", {}, "items.csv:1: "},
        {"a negative length", "stock.csv", "length,quantity\n-50,2\n", {}, "items.csv:2: "},
        {"text in a number", "stock.csv", "50\tthree\n", {}, "items.csv:1: "},
        {"a finite quantity equal to the marker",
         "stock3.csv",
         "50,2\n",
         {"--config", "marker3.conf"},
         "stock3.csv:1: quantity 3 is the configuration's"},
        {"a configuration missing",
         "stock.csv",
         "50,2\n",
         {"--config", "no.conf"},
         "no.conf: cannot be read"},
        {"a program missing",
         "stock.csv",
         "50,2\n",
         {"--program", "./none"},
         "/none: cannot be run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("items.csv", c.items);
        std::vector<std::string> args = {"solve",     "--stock",  c.stock, "--items",
                                         "items.csv", "--budget", "0"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const run_result r = run_cutplan(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Every input is checked before a run folder is made, so each refusal leaves no
        // cutplan-runs.
        EXPECT_FALSE(file_exists("cutplan-runs"));
    }
}

TEST_F(SolveCommand, StandInsPlansAreRankedAndTheirFailuresNamed) {
    // The task asks for four pieces of 5 from unlimited bars of 10.
    write_file("t.in", "0 0 0\n10 -1\n-----\n5 4\n");
    // Complete, but a piece above the bound: no plan ends the run before the others have theirs.
    stand_in("complete", "10\\t5+\\n10\\t5+\\n10\\t5+5+\\n");
    stand_in("shorter", "10\\t5+5+\\n");  // incomplete, with less stock length
    stand_in("fails", "");
    // The copy fails the same way under another name, giving the both-fail case two failing
    // programs.
    fs::copy_file("fails", "fails2");
    // Expected status: 0 with a complete plan, 1 with only an incomplete one, and 2 when every
    // program fails, with nothing on stdout.
    const struct {
        const char* name;
        std::vector<std::string> programs;
        int status;
        const char* program;
        const char* other_status;
        const char* other_message;
    } cases[] = {
        {"one fails: the other's plan",
         {"fails", "complete"},
         0,
         "complete",
         "failed",
         "Could not open algoritmi/t.in. Exiting ..."},
        {"both fail", {"fails", "fails2"}, 2, "", "", ""},
        {"a complete plan beats a shorter incomplete one",
         {"shorter", "complete"},
         0,
         "complete",
         "incomplete",
         ""},
        {"only an incomplete plan", {"shorter"}, 1, "shorter", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"solve", "--task", "t.in", "--json"};
        for (const std::string& p : c.programs) args.insert(args.end(), {"--program", "./" + p});
        const run_result r = run_cutplan(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The message is searched as "fails: failed", which "fails2: failed" does not contain, so
        // it is found exactly when fails is the first program.
        const bool named =
            r.err.find("fails: failed: Could not open algoritmi/t.in. Exiting ...") !=
            std::string::npos;
        EXPECT_EQ(named, c.programs[0] == "fails") << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find(": no plan: every program failed"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            continue;
        }
        const nlohmann::json j = json_of(r);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["program"], c.program);
        // The JSON lists every program but the winner under others.
        ASSERT_EQ(j["others"].size(), c.programs.size() - 1);
        if (c.programs.size() > 1) {
            EXPECT_EQ(j["others"][0]["status"], c.other_status);
            EXPECT_EQ(j["others"][0]["message"], c.other_message);
        }
    }
    // The text names the other program's status and totals on one line.
    const run_result r = run_cutplan(
        {"solve", "--task", "t.in", "--program", "./complete", "--program", "./shorter"});
    EXPECT_EQ(r.status, 0) << r.err;
    // complete wins over shorter. The Other line reports shorter's one bar of 10 and the 2 of its
    // 4 item pieces it leaves uncut.
    EXPECT_NE(r.out.find("Program:       complete, the better of 2 plans\nOther:         shorter: "
                         "incomplete, 1 piece, 10 in length, leftover 0, 2 item pieces not cut\n"),
              std::string::npos)
        << r.out;
}

TEST_F(SolveCommand, DirRefusesAForeignFolderAndAppendsToAnEarlierRun) {
    write_file("t.in", "0 0 0\n10 -1\n-----\n5 4\n");
    stand_in("complete", "10\\t5+5+\\n10\\t5+5+\\n");
    fs::create_directories("mine");
    write_file("mine/notes.txt", "keep");
    const std::vector<std::string> args = {"solve", "--task", "t.in", "--program", "./complete"};
    std::vector<std::string> into_mine = args;
    into_mine.insert(into_mine.end(), {"--dir", "mine"});
    // mine holds only notes.txt and no earlier run, so --dir mine is refused with status 2 and the
    // folder keeps only that file.
    run_result r = run_cutplan(into_mine);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("mine: is not empty and holds no earlier run of this task"), 0u) << r.err;
    EXPECT_EQ(files_under("mine"), std::vector<std::string>{"notes.txt"});

    std::vector<std::string> into_run = args;
    into_run.insert(into_run.end(), {"--dir", "run"});
    for (const char* plan : {"block 1 of 1 (line 1)", "block 2 of 2 (line 4)"}) {
        r = run_cutplan(into_run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("Plan:          ") + plan), std::string::npos) << r.out;
    }
    // r holds the second run, which reports the folder as an earlier run of the task.
    EXPECT_NE(r.err.find("run folder: run (an earlier run of this task"), std::string::npos)
        << r.err;
    EXPECT_EQ(count_blocks(read_file("run/rjesenja/complete_t.out")), 2);
}

// The default programs on a task of ten minutes, stopped once ZELORlp has ended with its plan and
// ZELORuzLS catches SIGINT: both plans are there, the best reported. No plan of the task is at
// both bounds (the fewest pieces, ten of 120, are not the least length, twenty of 50), so the
// run does not end by itself.
TEST_F(SolveCommand, AStopReportsTheBestPlanFoundSoFar) {
    write_file("t.in", "600 0 0\n120 -1\n50 -1\n-----\n50 20\n");
    const struct {
        const char* name;
        const char* dir;
        bool whole_job;  // a Ctrl-C reaches the programs as well; a SIGTERM to cutplan alone not
        int sig;
    } cases[] = {{"Ctrl-C", "int", true, SIGINT},
                 {"SIGTERM to cutplan alone", "term", false, SIGTERM},
                 {"a hang-up of cutplan alone, taken as its SIGTERM", "hup", false, SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string results = std::string(c.dir) + "/rjesenja/";
        const pid_t pid =
            start_process(CUTPLAN_PATH, {"solve", "--task", "t.in", "--json", "--dir", c.dir},
                          "stdout.txt", "stderr.txt");
        ASSERT_GT(pid, 0);
        // The signal waits until ZELORlp's block is in and no ZELORlp child remains, and until
        // ZELORuzLS has a SIGHUP handler in its SigCgt set. This way the stop is caught, and does
        // not end ZELORuzLS by its default action before it could write.
        ASSERT_TRUE(wait_until(
            [&] {
                // ZELORlp has ended and been reaped, ZELORuzLS runs with its handlers.
                if (count_blocks(read_file(results + "ZELORlp_t.out")) != 1) return false;
                bool lp = false, ready = false;
                for (const pid_t child : children_of(pid)) {
                    const std::string comm = read_file("/proc/" + std::to_string(child) + "/comm");
                    lp = lp || comm == "ZELORlp\n";
                    ready = ready || (comm == "ZELORuzLS\n" && signal_in(child, "SigCgt", SIGHUP));
                }
                return !lp && ready;
            },
            30))
            << "ZELORlp never ended, or ZELORuzLS never caught its stop signals";
        // A negative pid sends the signal to the process group pid, which is how the whole job
        // gets it; the other cases reach cutplan alone.
        kill(c.whole_job ? -pid : pid, c.sig);
        const int status = wait_process(pid, 30);
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        // After a stop, cutplan still exits 0 and reports the better of the two plans.
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_file("stderr.txt");
        const nlohmann::json j = nlohmann::json::parse(read_file("stdout.txt"), nullptr, false);
        ASSERT_TRUE(j.is_object()) << read_file("stdout.txt");
        EXPECT_EQ(j["stopped"], true);
        EXPECT_TRUE(j["valid"] && j["complete"]);
        ASSERT_EQ(j["others"].size(), 1u);
        EXPECT_EQ(j["others"][0]["status"], "ok");
        // ZELORuzLS, once stopped, wrote exactly one block, and stderr records it as done.
        EXPECT_EQ(count_blocks(read_file(results + "ZELORuzLS_t.out")), 1);
        EXPECT_NE(read_file("stderr.txt").find("ZELORuzLS: done"), std::string::npos);
    }
}

// A labelled order in half millimetres through solve: two labels of one length stay apart in the
// cutting list, its CSV and the JSON, each with its own count; lengths in the order's precision.
TEST_F(SolveCommand, ALabelledOrderKeepsEachPiecesLabel) {
    // 1215.5 needs steps of half a millimetre, so lengths are doubled: the stock 3000 is 6000
    // steps and the cut loss 2.5 is 5.
    write_file("stock.csv", "length,quantity\n3000,unlimited\n");
    write_file("alu windows.csv",
               "length,quantity,label\n1215.5,3,\"Frame, top\"\n1215.5,3,\"Frame, bottom\"\n"
               "600,2,Mullion\n");
    const run_result r =
        run_cutplan({"solve", "--stock", "stock.csv", "--items", "alu windows.csv", "--budget", "1",
                     "--cut-loss", "2.5", "--program", "ZELORlp", "--csv", "list.csv", "--json",
                     "--sheets", "sheets.txt", "--cuts-csv", "cuts.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = json_of(r);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["title"], "alu windows");
    EXPECT_EQ(j["unit"], "mm");
    EXPECT_EQ(j["scale"], 0.5);
    EXPECT_EQ(j["cut_loss"], 5);  // steps of 0.5 mm
    std::map<std::string, long long> per_label;
    for (const auto& g : j["groups"]) {
        EXPECT_EQ(g["stock_length"], 6000);
        // Each item entry of a group is cut once on each of the group's bars, so each entry adds
        // the group's count to its label. The totals must be 3, 3 and 2, as ordered.
        for (size_t k = 0; k < g["items"].size(); ++k)
            per_label[g["labels"][k].get<std::string>()] += g["count"].get<long long>();
    }
    EXPECT_EQ(per_label, (std::map<std::string, long long>{
                             {"Frame, top", 3}, {"Frame, bottom", 3}, {"Mullion", 2}}));
    const std::string csv = read_file("list.csv");
    EXPECT_NE(csv.find("Frame, top"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Frame, bottom"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",3000,"), std::string::npos) << csv;  // the stock in millimetres

    // The saw's CSV says what the JSON's sheets say, bar by bar, in millimetres.
    const auto mm = [](long long steps) {
        // Steps back to millimetres: 2431 gives 1215 with a remainder of 1, so "1215.5".
        return std::to_string(steps / 2) + (steps % 2 ? ".5" : "");
    };
    const auto quoted = [](const std::string& label) {
        // Only a label holding a comma is quoted.
        return label.find(',') == std::string::npos ? label : "\"" + label + "\"";
    };
    std::string want = "bar,stock_length,cut,position,piece_length,label\n";
    long long bar = 0, cuts = 0;
    // The expected file repeats each sheet's pieces once per bar and numbers bars across sheets.
    // Cut numbers restart on each bar. A piece without a cut gets an empty number, and 3000 where
    // its position would be.
    for (const auto& s : j["sheets"]) {
        EXPECT_EQ(s["first_bar"], bar + 1);
        for (long long n = 0; n < s["count"].get<long long>(); ++n) {
            ++bar;
            long long cut = 0;
            for (const auto& p : s["pieces"]) {
                const bool cuts_here = p["cut"].get<bool>();
                cuts += cuts_here ? 1 : 0;
                want += std::to_string(bar) + ",3000," + (cuts_here ? std::to_string(++cut) : "") +
                        "," + (cuts_here ? mm(p["position"].get<long long>()) : "3000") + "," +
                        mm(p["length"].get<long long>()) + "," + quoted(p["label"]) + "\n";
            }
        }
    }
    EXPECT_EQ(read_file("cuts.csv"), want);
    // The last bar number must equal the JSON's pieces, and the cut count its cuts.
    EXPECT_EQ(bar, j["pieces"]);
    EXPECT_EQ(cuts, j["cuts"]);
    EXPECT_NE(read_file("sheets.txt").find("Order:   alu windows\n"), std::string::npos);
}

// An order whose stock runs short: the pieces not cut are named with their labels, with the
// stock that would cut them, in the text, the JSON and the CSV; exit status 1.
TEST_F(SolveCommand, AnOrderThatRunsShortSaysWhatIsMissing) {
    // Two bars of 3000 take three 1000s each, so 6 of 8 are cut. The 2 left are Post pieces, and
    // one more 3000 bar would cut them.
    write_file("stock.csv", "length,quantity\n3000,2\n");
    write_file("rails.csv", "length,quantity,label\n1000,5,Rail\n1000,3,Post\n");
    const std::vector<std::string> args = {"solve",     "--stock",  "stock.csv", "--items",
                                           "rails.csv", "--budget", "1",         "--program",
                                           "ZELORlp",   "--csv",    "list.csv"};
    run_result r = run_cutplan(args);
    // Status 1 goes with an incomplete plan, as in the ranking test above.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("Complete:      no, 6 of 8 item pieces cut, 2 not cut\n"
                         "Not cut:       1000 (Post) x 2\n"
                         "Stock to add:  1 x 3000 would cut them\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(read_file("list.csv")
                  .find("not cut,2,,1000,2,,,1000 (Post),\n"
                        "to add,1,3000,,,,,,\n"),
              std::string::npos)
        << read_file("list.csv");
    std::vector<std::string> json = args;
    json.push_back("--json");
    r = run_cutplan(json);
    const nlohmann::json j = json_of(r);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["uncut"],
              nlohmann::json::parse(R"([{"length": 1000, "count": 2, "label": "Post"}])"));
    EXPECT_EQ(j["stock_to_add"], nlohmann::json::parse(R"([{"length": 3000, "count": 1}])"));
}

// ZELORlp plans this order at both proven bounds in well under a second: solve stops ZELORuzLS
// then, long before its 20 s, and says the plan is optimal.
TEST_F(SolveCommand, APlanAtBothBoundsEndsTheRunEarly) {
    // 40 × 1500 is 60000, ten bars of 6000 with no waste. The fewest pieces and the least length
    // thus meet at 10, the count the JSON expects.
    write_file("stock.csv", "length,quantity\n6000,unlimited\n");
    write_file("posts.csv", "length,quantity\n1500,40\n");
    const auto start = std::chrono::steady_clock::now();
    const run_result r = run_cutplan(
        {"solve", "--stock", "stock.csv", "--items", "posts.csv", "--budget", "20", "--json"});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.status, 0) << r.err;
    // The run must end far sooner than its 20 s budget, both by the clock here and by the elapsed
    // time it reports.
    EXPECT_LT(took.count(), 10.0);
    const nlohmann::json j = json_of(r);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["ended_early"], true);
    EXPECT_EQ(j["stopped"], false);
    EXPECT_EQ(j["at_proven_bounds"], true);
    EXPECT_EQ(j["pieces"], 10);
    EXPECT_LT(j["elapsed_seconds"].get<double>(), 10.0);
    EXPECT_EQ(j["program"], "ZELORlp");
    ASSERT_EQ(j["others"].size(), 1u);
    EXPECT_EQ(j["others"][0]["stopped_early"], true);
    EXPECT_NE(r.err.find("ZELORuzLS: stopped"), std::string::npos) << r.err;

    // The text says it on a line of its own.
    const run_result text =
        run_cutplan({"solve", "--stock", "stock.csv", "--items", "posts.csv", "--budget", "20"});
    EXPECT_EQ(text.status, 0) << text.err;
    // The text gives an Optimal line with the elapsed seconds to one decimal.
    EXPECT_TRUE(std::regex_search(
        text.out, std::regex("\nOptimal:       at the proven bound, finished in \\d+\\.\\d s\n")))
        << text.out;
}

// The process is there and has not ended (a zombie has ended, whoever is to reap it).
bool running(pid_t pid) {
    // The state letter follows the last ')' and a blank, since the command name inside the
    // parentheses may itself hold blanks or parentheses. Text with no ')' counts as not running.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// cutplan solve killed outright (SIGKILL, which it cannot catch) while ZELORuzLS searches a task
// of ten minutes: the programs it started die with it, and none writes into the run folder.
TEST_F(SolveCommand, ProgramsDieWithACutplanThatIsKilled) {
    write_file("t.in", "600 0 0\n100 -1\n-----\n30 20\n");
    const pid_t pid = start_process(
        CUTPLAN_PATH, {"solve", "--task", "t.in", "--program", "ZELORuzLS", "--dir", "run"},
        "stdout.txt", "stderr.txt");
    ASSERT_GT(pid, 0);
    std::vector<pid_t> programs;
    // Waits until cutplan has exactly one child, ZELORuzLS, with a SIGHUP handler installed, so
    // the kill falls during its search.
    ASSERT_TRUE(wait_until(
        [&] {
            programs = children_of(pid);
            return programs.size() == 1 &&
                   read_file("/proc/" + std::to_string(programs[0]) + "/comm") == "ZELORuzLS\n" &&
                   signal_in(programs[0], "SigCgt", SIGHUP);
        },
        30))
        << "ZELORuzLS never started its search";
    // cutplan gets no chance to stop its program itself, so the checks below test only that the
    // program ends with it.
    kill(pid, SIGKILL);
    const int status = wait_process(pid, 30);
    // The wait status must show cutplan ended by SIGKILL, not by an exit of its own.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    // A generous bound for a loaded machine; the death signal comes at once.
    EXPECT_TRUE(wait_until([&] { return !running(programs[0]); }, 10))
        << "ZELORuzLS runs on after cutplan";
    kill(programs[0], SIGKILL);  // should it have survived, it is not left running
    // ZELORuzLS left no result file behind in the run folder.
    EXPECT_EQ(files_under("run/rjesenja"), std::vector<std::string>{});
}

}  // namespace
