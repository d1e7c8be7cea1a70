// The task reader: the header, the stock and item sections and where each ends, the expansion
// of counts into the template's stock and item sequences, and the files it refuses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

using inf_table = std::map<int, std::pair<int, int>>;

// What the reader leaves in the template and its counters.
struct expanded {
    std::vector<int> items;
    std::vector<int> stock;
    int n_item;
    int n_stock;
    // -1 in every expected template that has no unlimited pieces, and otherwise the number of
    // stock pieces that the unlimited lengths contribute.
    int n_inf_stock;
    // Keyed by stock length, one entry for each length that has an unlimited line. In the mixed
    // task the first value of 1000's pair is 2, the count on its finite line.
    inf_table inf;
};

// Compares every output of the reader at once, so one missing counter fails the same way as a
// wrong sequence.
void expect_template(const expanded& x) {
    EXPECT_EQ(e.items, x.items);
    EXPECT_EQ(e.stock, x.stock);
    EXPECT_EQ(n_item, x.n_item);
    EXPECT_EQ(n_stock, x.n_stock);
    EXPECT_EQ(n_inf_stock, x.n_inf_stock);
    EXPECT_EQ(inf_stock, x.inf);
}

// 1000 has both a finite and an unlimited line; the third 700 is never placed.
const char* const mixed_supply_task =
    "10 2 50\n"
    "1000 2\n"
    "1000 -1\n"
    "700 3\n"
    "-----\n"
    "600 2\n"
    "800 3\n";

// Two 600 item pieces fit in 700, so the 700 line gives min(3, 2) = 2 pieces. The finite 1000 line
// gives min(2, 5) = 2 and the unlimited 1000 line gives one piece per fitting item, 5, so there
// are 7 pieces of 1000 and 9 in all.
const expanded mixed_supply_template{
    {600, 600, 800, 800, 800}, {700, 700, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 5, 9, 5,
    {{1000, {2, 0}}}};

// The template after a read that yields no pieces. n_inf_stock is -1 here, unlike the 0 left when
// the file cannot be opened.
const expanded nothing{{}, {}, 0, 0, -1, {}};

class LoadInput : public FolderTest {
protected:
    // Writes the task file and reads it; the state is reset first, so one test can read many.
    read_result read(const std::string& content) {
        // Resetting before each read lets one test read many files without counters or sequences
        // carrying over.
        reset_state();
        // task_name points into the member name, so the string must outlive load_input; a
        // temporary would leave the pointer dangling.
        task_name = name.c_str();
        write_file(std::string(algoritmi_folder) + name + ".in", content);
        return load_input();
    }
    std::string name = "t1";
};

TEST_F(LoadInput, ExpandsFiniteAndUnlimitedSupplyOfOneLength) {
    const read_result r = read(mixed_supply_task);
    ASSERT_EQ(r.status, read_status::ok) << r.problem;
    // 10 seconds become 10,000,000 ticks, one million per second.
    EXPECT_EQ(length_clocks, 10000000);
    EXPECT_EQ(cut_loss, 2);
    EXPECT_EQ(gd_cut, 50);
    expect_template(mixed_supply_template);
    EXPECT_EQ(e.fitness, FITNESS_PENDING);
#if WITH_LOCAL_SEARCH
    EXPECT_TRUE(e.ls_pending);
#endif
}

// 3000 seconds give 3,000,000,000 ticks, more than 2,147,483,647, so the product must be formed in
// 64 bits. Negative and zero values are accepted unchanged, and each header alone yields the empty
// template.
TEST_F(LoadInput, TurnsTheBudgetIntoTicksIn64Bits) {
    struct budget_case {
        const char* name;
        const char* header;
        long long clocks;
        int loss, threshold;
    };
    const budget_case cases[] = {
        {"beyond 32 bits", "3000 0 7\n---\n", 3000000000LL, 0, 7},
        {"negative", "-5 -1 -2\n---\n", -5000000, -1, -2},
        {"zero, no line end", "0 3 4", 0, 3, 4},
    };
    for (const budget_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.header).status, read_status::ok);
        EXPECT_EQ(length_clocks, c.clocks);
        EXPECT_EQ(cut_loss, c.loss);
        EXPECT_EQ(gd_cut, c.threshold);
        expect_template(nothing);
    }
}

// A line of any number of dashes ("-", "---", "-----") ends the stock section. A second dash line,
// or an item line that starts with "-", ends the items, so later lines are ignored. Blank lines
// and carriage returns change nothing.
TEST_F(LoadInput, FindsTheEndsOfTheSectionsInEveryShape) {
    struct shape_case {
        const char* name;
        std::string content;
        expanded result;
    };
    const shape_case cases[] = {
        {"no stock lines", "10 2 50\n---\n600 2\n", {{600, 600}, {}, 2, 0, -1, {}}},
        {"no separator: every line is a stock line",
         "10 2 50\n1000 2\n700 -1\n600 2\n",
         {{}, {}, 0, 0, -1, {{700, {0, 0}}}}},
        {"ends right after the separator", "10 2 50\n1000 2\n---\n", nothing},
        {"no final line feed", "10 2 50\n1000 2\n1000 -1\n700 3\n-----\n600 2\n800 3",
         mixed_supply_template},
        {"carriage returns", "10 2 50\r\n1000 2\r\n1000 -1\r\n700 3\r\n-----\r\n600 2\r\n800 3\r\n",
         mixed_supply_template},
        {"carriage returns and empty lines around every section",
         "10 2 50\r\n\r\n1000 2\r\n\r\n1000 -1\r\n700 3\r\n\r\n-----\r\n\r\n600 2\r\n\r\n800 3\r\n"
         "\r\n",
         mixed_supply_template},
        {"empty and blank lines around every section",
         "10 2 50\n\n  \n1000 2\n\t\n1000 -1\n700 3\n   \n-----\n\n600 2\n \n\n800 3\n",
         mixed_supply_template},
        {"several empty lines before the separator",
         "10 2 50\n1000 2\n1000 -1\n700 3\n\n\n\n-----\n600 2\n800 3\n", mixed_supply_template},
        {"trailing empty and blank lines", std::string(mixed_supply_task) + "\n  \n\n",
         mixed_supply_template},
        {"closing dash line", std::string(mixed_supply_task) + "-----\n700 5\n",
         mixed_supply_template},
        {"closing dash line after empty lines", std::string(mixed_supply_task) + "\n\n---\n700 5\n",
         mixed_supply_template},
        {"closing dash line after a blank line with carriage returns",
         "10 2 50\r\n1000 2\r\n1000 -1\r\n700 3\r\n-----\r\n600 2\r\n800 3\r\n  \r\n-\r\n700 5\r\n",
         mixed_supply_template},
        {"item line with a negative length", std::string(mixed_supply_task) + "-700 5\n900 1\n",
         mixed_supply_template},
        {"two separators", "10 2 50\n1000 2\n---\n---\n600 2\n", nothing},
        {"single-dash separator", "10 2 50\n700 1\n-\n600 1\n", {{600}, {700}, 1, 1, -1, {}}},
        {"stock lines in descending order",
         "10 2 50\n1000 2\n700 3\n1000 -1\n-----\n600 2\n800 3\n", mixed_supply_template},
        {"repeated lengths: the first finite line wins, one unlimited entry",
         "10 2 50\n1000 2\n1000 5\n900 -1\n900 -1\n---\n800 3\n",
         {{800, 800, 800}, {1000, 1000, 900, 900, 900}, 3, 5, 3, {{900, {0, 0}}}}},
        {"count 0 takes no stock from later lines",
         "10 2 50\n700 3\n1000 -1\n---\n600 0\n600 2\n",
         {{600, 600}, {700, 700, 1000, 1000}, 2, 4, 2, {{1000, {0, 0}}}}},
        {"item longer than every stock length",
         "10 2 50\n700 3\n1000 -1\n---\n1200 2\n600 1\n",
         {{1200, 1200, 600}, {700, 1000}, 3, 2, 1, {{1000, {0, 0}}}}},
        {"stock as long as the item qualifies",
         "10 2 50\n600 1\n---\n600 2\n",
         {{600, 600}, {600}, 2, 1, -1, {}}},
        {"each unlimited length gives every piece",
         "10 2 50\n1000 -1\n900 -1\n800 1\n---\n800 2\n",
         {{800, 800}, {800, 900, 900, 1000, 1000}, 2, 5, 4, {{900, {0, 0}}, {1000, {0, 0}}}}},
        {"finite counts of 0 and below give nothing",
         "10 2 50\n700 0\n800 -2\n---\n600 2\n",
         {{600, 600}, {}, 2, 0, -1, {}}},
    };
    // Without a separator, "600 2" is a stock line with no items to fit, so no pieces are made.
    // 700's unlimited line still gets a table entry while n_inf_stock stays -1.
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.name);
        const read_result r = read(c.content);
        EXPECT_EQ(r.status, read_status::ok) << r.problem;
        expect_template(c.result);
    }
}

TEST_F(LoadInput, RefusesMalformedFilesNamingTheLine) {
    struct refused_case {
        const char* name;
        const char* content;
        const char* line;  // how the problem must begin
    };
    const refused_case cases[] = {
        {"text in the header", "10 x 50\n---\n600 2\n", "line 1: "},
        {"header of two numbers only", "10 2", "line 1: "},
        {"empty file", "", "line 1: "},
        {"text for a stock length", "10 2 50\n1000 2\nabc 3\n---\n600 2\n", "line 3: "},
        {"text for a stock count", "10 2 50\n1000 lots\n---\n600 2\n", "line 2: "},
        {"text in an item line", "10 2 50\n1000 2\n---\n600 2\n700 x\n", "line 5: "},
        {"text in an item line with carriage returns", "10 2 50\r\n---\r\n\r\nabc 1\r\n",
         "line 4: "},
        {"negative item count", "10 2 50\n1000 2\n---\n600 2\n\n700 -2\n", "line 6: "},
        {"item count equal to the unlimited marker", "10 2 50\n1000 -1\n---\n600 -1\n", "line 4: "},
        // Refused before the second line's pieces are appended, so nothing large is built.
        {"more item pieces than a 32-bit counter holds", "10 2 50\n---\n5 1\n5 2147483647\n",
         "line 4: "},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const read_result r = read(c.content);
        EXPECT_EQ(r.status, read_status::malformed);
        // Only the prefix is compared, so the wording after the line number may change without
        // breaking the test.
        EXPECT_EQ(r.problem.substr(0, std::string(c.line).size()), c.line) << r.problem;
    }
}

// A line that lacks a number is the one named, not the line where the reading stopped (the end
// of the file, or a dash line whose "-" was read as a sign).
TEST_F(LoadInput, NamesTheLineThatLacksANumber) {
    struct short_case {
        const char* name;
        const char* content;
        const char* line;
    };
    const short_case cases[] = {
        {"header of two numbers and a line feed", "10 2\n", "line 1: "},
        {"empty lines only", "\n\n", "line 1: "},
        {"stock line of one number before the separator", "10 2 50\n1000\n---\n600 2\n",
         "line 2: "},
        {"item line of one number before a closing dash line", "10 2 50\n---\n600\n---\n",
         "line 3: "},
    };
    for (const short_case& c : cases) {
        SCOPED_TRACE(c.name);
        const read_result r = read(c.content);
        EXPECT_EQ(r.status, read_status::malformed);
        EXPECT_EQ(r.problem.substr(0, std::string(c.line).size()), c.line) << r.problem;
    }
}

// Nothing was read, so every counter keeps the zero it started with; n_inf_stock is 0 here, not
// the -1 of an empty successful read.
TEST_F(LoadInput, MissingFileChangesNothing) {
    task_name = "absent";
    const read_result r = load_input();
    EXPECT_EQ(r.status, read_status::cannot_open);
    EXPECT_EQ(length_clocks, 0);
    EXPECT_EQ(cut_loss, 0);
    EXPECT_EQ(gd_cut, 0);
    EXPECT_EQ(n_item, 0);
    EXPECT_EQ(n_stock, 0);
    EXPECT_EQ(n_inf_stock, 0);
    EXPECT_TRUE(e.items.empty());
    EXPECT_TRUE(e.stock.empty());
    EXPECT_TRUE(inf_stock.empty());
}

TEST_F(LoadInput, ReadsATaskNameOfAnyLength) {
    // The name has spaces and more than 220 characters, and the file path is built from it, so the
    // reader must not cut or split the name.
    name = "a task with spaces, " + std::string(220, 'n');
    const read_result r = read(mixed_supply_task);
    ASSERT_EQ(r.status, read_status::ok) << r.problem;
    expect_template(mixed_supply_template);
}

TEST_F(LoadInput, UsesTheUnlimitedMarkerOfTheConfiguration) {
    // The configuration is loaded before the task, so load_input expands with the marker 0 instead
    // of -1.
    write_file(std::string(algoritmi_folder) + al_name + ".conf", "inf_stock_input 0\n");
    ASSERT_EQ(load_config().status, read_status::ok);
    task_name = name.c_str();
    // Here "1000 0" is unlimited: both 800 pieces fit, which gives two pieces of 1000 and
    // n_inf_stock 2. "900 -1" is finite and gives nothing.
    write_file(std::string(algoritmi_folder) + name + ".in",
               "10 2 50\n1000 0\n900 -1\n---\n800 2\n");
    ASSERT_EQ(load_input().status, read_status::ok);
    // Count 0 is now unlimited supply, and -1 an ordinary finite count that gives nothing.
    expect_template({{800, 800}, {1000, 1000}, 2, 2, 2, {{1000, {0, 0}}}});
}

}  // namespace
