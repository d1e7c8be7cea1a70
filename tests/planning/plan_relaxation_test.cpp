// ZELORlp's plans from the relaxation: random tiny tasks against the simple rule's plan and the
// exhaustive optimum, two small tasks of several lengths at a pinned stock length, and the
// planning stopped part way through the rounding.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "planning/planning.h"
#include "tests/support/exhaustive.h"
#include "tests/support/lp_plans.h"

namespace {

TEST(RelaxationPlan, TinyTasksGetAValidCompletePlanOfLeastStockLengthWhereOneExists) {
    std::mt19937 rng(2020);
    int complete = 0, finite = 0;
    for (int round = 0; round < 500; ++round) {
        const lp_task task = random_tiny_task(rng, tiny_items::of_length_4_up);
        ASSERT_TRUE(relaxation_applies(task));
        const lp_plan simple = simple_rule(task);
        const lp_plan plan = relaxation_plan(task, plan_limits{}, simple);
        SCOPED_TRACE(format_lp_plan(plan) + " of task " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_FALSE(better_plan(task, simple, plan)) << format_lp_plan(simple);

        const std::optional<tiny_optimum> best = exhaustive_optimum(tiny_of(task));
        if (unlimited_holds_every_item(task)) {
            EXPECT_EQ(plan.unplaced, 0);
        }
        // On tasks this small the planning is complete wherever a complete plan exists, and
        // reaches the least stock length.
        if (!best) {
            EXPECT_GT(plan.unplaced, 0);
            continue;
        }
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_EQ(plan_stock_length(plan), best->stock_length);
        ++complete;
        finite += !task.finite.empty();
    }
    EXPECT_GT(complete, 200);  // the draws reach the cases checked
    EXPECT_GT(finite, 100);
}

// With costs every step minimises cost: on tiny tasks the plan reaches the least cost the oracle
// finds. A cost file that gives every length its own length changes nothing.
TEST(RelaxationPlan, TinyTasksWithCostsGetACompletePlanOfLeastCost) {
    std::mt19937 rng(3030);
    int complete = 0, cheaper = 0, finite = 0, free = 0;
    for (int round = 0; round < 200; ++round) {
        lp_task task = random_tiny_task(rng, tiny_items::of_length_4_up);
        lp_task own_lengths = task;
        for (const int len : task.unlimited) own_lengths.costs[len] = len;
        for (const auto& [len, n] : task.finite) own_lengths.costs[len] = len;
        const lp_plan without = relaxation_plan(task, plan_limits{}, simple_rule(task));
        EXPECT_EQ(format_lp_plan(relaxation_plan(own_lengths, plan_limits{}, simple_rule(task))),
                  format_lp_plan(without));
        // The oracle's least cost, weighed over every way of giving the groups lengths, is then
        // its least stock length, found the other way.
        const std::optional<tiny_optimum> at_lengths = exhaustive_optimum(tiny_of(own_lengths));
        if (at_lengths) {
            EXPECT_EQ(at_lengths->cost, at_lengths->stock_length);
        }

        add_random_costs(rng, task);
        const lp_plan simple = simple_rule(task);
        const lp_plan plan = relaxation_plan(task, plan_limits{}, simple);
        SCOPED_TRACE(format_lp_plan(plan) + " of task " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_FALSE(better_plan(task, simple, plan)) << format_lp_plan(simple);
        const std::optional<tiny_optimum> best = exhaustive_optimum(tiny_of(task));
        if (!best) {
            EXPECT_GT(plan.unplaced, 0);
            continue;
        }
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_EQ(plan_cost(task, plan), best->cost);
        ++complete;
        cheaper += best->cost < plan_cost(task, without);
        finite += !task.finite.empty();
        bool any_free = false;
        for (const auto& [len, cost] : task.costs) any_free = any_free || cost == 0;
        free += any_free;
    }
    // The draws reach the cases checked: finite supply, pieces of cost 0, and costs that change
    // the plan.
    EXPECT_GT(complete, 80);
    EXPECT_GT(finite, 50);
    EXPECT_GT(free, 20);
    EXPECT_GT(cheaper, 20);
}

// Two tasks of several lengths, small enough for the oracle: the planning reaches the least
// stock length the oracle finds (360 and 469; the simple rule's plans use 440 and 478), pinned so
// that a change that loses it is seen.
TEST(RelaxationPlan, ReachesThePinnedStockLengthOnSmallTasksOfSeveralLengths) {
    const struct {
        const char* name;
        lp_task task;
        long long pinned;
    } cases[] = {
        {"three unlimited lengths, cut loss 3",
         {1, 3, {{27, 2}, {38, 2}, {45, 3}, {60, 1}}, {}, {100, 130, 170}, 8, {}, {}},
         360},
        {"two finite lengths beside an unlimited one",
         {1,
          0,
          {{30, 2}, {35, 1}, {55, 2}, {70, 1}, {75, 1}, {80, 1}},
          {{78, 2}, {113, 1}},
          {200},
          8,
          {},
          {}},
         469},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const lp_plan plan = relaxation_plan(c.task, plan_limits{}, simple_rule(c.task));
        ASSERT_NO_FATAL_FAILURE(expect_valid(c.task, plan));
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_LE(plan_stock_length(plan), c.pinned) << format_lp_plan(plan);
        EXPECT_EQ(exhaustive_optimum(tiny_of(c.task))->stock_length, c.pinned);
        EXPECT_GT(plan_stock_length(simple_rule(c.task)), c.pinned);
    }
}

// A task of 60 item lengths on three unlimited lengths and a finite one, with a cut loss of 2: it
// takes several relaxations to round.
lp_task larger_task() {
    lp_task t;
    t.seconds = 1;
    t.cut_loss = 2;
    for (int k = 0; k < 60; ++k) {
        const int len = 101 + (k * 193) % 797;
        t.wanted[len] += 1 + k % 4;
        t.item_pieces += 1 + k % 4;
    }
    t.unlimited = {1500, 2000, 2600};
    t.finite = {{1700, 5}};
    return t;
}

// A stop test that asks to end at its calls+1-th call.
std::function<bool()> stop_after(int calls) {
    return [calls, n = 0]() mutable { return n++ >= calls; };
}

// The stop test is asked between pricing rounds and inside the solves; the whole rounding of
// this task asks it about 2500 times, so a stop at these calls comes after some copies are taken
// and before the last: what is left is cut by the simple rule.
TEST(RelaxationPlan, StoppedInTheRoundingStillGivesACompleteValidPlan) {
    const lp_task task = larger_task();
    const lp_plan simple = simple_rule(task);
    const pattern_task t = pattern_task_of(task);
    for (const int calls : {1200, 2400}) {
        SCOPED_TRACE("stopped at call " + std::to_string(calls + 1));
        round_limits rl;
        rl.stop = stop_after(calls);
        const rounding r = residual_rounding(t, rl);
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.cuts.empty());

        plan_limits limits;
        limits.stop = stop_after(calls);
        const lp_plan plan = relaxation_plan(task, limits, simple);
        ASSERT_NO_FATAL_FAILURE(expect_valid(task, plan));
        EXPECT_EQ(plan.unplaced, 0);
        EXPECT_FALSE(better_plan(task, simple, plan));
    }
}

}  // namespace
