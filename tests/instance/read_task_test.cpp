// The task reader split in two: reading keeps the lines as written with their line numbers and
// touches no process-wide state; expansion turns lines into the template with any marker.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/support.h"

void PrintTo(const task_line& l, std::ostream* out) {
    *out << "{" << l.length << ", " << l.count << ", line " << l.line << "}";
}

namespace {

class ReadTask : public FolderTest {
protected:
    read_result read(const std::string& content, task_file& out) {
        write_file("t.in", content);
        return read_task_file("t.in", out);
    }
};

TEST_F(ReadTask, KeepsTheLinesAsWrittenWithTheirLineNumbers) {
    task_file t;
    const read_result r =
        read("10 2 50\r\n\r\n1000 2\r\n1000 -1\r\n1000 7\r\n-----\r\n600 2\r\n\r\n800 0\r\n", t);
    ASSERT_EQ(r.status, read_status::ok) << r.problem;
    EXPECT_EQ(t.seconds, 10);
    EXPECT_EQ(t.cut_loss, 2);
    EXPECT_EQ(t.gd_cut, 50);
    // Repeated lengths and the marker are kept as written: expansion decides what they mean.
    EXPECT_EQ(t.stock_lines, (std::vector<task_line>{{1000, 2, 3}, {1000, -1, 4}, {1000, 7, 5}}));
    EXPECT_EQ(t.item_lines, (std::vector<task_line>{{600, 2, 7}, {800, 0, 9}}));
    EXPECT_TRUE(e.stock.empty() && e.items.empty() && inf_stock.empty() && n_item == 0);
}

TEST_F(ReadTask, KeepsTheLinesBeforeARefusedLine) {
    task_file t;
    const read_result r = read("0 0 0\n100 -1\n---\n50 2\n60 x\n70 1\n", t);
    EXPECT_EQ(r.status, read_status::malformed);
    EXPECT_EQ(r.problem.rfind("line 5: ", 0), 0u) << r.problem;
    EXPECT_EQ(t.item_lines, (std::vector<task_line>{{50, 2, 4}}));
}

TEST_F(ReadTask, AFolderCannotBeRead) {
    task_file t;
    EXPECT_EQ(read_task_file(folder, t).status, read_status::cannot_open);
    EXPECT_EQ(read_task_file("absent.in", t).status, read_status::cannot_open);
}

TEST(ExpandTask, UsesTheMarkerItIsGivenAndNoProcessState) {
    task_file t;
    t.stock_lines = {{1000, 0, 2}, {900, -1, 3}, {950, 1, 4}};
    t.item_lines = {{800, 2, 6}};
    expanded_task x;
    ASSERT_EQ(expand_task(t, 0, 1000, x).status, read_status::ok);
    // 0 marks unlimited supply; -1 is then a finite count that gives nothing.
    EXPECT_EQ(x.items, (std::vector<int>{800, 800}));
    EXPECT_EQ(x.stock, (std::vector<int>{950, 1000, 1000}));
    EXPECT_EQ(x.n_item, 2);
    EXPECT_EQ(x.n_stock, 3);
    EXPECT_EQ(x.n_inf_stock, 2);
    EXPECT_EQ(x.inf_stock, (inf_stock_table{{1000, {0, 0}}}));
}

TEST(ExpandTask, RefusesAtTheItemLineThatPassesTheLimitBeforeAllocating) {
    task_file t;
    t.stock_lines = {{100, -1, 2}};
    t.item_lines = {{50, 3, 4}, {60, 2000000000, 7}};
    expanded_task x;
    const read_result r = expand_task(t, -1, 100, x);
    EXPECT_EQ(r.status, read_status::malformed);
    EXPECT_EQ(r.problem.rfind("line 7: the task has more than 100 item and stock pieces", 0), 0u)
        << r.problem;
    EXPECT_LE(x.items.capacity() + x.stock.capacity(), 100u);
}

// Lines that do not come from read_task (an import builds them) may hold a negative item count;
// it is refused at its line like a count beyond the limit, before anything is allocated for it.
TEST(ExpandTask, RefusesANegativeItemCountAtItsLine) {
    task_file t;
    t.stock_lines = {{100, -1, 2}};
    t.item_lines = {{50, 3, 4}, {60, -1, 5}, {70, 1, 6}};
    for (int marker : {-1, 0}) {
        SCOPED_TRACE(marker);
        expanded_task x;
        const read_result r = expand_task(t, marker, 1000, x);
        EXPECT_EQ(r.status, read_status::malformed);
        EXPECT_EQ(r.problem, "line 5: the number of pieces of an item cannot be negative");
        EXPECT_LE(x.items.capacity() + x.stock.capacity(), 1000u);
    }
}

// The solver reads and expands line by line in effect: an expansion fault on an earlier line is
// named before a reading fault on a later one.
TEST_F(ReadTask, LoadInputNamesTheEarlierOfTwoFaults) {
    task_name = "t";
    write_file("algoritmi/t.in", "0 0 0\n---\n5 1\n5 2147483647\nabc 3\n");
    const read_result r = load_input();
    EXPECT_EQ(r.status, read_status::malformed);
    EXPECT_EQ(r.problem.rfind("line 4: ", 0), 0u) << r.problem;
}

}  // namespace
