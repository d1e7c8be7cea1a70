// Runs the built program on a task of ten minutes and stops it with SIGINT, SIGTERM or SIGHUP
// once its handlers are installed: the plan found so far is appended whole and cutplan report
// accepts it, a second SIGINT ends a long generation without a plan, and SIGTERM never kills.
// ZELORlp, which has no population, is stopped while it still plans a large task from the
// relaxation.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "run/run.h"
#include "tests/support/support.h"

namespace {

// Twenty equal items on pieces of 100: every order gives the same plan, and none is perfect, so
// only the budget or a signal ends the search.
[[maybe_unused]] const char* const unlimited_task = "600 0 0\n100 -1\n-----\n30 20\n";
[[maybe_unused]] const char* const unlimited_block =
    "##########\n100\t30+30+30+\n100\t30+30+30+\n100\t30+30+30+\n100\t30+30+30+\n"
    "100\t30+30+30+\n100\t30+30+30+\n100\t30+30+\n";
const char* const earlier_block = "##########\n100\t30+\n";

class Interrupt : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        write_file(std::string("algoritmi/") + PROGRAM_NAME ".conf", "");
    }

    static std::string result() { return std::string("rjesenja/") + PROGRAM_NAME "_t.out"; }

    // Starts the program on task t and waits until it catches SIGHUP, the last of its stop
    // signals: its population exists.
    static pid_t start_and_wait_for_handlers() {
        const pid_t pid = start_process(PROGRAM_PATH, {"t"}, "stdout.txt", "stderr.txt");
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(wait_until([&] { return signal_in(pid, "SigCgt", SIGHUP); }, 30))
            << "the program never caught SIGHUP";
        return pid;
    }

    static void expect_exit_0(int status) {
        ASSERT_NE(status, -1) << "still running after 30 s of a budget of 600";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }

    // cutplan report's exit status on the last block: 0 valid and complete, 1 not. Without the
    // relaxation's bound, which takes seconds on ZELORlp's large task and is not checked here.
    static int report_status() {
        const std::string command = std::string(CUTPLAN_PATH) +
                                    " report --no-bound algoritmi/t.in " + result() +
                                    " >report.txt 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

#if !PROGRAM_SEARCHES
// A task ZELORlp plans for seconds: 600 item lengths between 101 and 1497, 3 to 12 pieces of
// each, on five unlimited lengths with a cut loss of 2; a signal soon after its handlers are
// installed comes while the relaxation is still being solved.
std::string large_task() {
    std::ostringstream t;
    t << "600 2 0\n1700 -1\n2000 -1\n2300 -1\n2500 -1\n3100 -1\n-----\n";
    for (int k = 0; k < 600; ++k) t << 101 + (k * 397) % 1397 << ' ' << 3 + k % 10 << '\n';
    return t.str();
}
#endif

TEST_F(Interrupt, OneSignalEndsTheSearchWithThePlanFoundSoFar) {
    const std::string written =
        "\nInterrupted: the plan found so far was written to " + result() + ".\n";
    const struct {
        const char* name;
        int sig;
        std::string task;
        bool result_folder;
        std::string err;
        const char* block;  // appended after the earlier block; nullptr: any plan cutplan checks
        int report;
    } cases[] = {
#if PROGRAM_SEARCHES
        {"SIGINT, one more block", SIGINT, unlimited_task, true, written, unlimited_block, 0},
        {"SIGTERM, the stock runs out first", SIGTERM, "600 0 0\n100 3\n-----\n30 20\n", true,
         "\n11 of the 20 item pieces of t could not be cut: the stock ran out.\n" + written,
         "##########\n100\t30+30+30+\n100\t30+30+30+\n100\t30+30+30+\n", 1},
        {"SIGINT, no result folder: only the write's failure", SIGINT, unlimited_task, false,
         "\nCould not write result to " + result() + ". Exiting ...\n", nullptr, -1},
        {"SIGHUP, a hang-up, one more block", SIGHUP, unlimited_task, true, written,
         unlimited_block, 0},
#else
        {"SIGINT, one more block", SIGINT, large_task(), true, written, nullptr, 0},
        {"SIGTERM, one more block", SIGTERM, large_task(), true, written, nullptr, 0},
        {"SIGHUP, a hang-up, one more block", SIGHUP, large_task(), true, written, nullptr, 0},
        {"SIGINT, no result folder: only the write's failure", SIGINT, large_task(), false,
         "\nCould not write result to " + result() + ". Exiting ...\n", nullptr, -1},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("algoritmi/t.in", c.task);
        std::filesystem::remove_all("rjesenja");
        if (c.result_folder) {
            std::filesystem::create_directory("rjesenja");
            write_file(result(), earlier_block);
        }
        const pid_t pid = start_and_wait_for_handlers();
        kill(pid, c.sig);
        expect_exit_0(wait_process(pid, 30));
        EXPECT_EQ(read_file("stdout.txt"), "");
        EXPECT_EQ(read_file("stderr.txt"), c.err);
        const std::string file = read_file(result());
        if (!c.result_folder) {
            EXPECT_EQ(file, "");
        } else if (c.block) {
            EXPECT_EQ(file, std::string(earlier_block) + c.block);
        } else {
            EXPECT_EQ(file.rfind("##########\n"), std::string(earlier_block).size()) << file;
        }
        if (c.report >= 0) {
            EXPECT_EQ(report_status(), c.report) << read_file("report.txt");
        }
    }
}

#if PROGRAM_SEARCHES
// A generation of 60 million three-point swaps on equal items takes about two seconds, so that the
// second signal comes while the first is still waiting for the generation to end.
TEST_F(Interrupt, ASecondSigintEndsTheRunAtOnceWhileASecondSigtermStillWritesThePlan) {
    write_file("algoritmi/t.in", unlimited_task);
    write_file(std::string("algoritmi/") + PROGRAM_NAME ".conf",
               "s_pop 1\nn_kids 1\nn_i_3ptswaps 60000000\nn_s_3ptswaps 0\n");

    write_file(result(), earlier_block);
    pid_t pid = start_and_wait_for_handlers();
    kill(pid, SIGINT);
    // The handler of SIGINT gives way to the default as the first one is taken.
    EXPECT_TRUE(wait_until([&] { return !signal_in(pid, "SigCgt", SIGINT); }, 30));
    kill(pid, SIGINT);
    int status = wait_process(pid, 30);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    EXPECT_EQ(read_file("stderr.txt"), "");
    EXPECT_EQ(read_file(result()), earlier_block);

    pid = start_and_wait_for_handlers();
    kill(pid, SIGTERM);
    EXPECT_TRUE(wait_until(
        [&] { return !signal_in(pid, "SigPnd", SIGTERM) && !signal_in(pid, "ShdPnd", SIGTERM); },
        30));
    kill(pid, SIGTERM);
    expect_exit_0(wait_process(pid, 30));
    EXPECT_EQ(read_file("stderr.txt"),
              "\nInterrupted: the plan found so far was written to " + result() + ".\n");
    EXPECT_EQ(read_file(result()), std::string(earlier_block) + unlimited_block);
}
#endif

}  // namespace
