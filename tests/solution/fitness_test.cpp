// The fitness of decoded plans, bit for bit: bad leftovers, the waste sum, excess pieces from
// unlimited supply, plans the stock cannot complete, and the usage counters left at rest.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "instance/instance.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

// Fixture over StateTest whose set_task writes the globals that fitness_1 reads before each
// evaluation.
class Fitness : public StateTest {
  protected:
    // Sets the task values that fitness_1 reads; unlimited maps length -> finite pieces of it.
    void set_task(int loss, int gd, int n_inf, const std::map<int, int>& unlimited, size_t items) {
        cut_loss = loss;
        gd_cut = gd;
        n_inf_stock = n_inf;
        inf_stock.clear();
        // Each unlimited length starts with its usage counter at 0, and the tests check that
        // fitness_1 leaves it at 0 again.
        for (const auto& [len, finite] : unlimited) inf_stock[len] = {finite, 0};
        n_item = static_cast<int>(items);
    }
};

// A used piece's stock length and what is left of it after its items and cut losses; each one
// gives the waste term sqrt(leftover / length).
struct used_piece {
    int length;
    long long leftover;
};

// What the plan should decode to; the score is formed from it in the order fitness_1 promises.
struct plan_facts {
    // used counts pieces that took at least one item; bad counts those whose leftover is above
    // gd_cut.
    int used;
    int bad;
    std::vector<used_piece> waste;  // pieces adding a waste term, in decoding order
    // Pieces cut from unlimited lengths beyond the finite count of each length, summed over the
    // lengths.
    int excess;
    // Items that no piece took; one such item makes the plan incomplete and decides the score
    // alone.
    int unplaced;
};

// For "two used pieces, two unused": bad 2/2 = 1, then waste sqrt(8/120) + sqrt(10/40) ≈ 0.258 +
// 0.5, then excess 0, all divided by 2 + 2, giving about 0.4395. The terms are added in this order
// so the doubles match bit for bit.
double expected_fitness(const plan_facts& f, int n_items, int n_inf) {
    if (f.unplaced > 0) return 1.0 + static_cast<double>(f.unplaced) / n_items;
    // With no items no piece is used, and returning early keeps bad / used from becoming 0 / 0.
    if (n_items == 0) return 0.0;
    double t = static_cast<double>(f.bad) / static_cast<double>(f.used);
    double sum = 0.0;
    for (const used_piece& p : f.waste) {
        sum += std::sqrt(static_cast<double>(p.leftover) / static_cast<double>(p.length));
    }
    t = t + sum;
    // Cases without unlimited supply pass n_inf = -1 with excess 0, so this term is -0.0 and
    // leaves t unchanged.
    t = t + static_cast<double>(f.excess) / static_cast<double>(n_inf);
    return t / static_cast<double>(f.used + 2);
}

TEST_F(Fitness, ScoresPlans) {
    struct fitness_case {
        const char* name;
        int loss;
        int gd;
        int n_inf;
        std::map<int, int> unlimited;
        std::vector<int> stock;
        std::vector<int> items;
        plan_facts facts;
        bool perfect;
    };
    // clang-format off
    const std::vector<fitness_case> cases = {
        {"one item exactly fills a finite piece",
         0, 0, -1, {}, {50}, {50},
         {1, 0, {{50, 0}}, 0, 0}, true},
        {"leftover equal to gd_cut is not bad",
         0, 10, -1, {}, {60}, {50},
         {1, 0, {{60, 10}}, 0, 0}, false},
        {"leftover one above gd_cut is bad",
         0, 9, -1, {}, {60}, {50},
         {1, 1, {{60, 10}}, 0, 0}, false},
        {"two used pieces, two unused",
         2, 5, -1, {}, {120, 40, 100, 70}, {50, 60, 30},
         {2, 2, {{120, 8}, {40, 10}}, 0, 0}, false},
        {"skipped and unused pieces add nothing",
         1, 6, -1, {}, {100, 30, 90, 70}, {45, 40, 50, 33},
         {2, 1, {{100, 14}, {90, 6}}, 0, 0}, false},
        {"stock from unlimited supply only is never perfect",
         0, 0, 2, {{100, 0}}, {100, 100}, {100, 100},
         {2, 0, {{100, 0}, {100, 0}}, 2, 0}, false},
        {"finite pieces of an unlimited length are not excess",
         0, 0, 2, {{100, 1}}, {100, 100, 100}, {100},
         {1, 0, {{100, 0}}, 0, 0}, true},
        {"pieces beyond the finite ones of an unlimited length are excess",
         0, 0, 2, {{100, 1}}, {100, 100, 100}, {100, 100},
         {2, 0, {{100, 0}, {100, 0}}, 1, 0}, false},
        {"only lengths with unlimited supply are counted",
         0, 0, 4, {{50, 0}, {100, 1}, {150, 0}},
         {30, 70, 100, 100, 150, 50, 200, 150}, {30, 70, 100, 100, 150, 50, 200},
         {7, 0, {{30, 0}, {70, 0}, {100, 0}, {100, 0}, {150, 0}, {50, 0}, {200, 0}}, 3, 0},
         false},
        {"a used piece of length 0 adds no waste term",
         0, 0, -1, {}, {0, 12}, {0, 10},
         {2, 1, {{12, 2}}, 0, 0}, false},
        {"no items",
         0, 0, -1, {}, {100}, {},
         {0, 0, {}, 0, 0}, true},
        {"stock runs out before the last item",
         0, 0, -1, {}, {10}, {5, 5, 5},
         {1, 0, {}, 0, 1}, false},
        {"no piece takes any item",
         0, 0, 1, {{4, 0}}, {4}, {5, 5},
         {0, 0, {}, 0, 2}, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_task(c.loss, c.gd, c.n_inf, c.unlimited, c.items.size());
        entity en = make_entity(c.stock, c.items);
        fitness_1(en);
        const double want = expected_fitness(c.facts, static_cast<int>(c.items.size()), c.n_inf);
        EXPECT_EQ(en.fitness, want);
        // A score of exactly 0 needs no bad piece, no waste and no excess, as when one item
        // exactly fills a piece of 50; unlimited-only stock with excess 2 over n_inf 2 adds 1 and
        // is never perfect.
        EXPECT_EQ(en.fitness == 0.0, c.perfect);
        // A counter left above 0 would show up as excess in the next evaluation.
        for (const auto& [len, counts] : inf_stock) {
            EXPECT_EQ(counts.second, 0) << "usage counter of length " << len;
        }
        // Nothing carries over into the next evaluation.
        fitness_1(en);
        EXPECT_EQ(en.fitness, want);
    }
}

// Worst complete plan: bad 1/1 + sqrt(99/100) + excess 1/1, about 2.995, divided by 3, which is
// about 0.998. The incomplete plans score 1 + 1/3, 1 + 2/3 and 1 + 3/3.
TEST_F(Fitness, IncompletePlansRankBehindEveryCompletePlan) {
    // The worst complete plan: one bad piece, nearly all waste, all of it excess.
    set_task(0, 0, 1, {{100, 0}}, 1);
    entity worst = make_entity({100}, {1});
    fitness_1(worst);

    // Resets inf_stock to empty and sets three items, so the unlimited length of the first task
    // plays no part here.
    set_task(0, 0, -1, {}, 3);
    entity one_left = make_entity({10}, {5, 5, 5});
    entity two_left = make_entity({5}, {5, 5, 5});
    entity none_placed = make_entity({}, {5, 5, 5});
    fitness_1(one_left);
    fitness_1(two_left);
    fitness_1(none_placed);

    EXPECT_LT(worst.fitness, 1.0);
    EXPECT_LT(worst.fitness, one_left.fitness);
    EXPECT_LT(one_left.fitness, two_left.fitness);
    EXPECT_LT(two_left.fitness, none_placed.fitness);
    EXPECT_LT(none_placed.fitness, FITNESS_PENDING);
}

}  // namespace
