// The runner: how a run's end is judged, the processor time read from /proc, and jobs run by
// stand-in programs (small shell scripts) that append a block, fail, or loop until a SIGTERM
// makes them write one; run_jobs's order, its stop and its kill.
#include "cutplan/runner/runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"

namespace {

TEST(JudgeRun, FailsOnExitingMessagesSignalsAndMissingBlocks) {
    const int exited_0 = 0, exited_3 = 3 << 8, killed = SIGSEGV;
    const struct {
        const char* name;
        std::string output;
        int status, before, after;
        bool failed;
        const char* message;
    } cases[] = {
        {"a quiet run that appended a block", "", exited_0, 2, 3, false, ""},
        {"stock ran out: the plan is written, the row is incomplete",
         "\n2 of the 4 item pieces of t could not be cut: the stock ran out.\n", exited_0, 0, 1,
         false, "2 of the 4 item pieces of t could not be cut: the stock ran out."},
        {"a refused task", "\nInvalid task file algoritmi/t.in, line 3: x. Exiting ...\r\n",
         exited_0, 0, 0, true, "Invalid task file algoritmi/t.in, line 3: x. Exiting ..."},
        {"a message ending in Exiting even with a block", "\nCould not write. Exiting ...\n",
         exited_0, 0, 1, true, "Could not write. Exiting ..."},
        {"killed by a signal", "", killed, 0, 0, true, "killed by signal 11"},
        {"a status other than 0", "oops\n", exited_3, 0, 1, true, "exited with status 3: oops"},
        {"no block appended, nothing said", "", exited_0, 1, 1, true, "appended no result block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_outcome o = judge_run(c.output, c.status, c.before, c.after);
        EXPECT_EQ(o.failed, c.failed);
        EXPECT_EQ(o.message.find(c.message), 0u) << o.message;
    }
}

TEST(StatCpuSeconds, AddsUserAndSystemTimeAfterTheCommand) {
    const std::string tail = " 0 0 0 0 0 0 0 0 0 0 0 0\n";
    const struct {
        const char* name;
        std::string text;
        bool ok;
        double seconds;
    } cases[] = {
        {"a program", "4242 (ZELORuzLS) R 1 4242 4242 0 -1 4194304 90 0 0 0 250 50" + tail, true,
         3.0},
        {"a command with spaces and parentheses", "7 (a (b) c) S 1 7 7 0 -1 0 1 2 3 4 5 7" + tail,
         true, 0.12},
        {"cut short before the system time", "7 (x) S 1 7 7 0 -1 0 1 2 3 4 5", false, 0},
        {"no command", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double seconds = -1;
        EXPECT_EQ(stat_cpu_seconds(c.text, 100, seconds), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds);
        }
    }
}

// A working folder of stand-in programs: each a shell script named for its behaviour, which
// appends to rjesenja/<its name>_<task>.out as a solver program does.
class Runner : public FolderTest {
protected:
    static void stand_in(const std::string& name, const std::string& body) {
        write_file(name, "#!/bin/sh\nout=rjesenja/" + name + "_$1.out\n" + body);
        chmod(name.c_str(), 0755);
    }
    // Loops until SIGTERM, then appends one block; "ready" once the trap is set.
    static void looping_stand_in(const std::string& name) {
        stand_in(name,
                 "trap 'printf \"##########\\n10\\t5+\\n\" >>$out; exit 0' TERM\n"
                 "touch ready_$1\nwhile :; do :; done\n");
    }
    run_job job(const std::string& program, const std::string& task = "t") const {
        return {folder, folder + "/" + program, task};
    }
};

TEST_F(Runner, CollectsEachRunsOutputAndJudgesItsEnd) {
    stand_in("appends", "echo working; printf '##########\\n10\\t5+\\n' >>$out\n");
    stand_in("refuses", "printf '\\nInvalid task file. Exiting ...\\n' >&2\n");
    stand_in("exits_3", "printf '##########\\n' >>$out; exit 3\n");
    stand_in("quiet", "exit 0\n");
    // Neither the test's own descriptor 50 nor anything on standard input reaches a program.
    stand_in("inherits",
             "[ -e /proc/$$/fd/50 ] && echo leaked; read x && echo read $x\n"
             "printf '##########\\n' >>$out\n");
    const int fd = open("stdin.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 50), 50);
    close(fd);
    write_file("rjesenja/appends_t.out", "##########\n10\t5+\n");  // an earlier run's block

    const struct {
        const char* name;
        run_job job;
        bool failed;
        std::string message;
    } cases[] = {
        {"appends a block", job("appends"), false, "working"},
        {"ends in Exiting", job("refuses"), true, "Invalid task file. Exiting ..."},
        {"exits with 3", job("exits_3"), true, "exited with status 3"},
        {"appends nothing", job("quiet"), true, "appended no result block"},
        {"inherits nothing", job("inherits"), false, ""},
        {"not there", job("missing"), true, "exited with status 127: cannot run " + folder},
        {"no folder",
         {folder + "/none", folder + "/appends", "t"},
         true,
         "exited with status 127: cannot enter the folder"},
    };
    runner r;
    for (const auto& c : cases) r.add(c.job);
    std::vector<size_t> ended;
    size_t most = 0;
    const jobs_end end = run_jobs(
        r, 2, [&](size_t k) { ended.push_back(k); }, [&] { most = std::max(most, r.running()); },
        nullptr);
    close(50);
    EXPECT_FALSE(end.stopped);
    EXPECT_LE(most, 2u);
    ASSERT_EQ(ended.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        const job_status& s = r.status(k);
        EXPECT_EQ(s.state, job_state::ended);
        EXPECT_EQ(s.outcome.failed, cases[k].failed) << s.outcome.message;
        EXPECT_EQ(s.outcome.message.find(cases[k].message), 0u) << s.outcome.message;
    }
    EXPECT_EQ(r.status(0).blocks_before, 1);
    EXPECT_EQ(r.status(0).output, "working\n");
    EXPECT_EQ(r.status(4).output, "");
    EXPECT_EQ(result_path(r.job(0)), folder + "/rjesenja/appends_t.out");
}

TEST_F(Runner, ReadsProcessorTimeAndStopsAJobWithOneSigterm) {
    looping_stand_in("loops");
    runner r;
    r.add(job("loops"));
    ASSERT_TRUE(r.start(0));
    EXPECT_GT(r.status(0).pid, 0);
    ASSERT_TRUE(wait_until(
        [&] {
            EXPECT_TRUE(r.wait(10).empty());
            return file_exists("ready_t") && r.status(0).cpu_seconds >= 0.2;
        },
        30))
        << "the stand-in never spent 0.2 s of processor time";
    EXPECT_EQ(r.status(0).state, job_state::running);
    r.terminate(0);
    r.terminate(0);  // sends nothing more
    EXPECT_TRUE(r.status(0).termed);
    ASSERT_TRUE(wait_until([&] { return !r.wait(10).empty(); }, 30));
    const job_status& s = r.status(0);
    EXPECT_FALSE(s.outcome.failed) << s.outcome.message;
    EXPECT_GE(s.cpu_seconds, 0.2);
    EXPECT_GE(s.wall_seconds, s.cpu_seconds * 0.5);
    EXPECT_EQ(count_blocks(read_file("rjesenja/loops_t.out")), 1);
}

// Three jobs, two at a time: a stop finds two running and one waiting.
TEST_F(Runner, AfterAStopNoJobStartsAndASecondKillsTheRunning) {
    looping_stand_in("loops");
    for (const int stops : {1, 2}) {
        SCOPED_TRACE(stops);
        runner r;
        for (const char* t : {"a", "b", "c"}) r.add(job("loops", t));
        for (const char* t : {"ready_a", "ready_b"}) std::remove(t);
        std::vector<size_t> ended;
        const auto asked = [&] {
            return file_exists("ready_a") && file_exists("ready_b") ? stops : 0;
        };
        const jobs_end end = run_jobs(
            r, 2, [&](size_t k) { ended.push_back(k); }, [] {}, asked);
        EXPECT_TRUE(end.stopped);
        EXPECT_EQ(end.killed, stops == 2);
        EXPECT_EQ(r.status(2).state, job_state::waiting);
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(r.status(k).state, job_state::ended);
            EXPECT_EQ(r.status(k).killed, stops == 2);
            EXPECT_EQ(r.status(k).outcome.failed, stops == 2) << r.status(k).outcome.message;
        }
        EXPECT_EQ(ended.size(), stops == 1 ? 2u : 0u);
    }
}

// The page's queue: jobs start in the order they were added as slots free up, a waiting one can
// be taken out, and a running one killed alone.
TEST_F(Runner, QueueStartsInOrderCancelsAndKillsOne) {
    looping_stand_in("loops");
    stand_in("appends", "printf '##########\\n10\\t5+\\n' >>$out\n");
    runner r;
    for (const char* t : {"a", "b", "c", "d"}) r.add(job("loops", t));
    EXPECT_EQ(r.start_waiting(2), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(r.start_waiting(2).empty());
    EXPECT_EQ(r.queue_position(0), 0u);
    EXPECT_EQ(r.queue_position(2), 1u);
    EXPECT_EQ(r.queue_position(3), 2u);
    r.cancel(2);
    r.cancel(0);  // running: not taken out
    EXPECT_EQ(r.status(2).state, job_state::ended);
    EXPECT_TRUE(r.status(2).cancelled);
    EXPECT_TRUE(r.status(2).outcome.failed);
    EXPECT_EQ(r.queue_position(3), 1u);

    ASSERT_TRUE(wait_until([] { return file_exists("ready_a"); }, 30));
    r.kill_job(0);
    std::vector<size_t> ended;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const size_t k : r.wait(10)) ended.push_back(k);
            return !ended.empty();
        },
        30));
    EXPECT_EQ(ended, (std::vector<size_t>{0}));
    EXPECT_TRUE(r.status(0).killed);
    EXPECT_TRUE(r.status(0).outcome.failed);
    EXPECT_EQ(r.start_waiting(2), (std::vector<size_t>{3}));  // the cancelled job never starts
    EXPECT_EQ(r.status(3).state, job_state::running);
    // Its shell's touch would otherwise outlive the kill at the end and write into the folder
    // while the fixture removes it.
    EXPECT_TRUE(wait_until([] { return file_exists("ready_d"); }, 30));
}

// A server's programs: in groups of their own, and killed when the thread that started them ends.
TEST_F(Runner, ProcessesOfTheirOwnGroupDieWithTheStartingThread) {
    looping_stand_in("loops");
    runner grouped(runner_options{true, false});
    grouped.add(job("loops", "a"));
    ASSERT_TRUE(grouped.start(0));
    ASSERT_TRUE(wait_until([] { return file_exists("ready_a"); }, 30));
    EXPECT_EQ(getpgid(grouped.status(0).pid), grouped.status(0).pid);
    EXPECT_NE(getpgid(grouped.status(0).pid), getpgrp());

    runner r(runner_options{false, true});
    r.add(job("loops", "b"));
    // The thread ends once the program runs (the death signal is set before the program starts).
    std::thread starter([&] {
        EXPECT_TRUE(r.start(0));
        EXPECT_TRUE(wait_until([] { return file_exists("ready_b"); }, 30));
    });
    starter.join();
    ASSERT_TRUE(wait_until([&] { return !r.wait(10).empty(); }, 30))
        << "the program outlived the thread that started it";
    EXPECT_TRUE(WIFSIGNALED(r.status(0).wait_status));
    EXPECT_EQ(WTERMSIG(r.status(0).wait_status), SIGKILL);
}

}  // namespace
