// The predicates that steer the generation loop: when the processor-time budget is spent, when
// the best plan ends the search, and in which generations the local search runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "run/run.h"
#include "solution/solution.h"

namespace {

// Spent means elapsed ticks strictly exceed the budget. Start 500, now 1000500 and budget 1000000
// give exactly 1000000, so not spent, while one tick later is. Zero elapsed already exceeds a
// negative budget.
TEST(BudgetSpent, OnlyStrictlyPastTheBudget) {
    struct budget_case {
        const char* name;
        long long start, now, budget;
        bool spent;
    };
    // The 3000000000 cases pass values above 32 bits, so the elapsed ticks must be compared in
    // 64-bit arithmetic.
    const budget_case cases[] = {
        {"nothing spent", 500, 500, 1000000, false},
        {"just below", 500, 1000499, 1000000, false},
        {"exactly the budget", 500, 1000500, 1000000, false},
        {"one tick past", 500, 1000501, 1000000, true},
        {"budget 0 and no tick", 7, 7, 0, false},
        {"budget 0 and one tick", 7, 8, 0, true},
        {"negative budget", 7, 7, -5000000, true},
        {"budget beyond 32 bits", 0, 3000000000LL, 3000000000LL, false},
        {"past a budget beyond 32 bits", 0, 3000000001LL, 3000000000LL, true},
    };
    for (const budget_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(budget_spent(c.start, c.now, c.budget), c.spent);
    }
}

// Perfect means not above zero. NaN and negative zero both fail a greater-than test against zero
// and so count as perfect; the smallest denormal and infinity do not.
TEST(BestIsPerfect, WhenNotAboveZero) {
    struct fitness_case {
        const char* name;
        double fitness;
        bool perfect;
    };
    const fitness_case cases[] = {
        {"zero", 0.0, true},
        {"negative zero", -0.0, true},
        {"negative", -0.25, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true},
        {"smallest positive", std::numeric_limits<double>::denorm_min(), false},
        {"ordinary positive", 0.37, false},
        {"pending", FITNESS_PENDING, false},
        {"infinite", std::numeric_limits<double>::infinity(), false},
    };
    for (const fitness_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(best_is_perfect(c.fitness), c.perfect);
    }
}

// A generation is due when it is a multiple of f_ls taken as unsigned, and period 0 is never due.
// For -1 the period is 4294967295, so generations 0 and 4294967295 are due. For -2 it is
// 4294967294, which does not divide 2147483647.
TEST(LsDue, EveryPeriodFromGenerationZero) {
    struct period_case {
        const char* name;
        int f_ls;
        unsigned generation;
        bool due;
    };
    // Generation 0 is due for every nonzero period, since 0 is a multiple of any.
    const period_case cases[] = {
        {"period 1, generation 0", 1, 0, true},
        {"period 1, generation 1", 1, 1, true},
        {"period 1, generation 7", 1, 7, true},
        {"period 3, generation 0", 3, 0, true},
        {"period 3, generation 1", 3, 1, false},
        {"period 3, generation 2", 3, 2, false},
        {"period 3, generation 3", 3, 3, true},
        {"period 3, generation 4", 3, 4, false},
        {"period 3, generation 6", 3, 6, true},
        {"never, generation 0", 0, 0, false},
        {"never, generation 3", 0, 3, false},
        // A negative period is the unsigned number with the same bits: -1 is 4294967295.
        {"period -1, generation 0", -1, 0, true},
        {"period -1, generation 1", -1, 1, false},
        {"period -1, generation 4294967294", -1, 4294967294u, false},
        {"period -1, generation 4294967295", -1, 4294967295u, true},
        {"period -2, generation 2147483647", -2, 2147483647u, false},
        {"period -2, generation 4294967294", -2, 4294967294u, true},
    };
    for (const period_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ls_due(c.generation, c.f_ls), c.due);
    }
}

}  // namespace
