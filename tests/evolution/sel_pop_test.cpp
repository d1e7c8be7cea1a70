// Evaluation of the trailing run of pending entities and the sort that follows it, and the one
// ordering of entities: strictly lower fitness first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

TEST(CmpEntityFitness, IsStrictlyLessAndFalseForNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct cmp_case {
        const char* name;
        double a;
        double b;
        bool less;
    };
    const std::vector<cmp_case> cases = {
        {"lower first", 0.1, 0.2, true},
        {"higher second", 0.2, 0.1, false},
        {"equal values", 0.3, 0.3, false},
        {"zeros of both signs", -0.0, 0.0, false},
        {"any fitness before a pending one", 0.99, FITNESS_PENDING, true},
        {"not a number first", nan, 0.1, false},
        {"not a number second", 0.1, nan, false},
        {"not a number against pending", nan, FITNESS_PENDING, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entity a;
        entity b;
        a.fitness = c.a;
        b.fitness = c.b;
        EXPECT_EQ(cmp_entity_fitness(&a, &b), c.less);
    }
}

class SelPop : public StateTest {
  protected:
    void SetUp() override {
        StateTest::SetUp();
        n_item = 1;
        n_inf_stock = -1;
    }
};

constexpr double P = FITNESS_PENDING;

TEST_F(SelPop, EvaluatesTheTrailingPendingRunThenSorts) {
    // Four entities with one item each: a perfect plan and three of different waste.
    const std::vector<entity> plans = {make_entity({100}, {50}), make_entity({100}, {90}),
                                       make_entity({50}, {50}), make_entity({100}, {70})};
    std::vector<double> scores;
    for (entity en : plans) {
        fitness_1(en);
        scores.push_back(en.fitness);
    }
    struct sel_case {
        const char* name;
        std::vector<double> before;   // fitness per position on entry
        std::vector<bool> evaluated;  // the positions the walk must evaluate
    };
    // clang-format off
    const std::vector<sel_case> cases = {
        {"all pending, as in the first generation", {P, P, P, P}, {true, true, true, true}},
        {"last entity evaluated: nothing is", {P, P, P, 0.9}, {false, false, false, false}},
        {"pending in front of an evaluated one stays pending", {P, 0.7, P, P},
         {false, false, true, true}},
        {"evaluated parents, pending children", {0.01, 0.7, P, P}, {false, false, true, true}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pop.clear();
        std::vector<const entity*> at;  // the entity first placed at each position
        for (size_t p = 0; p < plans.size(); ++p) {
            pop.push_back(std::make_unique<entity>(plans[p]));
            pop.back()->fitness = c.before[p];
            at.push_back(pop.back().get());
        }

        sel_pop_1();

        std::vector<double> want;
        for (size_t p = 0; p < plans.size(); ++p) {
            SCOPED_TRACE(p);
            const double expected = c.evaluated[p] ? scores[p] : c.before[p];
            EXPECT_EQ(at[p]->fitness, expected);
            want.push_back(expected);
        }
        std::sort(want.begin(), want.end());
        std::vector<double> got;
        for (const auto& en : pop) got.push_back(en->fitness);
        EXPECT_EQ(got, want);  // ascending, pending entities last
    }
}

TEST_F(SelPop, CountsNaNAsEvaluated) {
    pop.push_back(std::make_unique<entity>(make_entity({100}, {50})));
    pop.push_back(std::make_unique<entity>(make_entity({100}, {50})));
    pop[1]->fitness = std::numeric_limits<double>::quiet_NaN();
    sel_pop_1();
    int pending = 0;
    int nans = 0;
    for (const auto& en : pop) {
        pending += en->fitness == FITNESS_PENDING;
        nans += std::isnan(en->fitness);
    }
    EXPECT_EQ(pending, 1);  // the walk stopped at the NaN
    EXPECT_EQ(nans, 1);     // and did not evaluate it again
}

TEST_F(SelPop, PassesOverAnEmptyPopulation) {
    sel_pop_1();
    EXPECT_TRUE(pop.empty());
}

}  // namespace
