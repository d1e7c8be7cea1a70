// cutplan report: tampered blocks against a small task with their exit status and message, the
// committed result file of the example task (three runs) against hand-computed figures, its
// grouping, --block and --all, the JSON and CSV written from the same figures as the text, and
// the lower bounds with the plan's gap to them.
#include "cutplan/report/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cutplan/bound/bound.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace {

const std::string example_task = SOURCE_DIR "/examples/algoritmi/example.in";
const std::string example_plans = SOURCE_DIR "/tests/cutplan/data/example_three_runs.out";

task_facts example_facts() {
    task_facts task;
    const read_result r = read_task_facts(example_task, -1, task);
    EXPECT_EQ(r.status, read_status::ok) << r.problem;
    return task;
}

std::vector<plan_block> example_blocks() {
    std::string text;
    EXPECT_TRUE(read_whole_file(example_plans, text));
    std::vector<plan_block> blocks;
    file_error err;
    EXPECT_TRUE(parse_result_text(text, blocks, err)) << err.line << ": " << err.what;
    return blocks;
}

class ReportCommand : public FolderTest {};

// Cut loss 2, threshold 10; two pieces of 100, unlimited 150; items 40 x 3, 30 x 2, 26 x 1.
const char* const small_task = "1 2 10\n100 2\n150 -1\n-----\n40 3\n30 2\n26 1\n";
// 40+30+26 and two cuts fill 100 exactly; 40+40 leaves 18 (bad), 30 on 150 leaves 120 (bad).
const char* const sound_plan = "##########\n100\t40+30+26+\n100\t40+40+\n150\t30+\n";

TEST_F(ReportCommand, TamperedBlocksGiveTheirStatusAndMessage) {
    struct tampered {
        const char* name;
        std::string result;
        int status;
        std::string in_out;  // expected on standard output
        std::string in_err;  // expected on standard error
        std::vector<std::string> args = {};
        std::string task = small_task;
        std::string config = "";
        std::string result_path = "result.out";
    };
    const tampered cases[] = {
        {"a sound plan, one piece filled exactly", sound_plan, 0,
         "Valid:         yes\nComplete:      yes, 6 of 6 item pieces cut", ""},
        {"a length the task does not offer", "##########\n100\t40+30+26+\n100\t40+40+\n120\t30+\n",
         1, "  line 4: a piece of length 120, which the task does not offer\n", ""},
        {"more pieces of a finite length than the task makes available",
         "##########\n100\t40+30+26+\n100\t40+40+\n100\t30+\n", 1,
         "  line 4: piece 3 of length 100, but the task makes only 2 available (3 used in all)\n",
         ""},
        {"an item length the task does not want",
         "##########\n100\t40+30+26+\n100\t40+40+\n150\t30+20+20+\n", 1,
         "  line 4: 2 items of length 20, which the task does not want\n", ""},
        {"more pieces of an item than wanted",
         "##########\n100\t40+30+26+\n100\t40+40+\n150\t30+40+\n", 1,
         "  line 4: item 4 of length 40, but the task wants only 3 (4 cut in all)\n", ""},
        {"items and cut loss beyond the piece",
         "##########\n100\t40+40+26+\n100\t40+30+\n150\t30+\n", 1,
         "  line 2: the items (106) and the cut loss between them (4) exceed the piece's length "
         "100 by 10\n",
         ""},
        {"items wanted but not cut", "##########\n100\t40+30+26+\n100\t40+40+\n", 1,
         "Valid:         yes\nComplete:      no, 5 of 6 item pieces cut, 1 not cut", ""},
        {"a block with no pieces", "##########\n", 1,
         "Complete:      no, 0 of 6 item pieces cut, 6 not cut\n               nothing is cut", ""},
        {"a block with no pieces for a task that wants nothing",
         "##########\n",
         0,
         "Complete:      yes, 0 of 0 item pieces cut",
         "",
         {},
         "1 2 10\n100 2\n-----\n"},
        {"a count of -1 that a configuration makes finite",
         sound_plan,
         1,
         "line 4: piece 1 of length 150, but the task makes only 0 available (1 used in all)",
         "",
         {"--config", "my.conf"},
         small_task,
         "inf_stock_input -2\n"},
        {"a line that is not a piece", "##########\n100\t40+30+26+\n100\t40+40\n", 2, "",
         "result.out:3: block 1 of 1 is damaged: not a piece line"},
        {"an empty file", "", 2, "", "result.out: no result block"},
        {"a block that does not exist",
         sound_plan,
         2,
         "",
         "result.out: has 1 block, no block 2",
         {"--block", "2"}},
        {"block 0", sound_plan, 2, "", "", {"--block", "0"}},
        {"--all with a diagram", sound_plan, 2, "", "", {"--all", "--svg", "plan.svg"}},
        {"a malformed task",
         sound_plan,
         2,
         "",
         "task.in:3: a stock line must hold two integers",
         {},
         "1 2 10\n100 2\n150\n-----\n40 3\n"},
        {"a result file that cannot be read",
         "",
         2,
         "",
         "missing.out: cannot be read",
         {},
         small_task,
         "",
         "missing.out"},
        {"a diagram that cannot be written",
         sound_plan,
         2,
         "",
         "no-such-folder/plan.svg: cannot be written",
         {"--svg", "no-such-folder/plan.svg"}},
        {"--all over a sound and a tampered block",
         std::string(sound_plan) + "##########\n100\t40+30+26+\n",
         1,
         "*      1     1  yes    yes",
         "",
         {"--all"}},
    };
    for (const tampered& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("task.in", c.task);
        write_file("result.out", c.result);
        write_file("my.conf", c.config);
        std::vector<std::string> args{"report", "task.in", c.result_path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run_cutplan(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(r.err.empty());
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// Files in which one block was cut short by a write that failed part way (as an older writer
// left them, the next run's marker glued to the cut line): the damaged block is named with its
// line, every other block is read by its number, and --all lists them all.
TEST_F(ReportCommand, ADamagedBlockSpoilsOnlyItself) {
    const std::string cut = "##########\n100\t40+30+26+\n100\t4";
    const struct {
        const char* name;
        std::string result;
        int status;           // of the report of the last block
        std::string in_last;  // on standard output, or standard error when status is 2
        std::string good;     // --block of a good block
        std::string damaged_row;
    } cases[] = {
        {"the first block", cut + sound_plan + sound_plan, 0, "block 3 of 3 (line 7)", "2",
         "Damaged:       block 1, line 3: a line cut short, the next run's marker"},
        {"a middle block", std::string(sound_plan) + cut + sound_plan, 0, "block 3 of 3 (line 7)",
         "1", "Damaged:       block 2, line 7: a line cut short, the next run's marker"},
        {"the last block", std::string(sound_plan) + sound_plan + cut, 2,
         "result.out:11: block 3 of 3 is damaged: not a piece line (a stock length, a tab, and "
         "items each followed by \"+\", all integers from -2147483648 to 2147483647); the file "
         "holds 2 good blocks (--all lists the blocks, --block N checks one)\n",
         "2", "Damaged:       block 3, line 11: not a piece line"},
        {"a marker cut short", std::string(sound_plan) + "####" + sound_plan, 0,
         "block 3 of 3 (line 5)", "1", "Damaged:       block 2, line 5: a marker line cut short"},
    };
    write_file("task.in", small_task);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("result.out", c.result);
        run_result r = run_cutplan({"report", "task.in", "result.out"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status == 2 ? r.err : r.out).find(c.in_last), std::string::npos)
            << r.out << r.err;
        r = run_cutplan({"report", "task.in", "result.out", "--block", c.good});
        EXPECT_EQ(r.status, 0) << r.err;
        r = run_cutplan({"report", "task.in", "result.out", "--all"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(c.damaged_row), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("1 of 3 blocks is damaged; the other 2 are valid and complete.\n"),
                  std::string::npos)
            << r.out;
    }
    // The JSON of the last file: the damaged block's row has no figures.
    const run_result r = run_cutplan({"report", "task.in", "result.out", "--all", "--json"});
    EXPECT_EQ(r.status, 2) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["damaged_blocks"], 1);
    EXPECT_EQ(j["all_valid_and_complete"], false);
    EXPECT_EQ(j["best"], 1);
    ASSERT_EQ(j["blocks"].size(), 3u);
    EXPECT_TRUE(j["blocks"][0]["damaged"].is_null());
    EXPECT_EQ(j["blocks"][1]["damaged"]["line"], 5);
    EXPECT_FALSE(j["blocks"][1].contains("pieces"));
    EXPECT_EQ(j["blocks"][2]["valid"], true);
}

// The three runs of the committed file, worked out by hand. Items: 2150 x 12, 1870 x 16,
// 1430 x 20, 960 x 24, 615 x 30 = 125810 in 102 pieces. A piece of k items loses 3 (k - 1), so
// a plan of p pieces loses 3 (102 - p); the leftover is the stock minus the items and that.
TEST(ExamplePlan, TotalsMatchHandComputedFigures) {
    struct expected {
        long long pieces, used_6000, used_9000, used_12000, stock_length, cut_loss, leftover;
        long long bad_count, bad_total, good_count, good_total;
        size_t groups;
    };
    const expected blocks[] = {
        // 2 x 6000 + 9000 + 9 x 12000; one leftover of 2794 is bad, the others are 5, 16, 11,
        // 21, 0, 27, 27, 0, 12, 0, 7.
        {12, 2, 1, 9, 129000, 270, 2920, 1, 2794, 11, 126, 11},
        // 4 x (1870 x 2 + 960 x 6 + 615 x 4) leave 7 each; 6 x (2150 x 2 + 1870 + 1430 x 3 +
        // 615 x 2) leave 289 each, bad; 9000 with 1870 x 2 + 1430 x 2 + 615 x 2 leaves 1155, bad.
        {11, 0, 1, 10, 129000, 273, 2917, 7, 2889, 4, 28, 3},
        // 6 x (2150 x 2 + 1870 x 2 + 960 x 2 + 615 x 2) leave 789, bad; 4 x (1870 + 1430 x 4 +
        // 960 x 2 + 615 x 4) leave 0; 1430 x 4 + 960 x 4 + 615 x 2 leaves 1183, bad.
        {11, 0, 0, 11, 132000, 273, 5917, 7, 5917, 4, 0, 3},
    };
    const task_facts task = example_facts();
    const std::vector<plan_block> plans = example_blocks();
    ASSERT_EQ(plans.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("block " + std::to_string(k + 1));
        const expected& e = blocks[k];
        const plan_figures f = check_plan(task, plans[k]);
        EXPECT_TRUE(f.valid);
        EXPECT_TRUE(f.complete);
        EXPECT_EQ(f.unplaced, 0);
        EXPECT_EQ(f.pieces, e.pieces);
        ASSERT_EQ(f.stock.size(), 3u);
        EXPECT_EQ(f.stock[0].used, e.used_6000);
        EXPECT_EQ(f.stock[0].available, 20);
        EXPECT_EQ(f.stock[1].used, e.used_9000);
        EXPECT_EQ(f.stock[1].available, 10);
        EXPECT_EQ(f.stock[2].used, e.used_12000);
        EXPECT_EQ(f.stock[2].available, std::nullopt);
        EXPECT_EQ(f.stock[2].total_length, 12000 * e.used_12000);
        EXPECT_EQ(f.stock_length, e.stock_length);
        EXPECT_EQ(f.item_pieces, 102);
        EXPECT_EQ(f.item_length, 125810);
        EXPECT_EQ(f.cut_loss_total, e.cut_loss);
        EXPECT_EQ(f.leftover, e.leftover);
        EXPECT_DOUBLE_EQ(f.waste_percent, 100.0 * e.leftover / e.stock_length);
        EXPECT_EQ(f.bad_count, e.bad_count);
        EXPECT_EQ(f.bad_total, e.bad_total);
        EXPECT_EQ(f.good_count, e.good_count);
        EXPECT_EQ(f.good_total, e.good_total);
        EXPECT_EQ(f.groups.size(), e.groups);
        EXPECT_EQ(f.lower_bound, std::nullopt);  // three stock lengths
    }
}

TEST(ExamplePlan, GroupsIdenticalPiecesInOrderOfFirstUse) {
    const task_facts task = example_facts();
    const std::vector<plan_block> plans = example_blocks();
    ASSERT_EQ(plans.size(), 3u);
    // The last run: its eleven lines, items in shuffled orders, are three kinds of piece.
    const plan_figures f = check_plan(task, plans[2]);
    ASSERT_EQ(f.groups.size(), 3u);
    const std::vector<int> b{2150, 2150, 1870, 1870, 960, 960, 615, 615};
    const std::vector<int> a{1870, 1430, 1430, 1430, 1430, 960, 960, 615, 615, 615, 615};
    const std::vector<int> c{1430, 1430, 1430, 1430, 960, 960, 960, 960, 615, 615};
    EXPECT_EQ(f.groups[0].count, 6);
    EXPECT_EQ(f.groups[0].items, b);
    EXPECT_EQ(f.groups[0].leftover, 789);
    EXPECT_TRUE(f.groups[0].bad);
    EXPECT_EQ(f.groups[1].count, 4);
    EXPECT_EQ(f.groups[1].items, a);
    EXPECT_EQ(f.groups[1].leftover, 0);
    EXPECT_FALSE(f.groups[1].bad);
    EXPECT_EQ(f.groups[2].count, 1);
    EXPECT_EQ(f.groups[2].items, c);
    EXPECT_EQ(f.groups[2].leftover, 1183);
    EXPECT_EQ(items_text(f.groups[1], task, {}), "1870 + 1430 x 4 + 960 x 2 + 615 x 4");

    // The first run: lines 7 and 10 hold the same items in other orders; a 6000 with the
    // items of a 12000 would be a group of its own.
    const plan_figures first = check_plan(task, plans[0]);
    ASSERT_EQ(first.groups.size(), 11u);
    EXPECT_EQ(first.groups[5].count, 2);
    EXPECT_EQ(items_text(first.groups[5], task, {}), "2150 x 2 + 1870 x 3 + 1430 + 615");

    // The offcut: the leftover less the last cut (3), longer than the threshold (100).
    const std::string csv = report_csv(task, f);
    EXPECT_EQ(csv,
              "group,count,stock_length,items,item_pieces,leftover,bad_leftover,offcut\n"
              "1,6,12000,2150 x 2 + 1870 x 2 + 960 x 2 + 615 x 2,8,789,yes,786\n"
              "2,4,12000,1870 + 1430 x 4 + 960 x 2 + 615 x 4,11,0,no,\n"
              "3,1,12000,1430 x 4 + 960 x 4 + 615 x 2,10,1183,yes,1180\n");
}

// A stock line of 10 pieces of which the items let only 3 into the stock: the report says why the
// available column differs from what was entered, in the text and the JSON.
TEST_F(ReportCommand, SaysWhyFewerPiecesAreAvailableThanEntered) {
    write_file("t.in", "0 0 0\n6000 10\n-----\n1000 3\n");
    write_file("t.out", "##########\n6000\t1000+1000+1000+\n");
    run_result r = run_cutplan({"report", "t.in", "t.out", "--no-bound"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" 6000     1          3          6000\n  all     1                     "
                         "6000\nAvailable:     6000: 10 entered, 3 needed at most\n"),
              std::string::npos)
        << r.out;
    r = run_cutplan({"report", "t.in", "t.out", "--no-bound", "--json"});
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["stock"][0]["available"], 3);
    EXPECT_EQ(j["stock"][0]["entered"], 10);
}

TEST_F(ReportCommand, PicksABlockOrSummarisesThemAll) {
    run_result r = run_cutplan({"report", example_task, example_plans});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("block 3 of 3 (line 26)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Leftover:      5917, 4.48 % of the stock used"), std::string::npos);

    r = run_cutplan({"report", example_task, example_plans, "--block", "1", "--csv", "list.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("block 1 of 3 (line 1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Leftover:      2920, 2.26 % of the stock used"), std::string::npos);
    // The leftover of 2794 frees a piece of 2791 once the last cut (3) is made: an offcut.
    EXPECT_NE(r.out.find("Offcuts:       1 piece longer than 100, kept: 2791\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("    2  12000        27               2150 x 2 + 1870 x 3 + 1430 + 615\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("    1  12000      2794  offcut 2791  1870 + 1430 x 2 + 960 x 4 + 615\n"),
              std::string::npos);
    EXPECT_EQ(read_file("list.csv").substr(0, 73),
              "group,count,stock_length,items,item_pieces,leftover,bad_leftover,offcut\n1");

    // Block 2 has as few pieces as block 3 and less leftover; block 1 has less leftover than
    // block 3 but one piece more.
    r = run_cutplan({"report", example_task, example_plans, "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("       1     1  yes    yes           12        129000      2920     "
                         "2.26              1\n"
                         "*      2    14  yes    yes           11        129000      2917     "
                         "2.26              7\n"
                         "       3    26  yes    yes           11        132000      5917     "
                         "4.48              7\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Best:          block 2"), std::string::npos);

    r = run_cutplan({"report", example_task, example_plans, "--all", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["best"], 2);
    ASSERT_EQ(j["blocks"].size(), 3u);
    EXPECT_EQ(j["blocks"][2]["leftover"], 5917);
    EXPECT_EQ(j["blocks"][1]["best"], true);
    EXPECT_EQ(j["blocks"][0]["lower_bound_pieces"], 11);  // the task's bounds on every block
    EXPECT_EQ(j["blocks"][2]["lower_bound_stock_length"], 129000);
}

// The number after a label of the text report, as the report prints it.
std::string after(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return "(missing: " + pattern + ")";
    return m[1];
}

// Text that a regular expression matches as it is.
std::string literal(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

std::string two_decimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

TEST(ReportJson, ParsesAndHoldsTheNumbersOfTheTextReport) {
    const task_facts task = example_facts();
    const task_bounds bounds = bounds_of(task, {});
    std::vector<plan_block> plans = example_blocks();
    // One more block, tampered: a piece too short and two items missing.
    plan_block tampered = plans[2];
    tampered.pieces.pop_back();
    tampered.pieces[0].stock_length = 6000;
    plans.push_back(tampered);
    for (size_t k = 0; k < plans.size(); ++k) {
        SCOPED_TRACE("block " + std::to_string(k + 1));
        // A path that is not UTF-8 is written with a replacement character, never thrown on.
        const report_source src{"tasks/\xFF.in", "plans.out",   k + 1,
                                plans.size(),    plans[k].line, ""};
        plan_figures f = check_plan(task, plans[k]);
        set_bounds(f, bounds);
        const std::string text = report_text(src, task, f);
        const nlohmann::json j = nlohmann::json::parse(json_text(report_json(src, task, f)));

        EXPECT_EQ(j["task"], "tasks/\xEF\xBF\xBD.in");
        EXPECT_EQ(j["valid"], after(text, "Valid: +(yes|no)") == "yes");
        EXPECT_EQ(j["complete"], after(text, "Complete: +(yes|no)") == "yes");
        EXPECT_EQ(std::to_string(j["unplaced"].get<long long>()),
                  f.complete ? "0" : after(text, "cut, (\\d+) not cut"));
        EXPECT_EQ(std::to_string(j["pieces"].get<long long>()), after(text, "\n *all +(\\d+)"));
        EXPECT_EQ(std::to_string(j["stock_length"].get<long long>()),
                  after(text, "\n *all +\\d+ +(\\d+)"));
        EXPECT_EQ(std::to_string(j["item_length"].get<long long>()),
                  after(text, "Items cut: +\\d+ pieces?, (\\d+) in length"));
        EXPECT_EQ(std::to_string(j["cut_loss_total"].get<long long>()),
                  after(text, "Cut loss: +(-?\\d+)"));
        EXPECT_EQ(std::to_string(j["leftover"].get<long long>()),
                  after(text, "Leftover: +(-?\\d+),"));
        EXPECT_EQ(two_decimals(j["waste_percent"].get<double>()),
                  after(text, "Leftover: +-?\\d+, (-?[\\d.]+) %"));
        EXPECT_EQ(std::to_string(j["offcuts"]["count"].get<long long>()),
                  after(text, "Offcuts: +(\\d+) pieces?"));
        EXPECT_EQ(std::to_string(j["scrap"]["count"].get<long long>()),
                  after(text, "Scrap: +(\\d+) pieces?"));
        EXPECT_EQ(std::to_string(j["scrap"]["total"].get<long long>()),
                  after(text, "Scrap: .*, (-?\\d+) in all"));
        EXPECT_EQ(std::to_string(j["lower_bound_pieces"].get<long long>()),
                  after(text, "Lower bound: +(\\d+) pieces"));
        EXPECT_EQ(std::to_string(j["lower_bound_stock_length"].get<long long>()),
                  after(text, "Lower bound: .*, (\\d+) in stock length"));
        if (f.valid && f.complete) {
            EXPECT_EQ(std::to_string(j["gap_pieces"].get<long long>()),
                      after(text, "this plan: \\+(\\d+) pieces?"));
            EXPECT_EQ(std::to_string(j["gap_stock_length"].get<long long>()),
                      after(text, "this plan: .*, \\+(\\d+)\n"));
        } else {
            EXPECT_TRUE(j["gap_pieces"].is_null() && j["gap_stock_length"].is_null());
            EXPECT_EQ(text.find("this plan:"), std::string::npos);
        }
        ASSERT_EQ(j["violations"].size(), f.violations.size());
        for (const auto& v : j["violations"])
            EXPECT_NE(text.find("  " + v.get<std::string>() + "\n"), std::string::npos);
        ASSERT_EQ(j["groups"].size(), f.groups.size());
        for (const auto& g : j["groups"]) {
            // Each group is a row of the cutting list: count, stock, leftover, items.
            plan_group group;
            group.items = g["items"].get<std::vector<int>>();
            const std::string row = std::to_string(g["count"].get<long long>()) + " +" +
                                    std::to_string(g["stock_length"].get<int>()) + " +" +
                                    std::to_string(g["leftover"].get<long long>()) +
                                    " +(offcut \\d+ +)?" + literal(items_text(group, task, {}));
            EXPECT_TRUE(std::regex_search(text, std::regex("\n +" + row + "\n"))) << row;
        }
    }
}

// The bound line and its JSON for the bounds a report can have: the simple one of check_plan, the
// proven ones, none for a plan that is not complete, and the proof that no complete plan exists.
TEST(ReportJson, GivesTheLowerBoundsHowTheyWereFoundAndTheGapOfACompletePlan) {
    // Items 60 x 3 and 10 on 100 with no cut loss: no two 60 share a piece, so three pieces are
    // needed though the length of all items needs only two; the plan uses four.
    task_file file;
    file.stock_lines = {{100, -1, 2}};
    file.item_lines = {{60, 3, 4}, {10, 1, 5}};
    expanded_task x;
    ASSERT_EQ(expand_task(file, -1, 1000, x).status, read_status::ok);
    const task_facts task = task_facts_of(file, x);
    plan_block block;
    for (int k = 0; k < 3; ++k) block.pieces.push_back({100, {60}, k + 2});
    block.pieces.push_back({100, {10}, 5});
    plan_block short_block = block;
    short_block.pieces.pop_back();
    task_bounds none_exists;
    none_exists.infeasible = infeasibility::relaxation;
    bound_options simple;
    simple.relaxation = false;

    const struct {
        const char* name;
        std::optional<task_bounds> bounds;  // empty: check_plan's alone
        const plan_block& block;
        std::string line;
        nlohmann::json pieces, stock_length, gap_pieces, gap_stock_length;
        const char* method;
    } cases[] = {
        {"check_plan's simple bound", std::nullopt, block,
         "3 pieces (simple bound); none proven on the stock length; this plan: +1 piece", 3,
         nullptr, 1, nullptr, "simple"},
        {"the simple bounds of both", bounds_of(task, simple), block,
         "3 pieces, 300 in stock length (simple bounds); this plan: +1 piece, +100", 3, 300, 1, 100,
         "simple"},
        {"the relaxation's bounds", bounds_of(task, {}), block,
         "3 pieces, 300 in stock length (relaxation solved); this plan: +1 piece, +100", 3, 300, 1,
         100, "lp"},
        {"a plan that is not complete has no gap", bounds_of(task, {}), short_block,
         "3 pieces, 300 in stock length (relaxation solved)", 3, 300, nullptr, nullptr, "lp"},
        {"no complete plan exists", none_exists, block,
         "none: no complete plan exists (the stock available cannot hold the items, not even in "
         "the relaxation)",
         nullptr, nullptr, nullptr, nullptr, "none"},
    };
    const report_source src{"t.in", "t.out", 1, 1, 1, ""};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plan_figures f = check_plan(task, c.block);
        if (c.bounds) set_bounds(f, *c.bounds);
        EXPECT_EQ(lower_bound_text(f, task), c.line);
        EXPECT_NE(report_text(src, task, f).find("\nLower bound:   " + c.line + "\n"),
                  std::string::npos);
        const nlohmann::json j = nlohmann::json::parse(json_text(report_json(src, task, f)));
        EXPECT_EQ(j["lower_bound_pieces"], c.pieces);
        EXPECT_EQ(j["lower_bound_stock_length"], c.stock_length);
        EXPECT_EQ(j["gap_pieces"], c.gap_pieces);
        EXPECT_EQ(j["gap_stock_length"], c.gap_stock_length);
        EXPECT_EQ(j["lower_bound_method"]["pieces"], c.method);
        EXPECT_EQ(j["continuous_bound_pieces"], 2);
        EXPECT_EQ(j["infeasible"], c.bounds && c.bounds->infeasible != infeasibility::none);
        EXPECT_EQ(j["reason"], c.bounds && c.bounds->infeasible != infeasibility::none
                                   ? nlohmann::json("relaxation-infeasible")
                                   : nlohmann::json(nullptr));
    }
}

// cutplan report on a task of three stock lengths: both proven bounds and the gaps, the same
// numbers as cutplan bound --json; the simple bounds with --no-bound, on the pieces too; the bounds
// of the working folder's cache when the task lies in one, and a damaged cache row proven again
// with a note.
TEST_F(ReportCommand, ProvesTheBoundsOfATaskOfSeveralLengthsOrTakesThemFromItsFolder) {
    run_result r = run_cutplan({"report", example_task, example_plans});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nLower bound:   11 pieces, 129000 in stock length (relaxation "
                         "solved); this plan: +0 pieces, +3000\n"),
              std::string::npos)
        << r.out;
    r = run_cutplan({"report", example_task, example_plans, "--json"});
    const nlohmann::json report = nlohmann::json::parse(r.out);
    r = run_cutplan({"bound", example_task, "--json"});
    const nlohmann::json bound = nlohmann::json::parse(r.out);
    for (const char* key : {"lower_bound_pieces", "lower_bound_stock_length", "lower_bound_method",
                            "infeasible", "reason"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(report[key], bound[key]);
    }
    EXPECT_EQ(report["gap_pieces"], 0);
    EXPECT_EQ(report["gap_stock_length"], 3000);

    r = run_cutplan({"report", example_task, example_plans, "--no-bound"});
    // The items' length and the fewest pieces that reach it: 10.5 of the longest length, 12000.
    EXPECT_NE(r.out.find("\nLower bound:   11 pieces, 126000 in stock length (simple bounds); "
                         "this plan: +0 pieces, +6000\n"),
              std::string::npos)
        << r.out;

    // A row kept in the folder is taken as it is; 5 pieces would be a wrong bound for this task
    // (2 pieces of 150 hold its items), so the report shows where it came from.
    write_file("algoritmi/t.in", small_task);
    write_file("result.out", sound_plan);
    kept_bound kept;
    kept.key.task = "t";
    kept.key.hash = content_hash(small_task);
    kept.bounds.pieces = 5;
    kept.bounds.stock_length = 500;
    kept.bounds.pieces_method = kept.bounds.stock_length_method = bound_method::lp;
    write_file("bounds.csv", bound_cache_text({kept}));
    r = run_cutplan({"report", "algoritmi/t.in", "result.out"});
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Lower bound:   5 pieces, 500 in stock length"), std::string::npos)
        << r.out;

    // Edited by hand, the row is not taken: the bound is proven again, and the file left alone.
    std::string edited = read_file("bounds.csv");
    edited.replace(edited.find(",5,lp,500,"), 10, ",1,lp,500,");
    write_file("bounds.csv", edited);
    r = run_cutplan({"report", "algoritmi/t.in", "result.out"});
    EXPECT_NE(r.err.find("bounds.csv:2: the check does not match the row"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Lower bound:   2 pieces, 250 in stock length (relaxation solved)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file("bounds.csv"), edited);
}

}  // namespace
