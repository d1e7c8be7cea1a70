// The core of cutplan: result files read into blocks (and the lines it refuses), and the lower
// bounds on the pieces of one stock length, with the cut loss folded in.
#include "cutplan/plan/plan.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(ParseResult, ReadsBlocksOfPieceLines) {
    const std::string text =
        "##########\n120\t50+60+\n40\t30+\n"
        "##########\n"                            // a run with no items
        "##########\r\n-7\t0+2147483647+\r\n\n";  // carriage returns and an empty line
    std::vector<plan_block> blocks;
    file_error err;
    ASSERT_TRUE(parse_result_text(text, blocks, err)) << err.line << ": " << err.what;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].line, 1);
    ASSERT_EQ(blocks[0].pieces.size(), 2u);
    EXPECT_EQ(blocks[0].pieces[0].stock_length, 120);
    EXPECT_EQ(blocks[0].pieces[0].items, (std::vector<int>{50, 60}));
    EXPECT_EQ(blocks[0].pieces[1].line, 3);
    EXPECT_TRUE(blocks[1].pieces.empty());
    EXPECT_EQ(blocks[2].line, 5);
    EXPECT_EQ(blocks[2].pieces[0].stock_length, -7);
    EXPECT_EQ(blocks[2].pieces[0].items, (std::vector<int>{0, 2147483647}));
}

TEST(ParseResult, RefusesOnlyAFileWithoutBlocksOrWithTextBeforeTheFirst) {
    struct refused {
        const char* name;
        std::string text;
        int line;
    };
    const refused cases[] = {
        {"empty file", "", 0},
        {"no marker", "\n\n", 0},
        {"piece before the first marker", "120\t50+\n##########\n", 1},
        {"a cut line glued to the first marker", "120\t5##########\n40\t30+\n", 1},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<plan_block> blocks;
        file_error err;
        EXPECT_FALSE(parse_result_text(c.text, blocks, err));
        EXPECT_EQ(err.line, c.line) << err.what;
        EXPECT_FALSE(err.what.empty());
    }
}

// A block that holds a line which is not a piece line (from another program, or a write that an
// older writer left cut short, the next run's marker glued to it) is damaged; every other block
// reads as before, keeps its number, and the last one can be picked when it is whole. Each good
// block here is "##########", "120<TAB>50+60+", "40<TAB>30+".
TEST(ParseResult, ADamagedBlockSpoilsOnlyItself) {
    const std::string good = "##########\n120\t50+60+\n40\t30+\n";
    const std::string cut = "##########\n120\t50+6";  // a write that ended mid-line
    struct damaged_case {
        const char* name;
        std::string text;
        std::vector<int> marker_lines;   // per block
        std::vector<int> damaged_lines;  // per block, 0 when whole
        std::vector<size_t> pieces;      // per block
    };
    const damaged_case cases[] = {
        {"the first block cut short, the next marker glued to it",
         cut + good + good,
         {1, 2, 5},
         {2, 0, 0},
         {0, 2, 2}},
        {"a middle block cut short", good + cut + good, {1, 4, 5}, {0, 5, 0}, {2, 0, 2}},
        {"the last block cut short at the end of the file",
         good + good + cut,
         {1, 4, 7},
         {0, 0, 8},
         {2, 2, 0}},
        {"a marker cut short, glued to the next",
         good + "#####" + good,
         {1, 4, 4},
         {0, 4, 0},
         {2, 0, 2}},
        {"a marker cut short at the end of the file", good + "####", {1, 4}, {0, 4}, {2, 0}},
        {"a marker with more signs, then a line end",
         good + "###########\n" + good,
         {1, 4, 4, 5},
         {0, 4, 0, 0},
         {2, 0, 0, 2}},
        {"pieces before the bad line are kept",
         "##########\n120\t50+60+\nabc\t5+\n40\t30+\n" + good,
         {1, 5},
         {3, 0},
         {1, 2}},
        {"last item without its plus", "##########\n120\t50+60\n" + good, {1, 3}, {2, 0}, {0, 2}},
        {"space instead of the tab", "##########\n120 50+\n" + good, {1, 3}, {2, 0}, {0, 2}},
        {"no items", "##########\n120\t\n" + good, {1, 3}, {2, 0}, {0, 2}},
        {"length beyond 32 bits", "##########\n2147483648\t5+\n" + good, {1, 3}, {2, 0}, {0, 2}},
        {"item beyond 32 bits", "##########\n12\t-2147483649+\n" + good, {1, 3}, {2, 0}, {0, 2}},
        {"a NUL byte", std::string("##########\n12\t5+\0\n", 18) + good, {1, 3}, {2, 0}, {0, 2}},
        {"carriage returns around a glued marker",
         "##########\r\n120\t5##########\r\n40\t30+\r\n",
         {1, 2},
         {2, 0},
         {0, 1}},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<plan_block> blocks;
        file_error err;
        ASSERT_TRUE(parse_result_text(c.text, blocks, err)) << err.line << ": " << err.what;
        ASSERT_EQ(blocks.size(), c.marker_lines.size());
        EXPECT_EQ(count_result_blocks(c.text), static_cast<int>(blocks.size()));
        size_t good_ones = 0;
        for (size_t k = 0; k < blocks.size(); ++k) {
            SCOPED_TRACE("block " + std::to_string(k + 1));
            EXPECT_EQ(blocks[k].line, c.marker_lines[k]);
            EXPECT_EQ(blocks[k].damaged_line, c.damaged_lines[k]);
            EXPECT_EQ(blocks[k].damaged(), !blocks[k].damage.empty());
            EXPECT_EQ(blocks[k].pieces.size(), c.pieces[k]);
            good_ones += !blocks[k].damaged();
            if (!blocks[k].damaged() && c.pieces[k] == 2) {
                EXPECT_EQ(blocks[k].pieces[0].items, (std::vector<int>{50, 60}));
                EXPECT_EQ(blocks[k].pieces[1].stock_length, 40);
            }
        }
        EXPECT_EQ(good_blocks(blocks), good_ones);

        // The last block, as report, summary and solve ask for it.
        size_t index = 99;
        const bool picked = pick_block(blocks, 0, index, err);
        EXPECT_EQ(picked, c.damaged_lines.back() == 0);
        if (picked) {
            EXPECT_EQ(index, blocks.size() - 1);
        } else {
            EXPECT_EQ(err.line, c.damaged_lines.back());
            const std::string of = std::to_string(blocks.size());
            EXPECT_EQ(err.what.find("block " + of + " of " + of + " is damaged: "), 0u) << err.what;
            EXPECT_NE(err.what.find("; the file holds " + std::to_string(good_ones) + " good"),
                      std::string::npos)
                << err.what;
        }
    }
}

TEST(PickBlock, NamesABlockPastTheEnd) {
    std::vector<plan_block> blocks(3);
    size_t index = 0;
    file_error err;
    EXPECT_TRUE(pick_block(blocks, 2, index, err));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(pick_block(blocks, 4, index, err));
    EXPECT_EQ(err.line, 0);
    EXPECT_EQ(err.what, "has 3 blocks, no block 4");
}

TEST(LowerBound, FoldsTheCutLossIntoItemsAndPiece) {
    struct bound_case {
        const char* name;
        std::map<int, long long> wanted;
        int stock, cut_loss;
        std::optional<long long> continuous, classical;
    };
    const bound_case cases[] = {
        {"three items above half a piece", {{6, 3}}, 10, 0, 2, 3},
        {"the same with a cut loss of 1 on a piece of 9", {{5, 3}}, 9, 1, 2, 3},
        {"items that fill pieces exactly", {{5, 4}}, 10, 0, 2, 2},
        {"cut loss makes two items no longer fit", {{5, 4}}, 10, 1, 3, 4},
        {"small items fill the room beside large ones", {{7, 2}, {3, 2}, {2, 3}}, 10, 0, 3, 3},
        {"no items", {}, 10, 0, 0, 0},
        {"items of length 0", {{0, 5}}, 10, 0, 1, 1},
        {"an item longer than the piece", {{11, 1}, {2, 3}}, 10, 0, std::nullopt, std::nullopt},
        {"no positive capacity", {{0, 1}}, 0, 0, std::nullopt, std::nullopt},
        {"counts beyond 32 bits",
         {{2000000000, 2000000000}},
         2147483647,
         0,
         1862645151,
         2000000000},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(continuous_lower_bound(c.wanted, c.stock, c.cut_loss), c.continuous);
        EXPECT_EQ(classical_lower_bound(c.wanted, c.stock, c.cut_loss), c.classical);
    }
}

TEST(LengthWords, StepsBackInTheOrdersUnitAndPrecision) {
    const auto units = [](length_unit u, long long den, bool comma, bool fractions) {
        order_units o;
        o.unit = u;
        o.step_den = den;
        o.decimal_comma = comma;
        o.fractions = fractions;
        return o;
    };
    using u = length_unit;
    const struct {
        long long steps;
        order_units units;
        const char* text;
    } cases[] = {
        {2431, units(u::mm, 2, false, false), "1215.5"},
        {12000, units(u::mm, 2, false, false), "6000"},
        {2431, units(u::mm, 2, true, false), "1215,5"},
        {5, units(u::m, 1000, false, false), "0.005"},
        {380, units(u::in, 8, false, true), "47 1/2"},
        {3, units(u::in, 8, false, true), "3/8"},
        {-3, units(u::in, 8, false, true), "-3/8"},
        {1152, units(u::in, 8, false, true), "144"},
        {378, units(u::in, 8, false, false), "47.25"},
        {LLONG_MIN, units(u::mm, 1000000000, false, false), "-9223372036.854775808"},
        {129000, order_units{}, "129000"},
        {3, units(u::mm, 1, false, false), "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(length_words(c.steps, c.units), c.text) << c.text;
    // A unit side file may give a step of several units.
    order_units coarse;
    coarse.step_num = 65;
    EXPECT_EQ(length_words(3, coarse), "195");
}

// The rule that gives a plan's pieces their labels: the pieces of stock in the order written,
// each one's items in cutting order, the rows of a length in table order.
TEST(LabelItems, RowsInTableOrderAlongThePlanAndWhatIsLeft) {
    const item_labels labels{{10, {{"A", 2}, {"B", 3}}}, {7, {{"Old", -1}, {"Older", -1}}}};
    const std::vector<std::vector<int>> pieces{{10, 5, 10}, {10, 7}, {10, 10, 10}};
    const std::vector<std::vector<int>> rows = label_items(pieces, labels);
    EXPECT_EQ(rows, (std::vector<std::vector<int>>{{0, -1, 0}, {1, 0}, {1, 1, -1}}));
    EXPECT_EQ(label_name(labels, 7, 0), "Old / Older");  // an older file: every label, no counts
    EXPECT_EQ(label_name(labels, 10, 1), "B");
    EXPECT_EQ(label_name(labels, 10, -1), "");
    // Of 6 pieces of 10 wanted, 4 cut: B's last piece and one beyond every count are left.
    EXPECT_EQ(rows_left(labels, 10, 6, 4),
              (std::vector<std::pair<int, long long>>{{1, 1}, {-1, 1}}));
    EXPECT_EQ(rows_left(labels, 10, 5, 1),
              (std::vector<std::pair<int, long long>>{{0, 1}, {1, 3}}));
    EXPECT_EQ(rows_left(labels, 5, 3, 1), (std::vector<std::pair<int, long long>>{{-1, 2}}));
    EXPECT_TRUE(rows_left(labels, 10, 5, 5).empty());
}

}  // namespace
