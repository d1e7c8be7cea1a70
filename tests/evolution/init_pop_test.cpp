// Building the population: parents then child slots, the shuffles and their order of draws from
// the shared random stream, and the template's multisets kept in every entity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

class InitPop : public StateTest {
  protected:
    // Keeps n_stock and n_item equal to the sizes of the sequences just moved into the template,
    // so init_pop_1 reads counts that match e.
    void set_template(std::vector<int> stock, std::vector<int> items) {
        e.stock = std::move(stock);
        e.items = std::move(items);
        n_stock = static_cast<int>(e.stock.size());
        n_item = static_cast<int>(e.items.size());
    }
};

// Takes its argument by value and returns a sorted copy, so a shuffled order can be compared to
// the template as a multiset: {400, 100, 250} and {250, 400, 100} both give {100, 250, 400}.
std::vector<int> sorted(std::vector<int> x) {
    std::sort(x.begin(), x.end());
    return x;
}

// Each case expects s_pop parents followed by s_pop * n_kids child slots when n_kids is not
// negative, so 3 parents with 2 kids give 3 + 6 = 9 entities, and every entity starts pending.
TEST_F(InitPop, LaysOutParentsThenChildSlots) {
    struct layout_case {
        const char* name;
        int s_pop;
        int n_kids;
        int parents;
        int children;
    };
    const std::vector<layout_case> cases = {
        {"two children per parent", 3, 2, 3, 6},
        {"no children", 2, 0, 2, 0},
        {"n_kids -1 reserves nothing and adds no child", 2, -1, 2, 0},
        {"no parents", 0, 3, 0, 0},
    };
    set_template({100, 100, 250, 400, 400, 400}, {30, 40, 40, 55, 70});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // pop is shared by all cases, so it is emptied first; otherwise the previous case's
        // entities would be counted in the size check.
        pop.clear();
        s_pop = c.s_pop;
        n_kids = c.n_kids;
        init_pop_1();
        ASSERT_EQ(pop.size(), static_cast<size_t>(c.parents + c.children));
        for (int p = 0; p < c.parents + c.children; ++p) {
            SCOPED_TRACE(p);
            const entity& en = *pop[p];
            EXPECT_EQ(en.fitness, FITNESS_PENDING);
#if WITH_LOCAL_SEARCH
            EXPECT_TRUE(en.ls_pending);
#endif
            // Parents are shuffled, so only their multisets must match the template; child slots
            // must hold the template's exact order.
            if (p < c.parents) {
                EXPECT_EQ(sorted(en.stock), sorted(e.stock));
                EXPECT_EQ(sorted(en.items), sorted(e.items));
            } else {
                EXPECT_EQ(en.stock, e.stock);
                EXPECT_EQ(en.items, e.items);
            }
        }
    }
}

// The shuffle as it should draw: k = rand() % (p+1) for p = 1 .. L-1, exchanging x[p] and x[k].
std::vector<int> replay_shuffle(std::vector<int> x) {
    // Starting at p = 1 means an empty or one-element vector makes no draw. For three elements it
    // draws k in 0..1 and then in 0..2.
    for (size_t p = 1; p < x.size(); ++p) {
        const size_t k = static_cast<size_t>(std::rand()) % (p + 1);
        std::swap(x[p], x[k]);
    }
    return x;
}

TEST_F(InitPop, ShufflesParentsInTheOrderOfDraws) {
    struct template_case {
        const char* name;
        std::vector<int> stock;
        std::vector<int> items;
    };
    const std::vector<template_case> cases = {
        {"long sequences", {100, 200, 300, 400, 500}, {1, 2, 3, 4, 5, 6, 7}},
        {"two elements each", {100, 200}, {1, 2}},
        {"one element each draws nothing", {100}, {1}},
        {"empty sequences draw nothing", {}, {}},
        {"one long and one empty", {}, {1, 2, 3, 4}},
    };
    s_pop = 3;
    n_kids = 2;
    for (const auto& c : cases) {
        for (const unsigned seed : {1u, 7u, 2024u}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(seed);
            pop.clear();
            set_template(c.stock, c.items);
            // Seeding just before init_pop_1 makes its first draw the start of the stream that the
            // replay restarts below.
            std::srand(seed);
            init_pop_1();
            // This draw marks where init_pop_1 left the stream. The replay must arrive at the same
            // place.
            const int next_draw = std::rand();

            std::srand(seed);
            // The replay draws in the order init_pop_1 must use: parent 0's stock, parent 0's
            // items, then parent 1's stock, and so on.
            for (int i = 0; i < s_pop; ++i) {
                SCOPED_TRACE(i);
                const std::vector<int> stock = replay_shuffle(e.stock);
                const std::vector<int> items = replay_shuffle(e.items);
                EXPECT_EQ(pop[i]->stock, stock);
                EXPECT_EQ(pop[i]->items, items);
            }
            EXPECT_EQ(std::rand(), next_draw) << "the child slots must draw nothing";
        }
    }
}

}  // namespace
