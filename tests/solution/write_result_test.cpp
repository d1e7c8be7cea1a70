// The result block of a plan and its append to rjesenja/<algorithm>_<task>.out: exact text,
// blocks appended behind earlier content, files that cannot be opened or written, and appends of
// several processes at once, one of them failing part way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

const char* const result_file =
    with_local_search ? "rjesenja/ZELORuzLS_t1.out" : "rjesenja/ZELOR_t1.out";

const char* const example_block = "##########\n120\t50+60+\n40\t30+\n";

class WriteResult : public FolderTest {
protected:
    // A plan of two used pieces and two unused ones as the best entity of the population.
    void SetUp() override {
        FolderTest::SetUp();
        task_name = "t1";
        cut_loss = 2;
        n_item = 3;
        pop.push_back(std::make_unique<entity>(make_entity({120, 40, 100, 70}, {50, 60, 30})));
    }
};

TEST_F(WriteResult, FormatsPlans) {
    struct plan_case {
        const char* name;
        int loss;
        std::vector<int> stock;
        std::vector<int> items;
        std::string block;
    };
    // clang-format off
    const std::vector<plan_case> cases = {
        {"two used pieces, two unused", 2, {120, 40, 100, 70}, {50, 60, 30}, example_block},
        {"skipped pieces are not written", 0, {30, 100, 80}, {50, 20, 80},
         "##########\n100\t50+20+\n80\t80+\n"},
        {"no items", 2, {120, 40}, {}, "##########\n"},
        {"numbers of every width and sign, as %d writes them", 0,
         {-7, 2147483647}, {2147483647, -2147483647 - 1, 0, -5, 1000000000},
         "##########\n2147483647\t2147483647+-2147483648+0+-5+1000000000+\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cut_loss = c.loss;
        n_item = static_cast<int>(c.items.size());
        EXPECT_EQ(format_plan(make_entity(c.stock, c.items)), c.block);
    }
}

TEST_F(WriteResult, AppendsOneBlockPerCallBehindEarlierContent) {
    write_file(result_file, "earlier run\n");
    ASSERT_TRUE(write_result());
    ASSERT_TRUE(write_result());
    EXPECT_EQ(read_file(result_file), std::string("earlier run\n") + example_block + example_block);
}

TEST_F(WriteResult, CreatesTheFileWithTheBlockOfTheFirstEntity) {
    pop.push_back(std::make_unique<entity>(make_entity({200}, {50, 60, 30})));
    ASSERT_TRUE(write_result());
    EXPECT_EQ(read_file(result_file), example_block);
}

TEST_F(WriteResult, FailsWhenTheFileCannotBeOpened) {
    std::filesystem::remove("rjesenja");
    EXPECT_FALSE(write_result());
    EXPECT_FALSE(file_exists(result_file));
}

TEST_F(WriteResult, FailsWhenTheWriteFails) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no device that is always full";
    std::filesystem::create_symlink("/dev/full", result_file);
    EXPECT_FALSE(write_result());
}

// Four processes append 40 blocks each to one file at once; one of them has a file-size limit
// that the file passes on the way, so that its appends fail from then on (the one that crosses
// the limit part way, as on a full disk). The file holds exactly the blocks whose appends
// succeeded, each whole.
TEST_F(WriteResult, ConcurrentAppendsStayWholeBesideOneThatFails) {
    const int writers = 4, rounds = 40;
    const off_t limit = 20000;  // below the 40 blocks of writer 0 alone
    const auto block_of = [](int w) {
        std::string b = "##########\n";
        for (int line = 0; line < 60; ++line)
            b += "1000\t" + std::string(static_cast<size_t>(w + 1), '7') + "+" + std::to_string(w) +
                 "+\n";
        return b;
    };
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        const std::string block = block_of(w);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (w == 0) {
                const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                signal(SIGXFSZ, SIG_IGN);
                if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(255);
            }
            int appended = 0;
            for (int k = 0; k < rounds; ++k) appended += append_block(result_file, block);
            _exit(appended);
        }
        pids.push_back(pid);
    }
    std::map<std::string, int> appended;
    for (int w = 0; w < writers; ++w) {
        int status = 0;
        ASSERT_EQ(waitpid(pids[w], &status, 0), pids[w]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= rounds) << "status " << status;
        appended[block_of(w)] = WEXITSTATUS(status);
    }
    EXPECT_LT(appended[block_of(0)], rounds) << "the limit never cut an append";

    const std::string file = read_file(result_file);
    std::map<std::string, int> found;
    for (size_t at = 0; at < file.size();) {
        const size_t next = file.find("##########", at + 1);
        const std::string block = file.substr(at, next == std::string::npos ? next : next - at);
        ASSERT_EQ(appended.count(block), 1u) << "not a whole block at byte " << at;
        ++found[block];
        at = next == std::string::npos ? file.size() : next;
    }
    for (const auto& [block, n] : appended) EXPECT_EQ(found[block], n);
}

}  // namespace
