// The exact step of ZELORlp: the enumeration of patterns by reduced cost against every pattern
// tried, tiny tasks against the exhaustive optimum with and without the step, the parts of a plan
// planned anew, a task of perfect triplets that the rounding alone misses by a piece, and the step
// stopped part way.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "planning/planning.h"
#include "tests/support/exhaustive.h"
#include "tests/support/lp_plans.h"

namespace {

// Every maximal pattern of value min_value or more, by trying every number of copies of every
// item.
std::set<std::vector<std::pair<int, long long>>> every_pattern(const pattern_items& items,
                                                               const std::vector<double>& values,
                                                               long long capacity,
                                                               double min_value) {
    std::set<std::vector<std::pair<int, long long>>> out;
    const size_t n = items.sizes.size();
    std::vector<long long> copies(n, 0);
    const std::function<void(size_t, long long)> place = [&](size_t i, long long room) {
        if (i == n) {
            double value = 0.0;
            std::vector<std::pair<int, long long>> p;
            for (size_t k = 0; k < n; ++k) {
                // An item below its count that still fits: the pattern is not maximal.
                if (copies[k] < items.counts[k] && items.sizes[k] <= room) return;
                value += static_cast<double>(copies[k]) * std::max(0.0, values[k]);
                if (copies[k] > 0) p.push_back({static_cast<int>(k), copies[k]});
            }
            if (!p.empty() && value >= min_value) out.insert(p);
            return;
        }
        for (copies[i] = 0; copies[i] <= items.counts[i] && copies[i] * items.sizes[i] <= room;
             ++copies[i])
            place(i + 1, room - copies[i] * items.sizes[i]);
        copies[i] = 0;
    };
    place(0, capacity);
    return out;
}

TEST(ExactStep, EnumerationFindsEveryMaximalPatternOfEnoughValue) {
    std::mt19937 rng(29);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pattern_items items;
        std::vector<double> values;
        const int n = pick(1, 6);
        for (int i = 0; i < n; ++i) {
            items.sizes.push_back(pick(3, 40));
            items.counts.push_back(pick(1, 3));
            // Now and then a value of 0 or below, which any pattern may take for free.
            values.push_back(pick(0, 5) == 0 ? -pick(0, 2) : pick(1, 50));
        }
        const long long capacity = pick(20, 90);
        const double min_value = pick(0, 120);
        std::vector<pattern> found;
        long long nodes = 0;
        ASSERT_TRUE(enumerate_patterns(items, values, capacity, 2, min_value, 100000, 1000000,
                                       nodes, found));
        std::set<std::vector<std::pair<int, long long>>> got;
        for (const pattern& p : found) {
            EXPECT_EQ(p.stock, 2);
            EXPECT_TRUE(got.insert(p.items).second) << "a pattern found twice";
        }
        EXPECT_EQ(got, every_pattern(items, values, capacity, min_value));
    }
}

// From the bound that the relaxation's duals prove, the step climbs to the optimum, whatever plan
// it has to beat; given the optimum itself, it finds nothing better. With costs, from the bound on
// cost to the least cost, in steps of the costs' common divisor.
void climb_to_the_exhaustive_optimum(unsigned seed, bool costs, int most_items) {
    std::mt19937 rng(seed);
    int climbed = 0, finite = 0;
    for (int round = 0; round < 150; ++round) {
        lp_task task = random_tiny_task(rng, tiny_items::of_length_4_up, 5, most_items);
        if (costs) add_random_costs(rng, task);
        const std::optional<tiny_optimum> best = exhaustive_optimum(tiny_of(task));
        if (!best) continue;
        SCOPED_TRACE("task " + std::to_string(round));
        const pattern_task t = pattern_task_of(task);
        const lp_solution sol =
            solve_relaxation(residual_of(t, t.demand, t.supply).model, {}, lp_limits{});
        const std::optional<long long> bound =
            proven_cost(t, sol.item_duals, default_knapsack_nodes);
        ASSERT_TRUE(bound);
        ASSERT_LE(*bound, best->cost);
        long long dearest = 0;
        for (const long long c : t.cost) dearest = std::max(dearest, c);
        exact_report report;
        const auto cuts = exact_plan(t, t.cost, sol.item_duals, *bound, best->cost + dearest + 1,
                                     exact_limits{}, &report);
        ASSERT_TRUE(cuts);
        const lp_plan plan = completed_plan(task, t, *cuts);
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_EQ(plan_cost(task, plan), best->cost) << format_lp_plan(plan);
        EXPECT_FALSE(exact_plan(t, t.cost, sol.item_duals, *bound, best->cost, exact_limits{}));
        climbed += report.targets > 1;
        finite += !task.finite.empty();
    }
    EXPECT_GT(climbed, 1);  // the draws reach targets above the bound
    EXPECT_GT(finite, 10);
}

TEST(ExactStep, ClimbsFromTheBoundToTheExhaustiveOptimum) {
    climb_to_the_exhaustive_optimum(29292, false, 9);
}

TEST(ExactStep, WithCostsClimbsFromTheBoundOnCostToTheLeastCost) {
    climb_to_the_exhaustive_optimum(292929292, true, 7);
}

// Where the patterns within the gap are too many, the step searches those within a smaller one:
// a plan it finds is valid and at the bound, and it never says that none reaches the bound.
TEST(ExactStep, OverItsPatternLimitSearchesASmallerGapAndShowsNothing) {
    std::mt19937 rng(2929292);
    int halved = 0;
    for (int round = 0; round < 150; ++round) {
        const lp_task task = random_tiny_task(rng, tiny_items::of_length_4_up, 5, 8);
        const std::optional<tiny_optimum> best = exhaustive_optimum(tiny_of(task));
        if (!best) continue;
        SCOPED_TRACE("task " + std::to_string(round));
        const pattern_task t = pattern_task_of(task);
        const std::vector<long long> cost(t.stock.begin(), t.stock.end());
        const lp_solution sol =
            solve_relaxation(residual_of(t, t.demand, t.supply).model, {}, lp_limits{});
        const std::optional<long long> bound =
            proven_cost(t, sol.item_duals, default_knapsack_nodes);
        ASSERT_TRUE(bound);
        exact_limits few;
        few.patterns = 8;
        exact_report report;
        // The bound is the one target below bound + 1.
        const auto cuts = exact_plan(t, cost, sol.item_duals, *bound, *bound + 1, few, &report);
        if (report.halvings == 0) continue;
        ++halved;
        EXPECT_FALSE(report.none_at_bound);
        if (!cuts) continue;
        const lp_plan plan = completed_plan(task, t, *cuts);
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_EQ(plan_stock_length(plan), best->stock_length);
        EXPECT_EQ(plan_stock_length(plan), *bound);
    }
    EXPECT_GT(halved, 3);  // the draws reach the search over a smaller gap
}

// The plan with the step and without it (its nodes 0), from the simple rule's plan.
lp_plan plan_with_step(const lp_task& task, bool step) {
    plan_limits limits;
    if (!step) limits.exact.nodes = 0;
    return relaxation_plan(task, limits, simple_rule(task));
}

// On tasks this small the steps before mostly reach the optimum already; the step must keep it.
TEST(ExactStep, TinyTasksReachTheExhaustiveOptimumAndNeverLoseToThePlanWithoutIt) {
    std::mt19937 rng(2929);
    int complete = 0, finite = 0;
    for (int round = 0; round < 100; ++round) {
        const lp_task task = random_tiny_task(rng, tiny_items::of_length_4_up, 6, 9);
        const lp_plan plan = plan_with_step(task, true);
        const lp_plan without = plan_with_step(task, false);
        SCOPED_TRACE(format_lp_plan(plan) + " of task " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_FALSE(better_plan(task, without, plan)) << format_lp_plan(without);
        const std::optional<tiny_optimum> best = exhaustive_optimum(tiny_of(task));
        if (!best) {
            EXPECT_GT(plan.unplaced, 0);
            continue;
        }
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_EQ(plan_stock_length(plan), best->stock_length);
        ++complete;
        finite += !task.finite.empty();
    }
    EXPECT_GT(complete, 30);  // the draws reach the cases checked
    EXPECT_GT(finite, 15);
}

// On a plan of a few pieces, one part holds every piece: the parts reach the optimum.
TEST(ExactStep, PartsOfASmallPlanPlannedAnewReachTheExhaustiveOptimum) {
    std::mt19937 rng(292929);
    int improved = 0, finite = 0;
    for (int round = 0; round < 60; ++round) {
        const lp_task task = random_tiny_task(rng, tiny_items::of_length_4_up, 4, 9);
        const lp_plan simple = simple_rule(task);
        if (simple.unplaced > 0) continue;
        SCOPED_TRACE(format_lp_plan(simple) + " of task " + std::to_string(round));
        const lp_plan plan = improve_parts(task, simple, 0, part_limits{});
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_EQ(plan_stock_length(plan), exhaustive_optimum(tiny_of(task))->stock_length)
            << format_lp_plan(plan);
        improved += better_plan(task, plan, simple);
        finite += !task.finite.empty();
    }
    EXPECT_GT(improved, 5);
    EXPECT_GT(finite, 10);
}

// Twenty triplets of items above a quarter and below half of 1000 that fill a piece of 1000
// exactly: every plan of 20 pieces is made of these perfect triplets or others as perfect.
lp_task perfect_triplets() {
    const int triplets[20][3] = {
        {388, 268, 344}, {323, 281, 396}, {474, 255, 271}, {282, 261, 457}, {302, 312, 386},
        {263, 274, 463}, {258, 287, 455}, {364, 363, 273}, {412, 304, 284}, {320, 339, 341},
        {256, 441, 303}, {315, 351, 334}, {354, 388, 258}, {321, 327, 352}, {360, 319, 321},
        {290, 364, 346}, {327, 315, 358}, {484, 256, 260}, {345, 356, 299}, {273, 354, 373}};
    lp_task t;
    t.seconds = 1;
    t.unlimited = {1000};
    for (const auto& triplet : triplets)
        for (const int item : triplet) {
            ++t.wanted[item];
            ++t.item_pieces;
        }
    return t;
}

TEST(ExactStep, ReachesTheBoundOfPerfectTripletsWhereTheRoundingAloneDoesNot) {
    const lp_task task = perfect_triplets();
    const lp_plan without = plan_with_step(task, false);
    const lp_plan plan = plan_with_step(task, true);
    ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
    EXPECT_EQ(plan.unplaced, 0);
    EXPECT_EQ(plan_stock_length(without), 21000);
    EXPECT_EQ(plan_stock_length(plan), 20000);
}

TEST(ExactStep, TwoRunsGiveTheSameBlock) {
    const lp_task task = perfect_triplets();
    EXPECT_EQ(format_lp_plan(plan_with_step(task, true)),
              format_lp_plan(plan_with_step(task, true)));
}

// A stop test that counts its calls, and asks to end from its calls+1-th call on.
std::function<bool()> counted_stop(long long calls, long long* count) {
    return [calls, count]() { return ++*count > calls; };
}

// The stop test is asked in the rounding, then in the exact step's enumeration and search: a stop
// inside the step leaves the plan the step started from.
TEST(ExactStep, StoppedPartWayKeepsThePlanAtHand) {
    const lp_task task = perfect_triplets();
    const lp_plan simple = simple_rule(task);
    long long before = 0, all = 0;
    plan_limits limits;
    limits.exact.nodes = 0;
    limits.stop = counted_stop(1LL << 40, &before);
    const lp_plan without = relaxation_plan(task, limits, simple);
    limits = plan_limits{};
    limits.stop = counted_stop(1LL << 40, &all);
    relaxation_plan(task, limits, simple);
    ASSERT_GT(all, before + 10);  // the step asks the stop test too
    for (const long long calls :
         {before + 1, (before + all) / 2, before + (all - before) * 3 / 4}) {
        SCOPED_TRACE("stopped at call " + std::to_string(calls + 1));
        long long count = 0;
        limits.stop = counted_stop(calls, &count);
        const lp_plan plan = relaxation_plan(task, limits, simple);
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_EQ(format_lp_plan(plan), format_lp_plan(without));
    }
}

}  // namespace
