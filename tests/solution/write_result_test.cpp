// The result block of a plan and its append to rjesenja/<algorithm>_<task>.out: exact text,
// blocks appended behind earlier content, and files that cannot be opened or written.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
