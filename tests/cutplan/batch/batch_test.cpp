// Many tasks: the table of optima, a batch of small tasks run by the real solver program, whose
// every task has a row, summed up again by cutplan summary, and a batch stopped by one signal
// and by two.
#include "cutplan/batch/batch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cutplan/import/import.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace {

size_t lines_starting(const std::string& text, const std::string& start) {
    size_t n = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        n += text.compare(at, start.size(), start) == 0;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return n;
}

std::vector<csv_record> csv_of(const std::string& path) {
    std::vector<csv_record> records;
    file_error err;
    EXPECT_TRUE(parse_csv(read_file(path), records, err)) << err.line << ": " << err.what;
    return records;
}

TEST(Optima, NamesTasksByTaskOrFileName) {
    std::map<std::string, long long> optima;
    file_error err;
    ASSERT_TRUE(read_optima("family,file,optimum\nu,u120_00.txt,48\nu,u120_01.txt,49\nu,x,0\n",
                            optima, err))
        << err.what;
    EXPECT_EQ(optima,
              (std::map<std::string, long long>{{"u120_00", 48}, {"u120_01", 49}, {"x", 0}}));
    ASSERT_TRUE(read_optima("optimum;task\n7;a.b\n", optima, err)) << err.what;
    EXPECT_EQ(optima, (std::map<std::string, long long>{{"a.b", 7}}));

    const struct {
        const char* name;
        std::string text;
        int line;
    } refused[] = {
        {"no header", "u120_00.txt,48\n", 1},
        {"no optimum column", "task,best\na,1\n", 1},
        {"a negative optimum", "task,optimum\na,-1\n", 2},
        {"two optima for one task", "file,optimum\na.txt,1\na.in,2\n", 3},
        {"a row without its optimum", "task,optimum\na\n", 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_optima(c.text, optima, err));
        EXPECT_EQ(err.line, c.line) << err.what;
    }
}

class Batch : public FolderTest {
protected:
    // Tasks whose every order gives the same plan, so the figures do not depend on the run:
    // four items of 5 on pieces of 10, three of 6, the same four with one piece only (the stock
    // runs out), and a task with text for a number on line 4.
    void write_tasks() {
        write_file("algoritmi/pair_2.in", "0 0 0\n10 -1\n-----\n5 4\n");
        write_file("algoritmi/pair_10.in", "0 0 0\n10 -1\n-----\n6 3\n");
        write_file("algoritmi/short.in", "0 0 0\n10 1\n-----\n5 4\n");
        write_file("algoritmi/bad.in", "0 0 0\n10 -1\n-----\n5 x\n");
        write_file("optima.csv", "task,optimum\npair_2,2\n");
    }
};

TEST_F(Batch, EveryTaskHasARowAndTheSummaryOfTheFolderAgrees) {
    write_tasks();
    const std::vector<std::string> batch = {"batch",  ".", "--program", "ZELOR",
                                            "--jobs", "2", "--optima",  "optima.csv"};
    run_result r = run_cutplan(batch);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("algoritmi/ZELOR.conf: missing"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("an empty file keeps the built-in values"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty("rjesenja"));

    write_file("algoritmi/ZELOR.conf", "");
    r = run_cutplan(batch);
    EXPECT_EQ(r.status, 1) << r.err;  // one task failed
    // Not a terminal: one progress line per finished task, "[k/4] task: ...".
    EXPECT_EQ(lines_starting(r.err, "["), 4u) << r.err;

    const std::vector<csv_record> rows = csv_of("summary.csv");
    ASSERT_EQ(rows.size(), 6u);  // header, four tasks in name order, the totals of ZELOR
    // Bounds and gaps in pieces and in stock length; short's one piece of 10 cannot hold four
    // items of 5, which its row says instead of a bound.
    const struct {
        const char* task;
        const char* status;
        const char* pieces;
        std::vector<std::string> bounds;  // lower_bound ... gap_to_optimum
        const char* message;
    } expected[] = {
        {"bad",
         "failed",
         "",
         {"", "", "", "", "", ""},
         "Invalid task file algoritmi/bad.in, line 4:"},
        {"pair_2", "ok", "2", {"2", "0", "20", "0", "2", "0"}, ""},
        {"pair_10", "ok", "3", {"3", "0", "30", "0", "", ""}, ""},
        {"short",
         "incomplete",
         "1",
         {"", "", "", "", "", ""},
         "2 of the 4 item pieces not cut; no complete plan exists: the stock available cannot hold "
         "the items, not even in the relaxation"},
    };
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(expected[k].task);
        const std::vector<std::string>& f = rows[k + 1].fields;
        ASSERT_EQ(f.size(), 15u);
        EXPECT_EQ(f[0], expected[k].task);
        EXPECT_EQ(f[1], "ZELOR");
        EXPECT_EQ(f[2], expected[k].status);
        EXPECT_EQ(f[4], expected[k].pieces);
        EXPECT_EQ(std::vector<std::string>(f.begin() + 8, f.begin() + 14), expected[k].bounds);
        EXPECT_EQ(f[14].find(expected[k].message), 0u) << f[14];
    }
    EXPECT_EQ(rows[5].fields[0], "all");
    EXPECT_EQ(rows[5].fields[14],
              "4 tasks, 2 at their optimum or bound, mean gap 0.00 over 2, "
              "1 failed, 1 without a complete plan");
    EXPECT_NE(r.out.find("pair_10  ZELOR    ok"), std::string::npos) << r.out;
    const std::string chart = read_file("summary.svg");
    EXPECT_NE(chart.find(">failed</text>"), std::string::npos);
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system("xmllint --noout summary.svg"), 0);
    }

    // The same folder summed up from its result files: the same rows, but for the refused
    // task's message, which now comes from cutplan's own reading of the task.
    const std::string batch_table = read_file("summary.csv");
    r = run_cutplan({"summary", ".", "--optima", "optima.csv"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<csv_record> again = csv_of("summary.csv");
    ASSERT_EQ(again.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].fields[0]);
        if (rows[k].fields[0] == "bad") {
            EXPECT_EQ(again[k].fields[14].find("algoritmi/bad.in:4: "), 0u) << again[k].fields[14];
            again[k].fields[14] = rows[k].fields[14];
        }
        EXPECT_EQ(again[k].fields, rows[k].fields);
    }
    EXPECT_NE(read_file("summary.csv"), batch_table);  // only by that message

    // A damaged block fails its task's row only when it is the last: one cut short behind
    // pair_2's plan, one before pair_10's (the next run's marker glued to its cut line).
    write_file("rjesenja/ZELOR_pair_2.out", read_file("rjesenja/ZELOR_pair_2.out") + "#####\n");
    write_file("rjesenja/ZELOR_pair_10.out",
               "##########\n10\t5" + read_file("rjesenja/ZELOR_pair_10.out"));
    r = run_cutplan({"summary", ".", "--optima", "optima.csv"});
    EXPECT_EQ(r.status, 1) << r.err;
    again = csv_of("summary.csv");
    ASSERT_EQ(again.size(), rows.size());
    EXPECT_EQ(again[2].fields[2], "failed");
    EXPECT_EQ(again[2].fields[14].find("rjesenja/ZELOR_pair_2.out:"), 0u) << again[2].fields[14];
    EXPECT_NE(again[2].fields[14].find(": block 2 of 2 is damaged: a marker line cut short"),
              std::string::npos)
        << again[2].fields[14];
    EXPECT_NE(again[2].fields[14].find("the file holds 1 good block"), std::string::npos);
    EXPECT_EQ(again[3].fields, rows[3].fields);
}

// The third program is run and summed up as the other two are: its own rows, each plan checked
// against its task, and its totals beside those of the search. The example and a task of finite
// pieces beside an unlimited length are planned from the relaxation, with a budget of a second.
TEST_F(Batch, TakesZELORlpAsItTakesTheSearch) {
    write_tasks();
    std::string example = read_file(std::string(SOURCE_DIR) + "/examples/algoritmi/example.in");
    ASSERT_NE(example, "");
    write_file("algoritmi/example.in", "1" + example.substr(example.find(' ')));
    write_file("algoritmi/finite.in",
               "1 0 0\n78 2\n113 1\n200 -1\n-----\n30 2\n35 1\n55 2\n70 1\n75 1\n80 1\n");
    write_file("algoritmi/ZELORlp.conf", "");
    run_result r = run_cutplan({"batch", ".", "--program", "ZELORlp", "--jobs", "2"});
    EXPECT_EQ(r.status, 1) << r.err;  // the refused task
    // "ok" is a valid and complete plan, "invalid" a broken one; the finite task's plan meets
    // its proven stock-length bound.
    const struct {
        const char* task;
        const char* status;
        const char* pieces;  // nullptr: not pinned
        const char* gap_stock_length;
    } expected[] = {
        {"bad", "failed", "", ""},   {"example", "ok", nullptr, nullptr},
        {"finite", "ok", "4", "0"},  {"pair_2", "ok", "2", "0"},
        {"pair_10", "ok", "3", "0"}, {"short", "incomplete", "1", ""},
    };
    std::vector<csv_record> rows = csv_of("summary.csv");
    ASSERT_EQ(rows.size(), 8u);
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(expected[k].task);
        const std::vector<std::string>& f = rows[k + 1].fields;
        ASSERT_EQ(f.size(), 15u);
        EXPECT_EQ(f[0], expected[k].task);
        EXPECT_EQ(f[1], "ZELORlp");
        EXPECT_EQ(f[2], expected[k].status);
        if (expected[k].pieces) {
            EXPECT_EQ(f[4], expected[k].pieces);
        }
        if (expected[k].gap_stock_length) {
            EXPECT_EQ(f[11], expected[k].gap_stock_length) << f[10];
        }
    }

    write_file("algoritmi/ZELOR.conf", "");
    r = run_cutplan({"batch", ".", "--program", "ZELOR", "--tasks", "pair_*"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_cutplan({"summary", ".", "--tasks", "pair_*"});
    EXPECT_EQ(r.status, 0) << r.err;
    rows = csv_of("summary.csv");
    ASSERT_EQ(rows.size(), 7u);  // header, two tasks of two programs, two totals
    EXPECT_EQ(rows[1].fields[1], "ZELOR");
    EXPECT_EQ(rows[2].fields[1], "ZELORlp");
    EXPECT_EQ(rows[6].fields[0], "all");
    EXPECT_EQ(rows[6].fields[1], "ZELORlp");
    EXPECT_EQ(rows[6].fields[4], "5");  // pieces
}

TEST_F(Batch, PrintsTheCommandLinesOfItsTasks) {
    write_tasks();
    write_file("algoritmi/ZELOR.conf", "");
    const run_result r =
        run_cutplan({"batch", ".", "--program", "ZELOR", "--tasks", "pair_*", "--print-commands"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_NE(r.out.find(" pair_2\n"), std::string::npos);
    EXPECT_NE(r.out.find(" pair_10\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty("rjesenja"));
    // Each line runs from any folder, as a cluster's job would run it.
    const std::string first = r.out.substr(0, r.out.find('\n'));
    ASSERT_EQ(std::system(("cd / && " + first).c_str()), 0);
    EXPECT_EQ(count_blocks(read_file("rjesenja/ZELOR_pair_2.out")), 1);
}

// Four tasks of ten minutes, two at a time, so that a stop finds two running and two waiting.
class StoppedBatch : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        for (const char* t : {"t1", "t2", "t3", "t4"})
            write_file(std::string("algoritmi/") + t + ".in", "600 0 0\n100 -1\n-----\n30 20\n");
        write_file("algoritmi/ZELOR.conf", "");
    }

    // Starts the batch and waits until two programs run with their handlers installed.
    static pid_t start_batch() {
        const pid_t pid =
            start_process(CUTPLAN_PATH, {"batch", ".", "--program", "ZELOR", "--jobs", "2"},
                          "stdout.txt", "stderr.txt");
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(wait_until(
            [&] {
                size_t ready = 0;
                for (const pid_t c : children_of(pid))
                    ready += read_file("/proc/" + std::to_string(c) + "/comm") == "ZELOR\n" &&
                             signal_in(c, "SigCgt", SIGINT);
                return ready == 2;
            },
            30))
            << "two programs never caught SIGINT";
        return pid;
    }
};

TEST_F(StoppedBatch, RunningTasksKeepTheirPlansTheOthersAreNotRun) {
    const struct {
        const char* name;
        bool whole_job;  // a Ctrl-C reaches the programs as well; a SIGTERM to cutplan alone not
        int sig;
    } cases[] = {{"Ctrl-C", true, SIGINT}, {"SIGTERM to cutplan alone", false, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("rjesenja");
        const pid_t pid = start_batch();
        kill(c.whole_job ? -pid : pid, c.sig);
        const int status = wait_process(pid, 30);
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << read_file("stderr.txt");

        const std::vector<csv_record> rows = csv_of("summary.csv");
        ASSERT_EQ(rows.size(), 6u);
        for (size_t k = 1; k <= 4; ++k) {
            const std::vector<std::string>& f = rows[k].fields;
            const std::string result = "rjesenja/ZELOR_" + f[0] + ".out";
            SCOPED_TRACE(f[0]);
            if (k <= 2) {
                EXPECT_EQ(f[2], "ok");
                EXPECT_EQ(f[14],
                          "Interrupted: the plan found so far was written to " + result + ".");
                EXPECT_EQ(count_blocks(read_file(result)), 1);
            } else {
                EXPECT_EQ(f[2], "not run");
                EXPECT_EQ(f[4], "");
                EXPECT_FALSE(file_exists(result));
            }
            // Stopped, the batch proves no bound: the simple ones on every row, run or not, the
            // items' 600 over pieces of 100 (the relaxation would see that a piece holds only
            // three items of 30, and prove 7).
            EXPECT_EQ(f[8], "6");
            EXPECT_EQ(f[10], "600");
        }
        EXPECT_FALSE(file_exists("bounds.csv"));
        EXPECT_EQ(rows[5].fields[14],
                  "4 tasks, 0 at their optimum or bound, mean gap 1.00 "
                  "over 2, 0 failed, 2 not run");
        EXPECT_NE(read_file("stdout.txt").find("2 not run"), std::string::npos);
    }
}

// Generations of 60 million swaps keep the programs busy for two seconds after the first stop.
TEST_F(StoppedBatch, ASecondSignalEndsTheProgramsAndCutplanAtOnce) {
    write_file("algoritmi/ZELOR.conf",
               "s_pop 1\nn_kids 1\nn_i_3ptswaps 60000000\nn_s_3ptswaps 0\n");
    const pid_t pid = start_batch();
    kill(pid, SIGTERM);
    ASSERT_TRUE(wait_until([&] { return read_file("stderr.txt").find("stopping") == 0; }, 30));
    kill(pid, SIGTERM);
    const int status = wait_process(pid, 30);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    EXPECT_NE(kill(-pid, 0), 0) << "a program outlived cutplan";
    EXPECT_TRUE(std::filesystem::is_empty("rjesenja"));
    EXPECT_FALSE(file_exists("summary.csv"));
}

}  // namespace
