// The sequential decoder on small tables of orders: used and skipped pieces, exact fits, and the
// end of the stock sequence; and the count of items the stock cannot take.
#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

#include "instance/instance.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

// Collects every piece the decoder reports, together with its returned count of placed items.
struct decoded {
    std::vector<piece> pieces;
    int placed;
};

// The callback always answers true, so decoding runs until the items or the stock run out.
decoded run_decoder(const std::vector<int>& stock, const std::vector<int>& items, int loss) {
    decoded d;
    d.placed = decode(stock, items, loss, [&](const piece& p) {
        d.pieces.push_back(p);
        return true;
    });
    return d;
}

TEST(Decoder, LaysTwoItemsThenOneAndLeavesTheRestUnused) {
    // Traced: piece 120 takes 50 + 2 + 60 = 112, and adding 2 + 30 would reach 144, so it closes;
    // piece 40 takes the 30. With no items left, pieces 100 and 70 are never reported.
    const decoded d = run_decoder({120, 40, 100, 70}, {50, 60, 30}, 2);
    ASSERT_EQ(d.pieces.size(), 2u);
    EXPECT_EQ(d.pieces[0].pos, 0);
    EXPECT_EQ(d.pieces[0].first, 0);
    EXPECT_EQ(d.pieces[0].end, 2);
    EXPECT_EQ(d.pieces[0].used, 112);
    EXPECT_EQ(d.pieces[1].pos, 1);
    EXPECT_EQ(d.pieces[1].used, 30);
    EXPECT_EQ(d.placed, 3);
}

// (pos, first, end, used) of one visited piece; a skipped piece has first == end and used 0.
using visit = std::tuple<int, int, int, long long>;

// Cut loss lies only between items on a piece (30 + 2 + 30 = 62), and a fit at equality is
// accepted. A piece too short for the next item is reported empty, and the next piece starts from
// that same item. A piece closes at the first item that does not fit rather than looking further
// for the 10.
TEST(Decoder, VisitsPiecesInOrder) {
    struct decoder_case {
        const char* name;
        std::vector<int> stock;
        std::vector<int> items;
        int loss;
        std::vector<visit> visits;
        int placed;
    };
    // clang-format off
    const std::vector<decoder_case> cases = {
        {"item exactly as long as the piece",
         {50, 80}, {50}, 3, {{0, 0, 1, 50}}, 1},
        {"two items and the cut loss exactly fill the piece",
         {100}, {40, 58}, 2, {{0, 0, 2, 100}}, 2},
        {"one unit short for the second item",
         {99, 60}, {40, 58}, 2, {{0, 0, 1, 40}, {1, 1, 2, 58}}, 2},
        {"no loss after the last item",
         {62}, {30, 30}, 2, {{0, 0, 2, 62}}, 2},
        {"piece too short for the next item is skipped though a later one fits",
         {30, 100}, {50, 20}, 0, {{0, 0, 0, 0}, {1, 0, 2, 70}}, 2},
        {"the run stops at the first item that does not fit",
         {100, 100}, {60, 50, 10}, 0, {{0, 0, 1, 60}, {1, 1, 3, 60}}, 3},
        {"stock runs out with items left",
         {100}, {60, 50, 5}, 0, {{0, 0, 1, 60}}, 1},
        {"item longer than every piece",
         {40, 30}, {50, 10}, 0, {{0, 0, 0, 0}, {1, 0, 0, 0}}, 0},
        {"no items",
         {100, 50}, {}, 2, {}, 0},
        {"no stock",
         {}, {5}, 0, {}, 0},
        {"cut loss that would wrap a 32-bit sum",
         {INT_MAX, INT_MAX}, {INT_MAX - 10, 5}, INT_MAX - 100,
         {{0, 0, 1, INT_MAX - 10}, {1, 1, 2, 5}}, 2},
        {"item lengths that would wrap a 32-bit sum",
         {INT_MAX, INT_MAX}, {1 << 30, 1 << 30, 1 << 30}, 0,
         {{0, 0, 1, 1 << 30}, {1, 1, 2, 1 << 30}}, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sums go beyond 32 bits: INT_MAX - 10 plus a loss of INT_MAX - 100 must count as too long
        // for the piece, not wrap to a small number.
        const decoded d = run_decoder(c.stock, c.items, c.loss);
        std::vector<visit> visits;
        for (const piece& p : d.pieces) visits.emplace_back(p.pos, p.first, p.end, p.used);
        EXPECT_EQ(visits, c.visits);
        EXPECT_EQ(d.placed, c.placed);
    }
}

// The callback halts decoding after the first piece: 120 holds 50 and 60, and the pieces of 40 and
// 100 are never visited.
TEST(Decoder, StopsWhenTheCallerSaysSo) {
    int calls = 0;
    const int placed =
        decode(std::vector<int>{120, 40, 100}, std::vector<int>{50, 60, 30}, 2, [&](const piece&) {
            ++calls;
            return false;
        });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(placed, 2);  // the items of the piece it stopped on count as placed
}

class UnplacedItems : public StateTest {};

TEST_F(UnplacedItems, CountsWhatTheStockCannotTake) {
    struct unplaced_case {
        const char* name;
        std::vector<int> stock;
        std::vector<int> items;
        int unplaced;
    };
    // The global cut loss of 11 pushes 60 + 30 past the piece of 100.
    const std::vector<unplaced_case> cases = {
        {"complete plan", {120, 40, 100, 70}, {50, 60, 30}, 0},
        {"last item left over", {120, 40, 100}, {50, 60, 30}, 1},
        {"skipped pieces only", {20, 40}, {50, 60, 30}, 3},
        {"no items", {}, {}, 0},
    };
    // unplaced_items reads this global rather than an argument, so it is set once before the loop.
    // In the first case the extra piece of 70 takes the 30; with only pieces of 20 and 40, none of
    // the three items fits.
    cut_loss = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unplaced_items(make_entity(c.stock, c.items)), c.unplaced);
    }
}

}  // namespace
