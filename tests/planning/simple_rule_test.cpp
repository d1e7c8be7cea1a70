// ZELORlp's planning without the relaxation: the simple rule's plans, checked case by case and
// against the exhaustive optimum of random tiny tasks, the choice between two plans, the task
// as read from its file, and the written block.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "planning/planning.h"
#include "tests/support/exhaustive.h"
#include "tests/support/lp_plans.h"
#include "tests/support/support.h"

namespace {

// Builds an expected plan from pieces, each a stock length and the items cut from it, and the
// count of items left uncut, which defaults to 0 for a complete plan.
lp_plan plan_of(std::vector<lp_piece> pieces, long long unplaced = 0) {
    lp_plan p;
    p.pieces = std::move(pieces);
    p.unplaced = unplaced;
    return p;
}

// Compares plans exactly, so order matters: the pieces must come in the order they were opened and
// each piece's items in the order they were placed, longest first in the cases here.
bool same_plan(const lp_plan& a, const lp_plan& b) {
    if (a.unplaced != b.unplaced || a.pieces.size() != b.pieces.size()) return false;
    for (size_t k = 0; k < a.pieces.size(); ++k)
        if (a.pieces[k].stock_length != b.pieces[k].stock_length ||
            a.pieces[k].items != b.pieces[k].items)
            return false;
    return true;
}

// In the first case first fit puts 70, 50 and 30 into the longest length, 150, which is then full;
// 40 opens a second 150 that is cut down to 60. In the second, each item takes 30 plus the cut
// loss 2, or 32, against a room of the length plus 2: three items (96) fit 94 but not 93 (room
// 95), and the last two (64) are cut down to 93.
TEST(SimpleRule, OpensTheLongestLengthLeftAndCutsEachPieceDown) {
    // The tasks list, in order, seconds, cut loss, the wanted items (length to count), the finite
    // stock (length to pieces), the unlimited lengths, the count of item pieces, and, in the last
    // case only, the costs by length.
    const struct {
        const char* name;
        lp_task task;
        lp_plan plan;
    } cases[] = {
        {"first fit fills the first piece, the second is cut down to the shortest length",
         {0, 0, {{30, 1}, {40, 1}, {50, 1}, {70, 1}}, {}, {60, 100, 150}, 4, {}, {}},
         plan_of({{150, {70, 50, 30}}, {60, {40}}})},
        {"the cut loss between items decides the fit and the length",
         {0, 2, {{30, 5}}, {}, {93, 94}, 5, {}, {}},
         plan_of({{94, {30, 30, 30}}, {93, {30, 30}}})},
        {"the longest length runs out, the next is opened; the first piece gives its length back",
         {0, 0, {{90, 3}}, {{150, 1}}, {100}, 3, {}, {}},
         plan_of({{100, {90}}, {100, {90}}, {100, {90}}})},
        {"the shorter length runs out while pieces are cut down",
         {0, 0, {{90, 2}}, {{100, 1}}, {150}, 2, {}, {}},
         plan_of({{100, {90}}, {150, {90}}})},
        {"an item no length holds and an item the stock runs out for are left uncut, a short "
         "one still cut",
         {0, 0, {{40, 1}, {150, 2}, {250, 1}}, {{200, 1}}, {}, 4, {}, {}},
         plan_of({{200, {150, 40}}}, 2)},
        {"no stock", {0, 0, {{5, 3}}, {}, {}, 3, {}, {}}, plan_of({}, 3)},
        {"no items", {0, 0, {}, {}, {100}, 0, {}, {}}, plan_of({})},
        {"a negative cut loss lets two items of 52 share a piece of 100",
         {0, -5, {{52, 2}}, {}, {100}, 2, {}, {}},
         plan_of({{100, {52, 52}}})},
        {"lengths of 0", {0, 0, {{0, 2}}, {}, {0}, 2, {}, {}}, plan_of({{0, {0, 0}}})},
        {"with costs each piece is cut down to the cheapest length that holds it, of equal costs "
         "the shortest",
         {0,
          0,
          {{80, 1}, {90, 1}},
          {{80, 1}},
          {60, 100, 120, 150},
          2,
          {},
          {{80, 50}, {100, 30}, {120, 20}, {150, 20}}},
         plan_of({{120, {90}}, {120, {80}}})},
    };
    // simple_rule is called a second time only to print its plan on failure, so the message shows
    // the right plan only if the same task always gives the same plan.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_plan(simple_rule(c.task), c.plan)) << format_lp_plan(simple_rule(c.task));
    }
}

// The fixed seed makes the 600 draws the same on every run; some of them include items of length
// 0.
TEST(SimpleRule, ValidAndCompleteWhereAnUnlimitedLengthHoldsEveryItem) {
    std::mt19937 rng(20);
    int complete = 0, one_length = 0;
    for (int round = 0; round < 600; ++round) {
        const lp_task task = random_tiny_task(rng, tiny_items::some_of_length_0);
        const lp_plan plan = simple_rule(task);
        SCOPED_TRACE(format_lp_plan(plan) + " of task " + std::to_string(round));
        // A fatal failure inside expect_valid ends the whole test, since later checks would make
        // no sense on an invalid plan.
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));

        const std::optional<tiny_optimum> best = exhaustive_optimum(tiny_of(task));
        // Where one unlimited length holds every item, a complete plan always exists, so the rule
        // must place all items and the oracle must find a plan.
        if (unlimited_holds_every_item(task)) {
            EXPECT_EQ(plan.unplaced, 0);
            EXPECT_TRUE(best.has_value());
        }
        // The checks against the optimum below apply only to complete plans.
        if (plan.unplaced > 0) continue;
        ++complete;
        ASSERT_TRUE(best.has_value()) << "a complete plan where the oracle finds none";
        // The optimum's stock length is a floor: a simple plan below it would mean either the plan
        // or the oracle is wrong.
        EXPECT_GE(plan_stock_length(plan), best->stock_length);
        // On one unlimited length with sizes that only add up, first fit decreasing uses at
        // most 11/9 of the fewest pieces plus 6/9.
        if (task.unlimited.size() == 1 && task.finite.empty() && task.cut_loss >= 0) {
            ++one_length;
            // The bound is multiplied through by 9 to stay in integers: with an optimum of 3
            // pieces, 9p ≤ 39 allows at most 4 pieces.
            EXPECT_LE(9 * static_cast<long long>(plan.pieces.size()), 11 * best->fewest_pieces + 6);
        }
    }
    // These counts make sure the random draws actually reach the branches being checked.
    EXPECT_GT(complete, 300);  // the draws reach the cases checked
    EXPECT_GT(one_length, 30);
}

// A plan that cuts nothing is never better than one that places some items, even though it uses no
// stock and costs nothing. The cost cases need a length with no listed cost to count as dearer
// than 60: in long_cheap, one_long at 60 must beat one_exact, whose length 100 has no listed cost.
TEST(BetterPlan, FewerUncutThenLessCostThenLessStockLengthThenFewerPieces) {
    const lp_plan two_short = plan_of({{50, {40}}, {50, {40}}});
    const lp_plan one_long = plan_of({{120, {40, 40}}});
    const lp_plan one_exact = plan_of({{100, {40, 40}}});
    const lp_plan nothing = plan_of({}, 2);
    const lp_plan half = plan_of({{50, {40}}}, 1);
    // lengths has no costs, so its cases fall through to stock length and then to the number of
    // pieces.
    lp_task lengths, long_cheap, long_as_dear;
    long_cheap.costs = {{120, 60}};
    long_as_dear.costs = {{120, 100}, {50, 0}};
    const struct {
        const char* name;
        const lp_task& task;
        const lp_plan& a;
        const lp_plan& b;
        bool better;
    } cases[] = {
        {"complete against a plan that cuts nothing", lengths, one_long, nothing, true},
        {"cutting nothing uses no stock but is not better", lengths, nothing, half, false},
        {"cutting nothing costs nothing but is not better", long_as_dear, nothing, half, false},
        {"less stock length", lengths, one_exact, one_long, true},
        {"more stock length", lengths, one_long, one_exact, false},
        {"equal length, fewer pieces", lengths, one_exact, two_short, true},
        {"equal length, more pieces", lengths, two_short, one_exact, false},
        {"equal in all", lengths, one_exact, one_exact, false},
        {"less cost in more stock length", long_cheap, one_long, one_exact, true},
        {"more cost in less stock length", long_cheap, one_exact, one_long, false},
        {"equal cost, less stock length", long_as_dear, one_exact, one_long, true},
        {"less cost in more pieces", long_as_dear, two_short, one_exact, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(better_plan(c.task, c.a, c.b), c.better);
    }
}

// The output is a line of ten # marks, then one line per piece: the stock length, a tab, and each
// item followed by +. The uncut count is not written, and the extremes of int are written in full.
TEST(FormatLpPlan, WritesTheMarkerAndAPieceLinePerPiece) {
    EXPECT_EQ(format_lp_plan(plan_of({}, 3)), "##########\n");
    EXPECT_EQ(format_lp_plan(plan_of({{INT_MAX, {INT_MIN, 0}}, {-7, {-8}}})),
              "##########\n2147483647\t-2147483648+0+\n-7\t-8+\n");
}

// write_file puts the task in the fixture's folder, where read_lp_task opens it by that relative
// name.
class LpTask : public FolderTest {};

TEST_F(LpTask, OffersThePiecesTheExpansionMakesAvailable) {
    write_file("t.in",
               "5 3 100\n"
               "100 9\n"  // finite; the items let in only 4 pieces
               "80 2\n"   // finite, and unlimited below: unlimited
               "60 4\n"   // no item wanted fits it: none available
               "80 -1\n"
               "-----\n"
               "70 2\n"
               "90 1\n"
               "70 1\n"
               "20 0\n");
    // Items of the same length merge (70 from two lines gives 3), and a count of 0 drops the item,
    // leaving 4 item pieces. The 80 named both finite and unlimited ends up unlimited only. 60
    // holds neither 70 nor 90, so it is offered nowhere.
    lp_task t;
    ASSERT_EQ(read_lp_task("t.in", -1, 1000, t).status, read_status::ok);
    EXPECT_EQ(t.seconds, 5);
    EXPECT_EQ(t.cut_loss, 3);
    EXPECT_EQ(t.wanted, (std::map<int, long long>{{70, 3}, {90, 1}}));
    EXPECT_EQ(t.item_pieces, 4);
    EXPECT_EQ(t.finite, (std::map<int, long long>{{100, 4}}));
    EXPECT_EQ(t.unlimited, (std::set<int>{80}));
}

TEST_F(LpTask, RefusesABadFileNamingTheEarlierFaultAndItsOwnLimit) {
    const struct {
        const char* name;
        const char* text;
        long long max_pieces;
        read_status status;
        std::string problem;
    } cases[] = {
        {"beyond the limit on line 5", "0 0 0\n100 -1\n-----\n50 2\n50 2\n", 5,
         read_status::malformed,
         "line 5: the task has more than 5 item and stock pieces, more than ZELORlp plans on "
         "this machine"},
        {"the limit passed before a refused line", "0 0 0\n100 -1\n-----\n50 3\n50 x\n", 5,
         read_status::malformed,
         "line 4: the task has more than 5 item and stock pieces, more than ZELORlp plans on "
         "this machine"},
        {"a refused line within the limit", "0 0 0\n100 -1\n-----\n50 2\n50 x\n", 5,
         read_status::malformed, "line 5: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("t.in", c.text);
        lp_task t;
        const read_result r = read_lp_task("t.in", -1, c.max_pieces, t);
        EXPECT_EQ(r.status, c.status);
        // Position 0 means the problem text starts with the expected words. For a refused line
        // only the line prefix is fixed.
        EXPECT_EQ(r.problem.find(c.problem), 0u) << r.problem;
    }
    lp_task t;
    // An absent file gives cannot_open, a status apart from malformed.
    EXPECT_EQ(read_lp_task("missing.in", -1, 5, t).status, read_status::cannot_open);
}

}  // namespace
