// cutplan bound: its text and JSON on a small task, the unlimited marker of a configuration, the
// messages of files that cannot be read, a stop by signal, and random tasks whose bounds never
// exceed the plans the solver programs write for them.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "cutplan/bound/bound.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace {

class BoundCommand : public FolderTest {};

// Cut loss 2; two pieces of 100 and unlimited 150; items 40 x 3, 30 x 2, 26 x 1. A plan of one
// piece of 150 (40+40+30+30 and three cuts: 146) and one of 100 (40+26: 68) is the least in
// both pieces and stock length; the relaxation proves 2 pieces and 250.
const char* const small_task = "1 2 10\n100 2\n150 -1\n-----\n40 3\n30 2\n26 1\n";

TEST_F(BoundCommand, PrintsBothBoundsAsTextAndJson) {
    write_file("t.in", small_task);
    const run_result text = run_cutplan({"bound", "t.in"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("Task:          t.in (cut loss 2)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Pieces:        2 (relaxation solved, "), std::string::npos);
    EXPECT_NE(text.out.find("Stock length:  250 (relaxation solved, "), std::string::npos);

    const run_result json = run_cutplan({"bound", "t.in", "--json"});
    EXPECT_EQ(json.status, 0);
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["lower_bound_pieces"], 2);
    EXPECT_EQ(j["lower_bound_stock_length"], 250);
    EXPECT_EQ(j["lower_bound_method"], (nlohmann::json{{"pieces", "lp"}, {"stock_length", "lp"}}));
    EXPECT_EQ(j["infeasible"], false);
    EXPECT_TRUE(j["reason"].is_null());
    EXPECT_TRUE(j["seconds"].is_number());
    EXPECT_GT(j["work"], 0);

    // With no rounds, or no work, the relaxation stops at once, and says so.
    for (const char* limit : {"--rounds", "--work"}) {
        SCOPED_TRACE(limit);
        const nlohmann::json early =
            nlohmann::json::parse(run_cutplan({"bound", "t.in", "--json", limit, "0"}).out);
        EXPECT_EQ(early["lower_bound_method"]["pieces"], "lp-limit");
    }
}

TEST_F(BoundCommand, TakesTheUnlimitedMarkerFromAConfiguration) {
    // With the marker 0, "150 0" is unlimited; with the built-in -1 it is no piece at all, and
    // the items of 120 fit nothing.
    write_file("t.in", "1 0 0\n100 5\n150 0\n-----\n120 2\n");
    write_file("zero.conf", "inf_stock_input 0\n");
    const nlohmann::json plain =
        nlohmann::json::parse(run_cutplan({"bound", "t.in", "--json"}).out);
    EXPECT_EQ(plain["infeasible"], true);
    EXPECT_EQ(plain["reason"], "item-too-long");
    EXPECT_TRUE(plain["lower_bound_pieces"].is_null());
    const nlohmann::json marked = nlohmann::json::parse(
        run_cutplan({"bound", "t.in", "--json", "--config", "zero.conf"}).out);
    EXPECT_EQ(marked["infeasible"], false);
    EXPECT_EQ(marked["lower_bound_pieces"], 2);
    EXPECT_EQ(marked["lower_bound_stock_length"], 300);
    const run_result text = run_cutplan({"bound", "t.in"});
    EXPECT_NE(text.out.find("Complete plan: none exists: an item is longer than every piece"),
              std::string::npos)
        << text.out;
}

TEST_F(BoundCommand, FilesThatCannotBeReadAreTroubleWithTheReportsMessages) {
    write_file("bad.in", "1 0 0\n100 -1\n-----\n40\n");
    write_file("bad.conf", "s_pop x\n");
    write_file("t.in", small_task);
    struct trouble {
        std::vector<std::string> args;
        std::string err;
    };
    const trouble cases[] = {
        {{"bound", "missing.in"}, "missing.in: cannot be read\n"},
        {{"bound", "bad.in"}, "bad.in:4: "},
        {{"bound", "t.in", "--config", "bad.conf"}, "bad.conf: "},
        {{"bound", "t.in", "--rounds", "-1"}, ""},
        {{"bound", "t.in", "--work", "-1"}, ""},
    };
    for (const trouble& c : cases) {
        SCOPED_TRACE(c.args.back());
        const run_result r = run_cutplan(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << r.err;
    }
}

// A random task of 20 to 120 item pieces, one to four stock lengths (finite and unlimited, the
// longest always unlimited so that every plan is complete), cut loss 0 to 4, budget 0.
std::string random_task(std::mt19937& rng) {
    std::ostringstream t;
    t << "0 " << rng() % 5 << " 10\n";
    const int n_lengths = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n_lengths; ++k) {
        const int len = 400 + static_cast<int>(rng() % 800);
        t << len << " " << (k == 0 || rng() % 2 ? std::string("-1") : std::to_string(rng() % 30))
          << "\n";
    }
    t << "1300 -1\n-----\n";
    const int lines = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < lines; ++k) t << 50 + rng() % 600 << " " << 1 + rng() % 12 << "\n";
    return t.str();
}

TEST_F(BoundCommand, EndsAtOnceOnASignalWithTheBoundsProvenSoFar) {
    // Stock lengths and items 1 to 3000, one piece of each: seconds of work without a stop.
    std::string task = "1 0 0\n";
    for (int len = 1; len <= 3000; ++len) task += std::to_string(len) + " 1\n";
    task += "-----\n";
    for (int len = 1; len <= 3000; ++len) task += std::to_string(len) + " 1\n";
    write_file("t.in", task);
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const pid_t pid =
            start_process(CUTPLAN_PATH, {"bound", "t.in", "--json"}, "stdout.txt", "stderr.txt");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_until([&] { return signal_in(pid, "SigCgt", sig); }, 30));
        kill(pid, sig);
        const int status = wait_process(pid, 30);
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_file("stderr.txt");
        const nlohmann::json j = nlohmann::json::parse(read_file("stdout.txt"), nullptr, false);
        ASSERT_TRUE(j.is_object()) << read_file("stdout.txt");
        EXPECT_EQ(j["lower_bound_pieces"], 3000);
        EXPECT_EQ(j["lower_bound_method"]["pieces"], "simple");
        EXPECT_LT(j["work"], default_bound_work / 2) << "the stop came late";
    }
}

TEST_F(BoundCommand, BoundsNeverExceedThePlansOfTheSolverPrograms) {
    std::mt19937 rng(3);
    write_file("algoritmi/ZELORuzLS.conf", "");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "t" + std::to_string(round);
        write_file("algoritmi/" + name + ".in", random_task(rng));
        ASSERT_EQ(std::system((std::string(ZELORUZLS_PATH) + " " + name).c_str()), 0);
        std::string text;
        ASSERT_TRUE(read_whole_file("rjesenja/ZELORuzLS_" + name + ".out", text));
        std::vector<plan_block> blocks;
        file_error err;
        ASSERT_TRUE(parse_result_text(text, blocks, err));
        task_facts task;
        ASSERT_EQ(read_task_facts("algoritmi/" + name + ".in", -1, task).status, read_status::ok);
        const plan_figures f = check_plan(task, blocks.back());
        ASSERT_TRUE(f.valid && f.complete);
        const task_bounds b = bounds_of(task, {});
        ASSERT_TRUE(b.pieces && b.stock_length);
        EXPECT_LE(*b.pieces, f.pieces);
        EXPECT_LE(*b.stock_length, f.stock_length);
        if (f.lower_bound) {
            EXPECT_GE(*b.pieces, *f.lower_bound) << "the report's bound is kept";
        }
    }
}

}  // namespace
