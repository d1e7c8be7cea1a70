// The repacking pass of ZELORuzLS: the orders it leaves on small entities with a pinned draw,
// where the whole pass ends, which entities it passes over, and the stock and item multisets it
// keeps, also when the finite stock cannot hold every item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "instance/instance.h"
#include "local_search/local_search.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

class LocalSearch : public StateTest {
protected:
    entity& add(std::vector<int> stock, std::vector<int> items, bool ls_pending = true,
                double fitness = FITNESS_PENDING) {
        pop.push_back(std::make_unique<entity>(make_entity(std::move(stock), std::move(items))));
        pop.back()->ls_pending = ls_pending;
        pop.back()->fitness = fitness;
        return *pop.back();
    }
};

// A seed whose first draw r gives r % m == q: the second pick depends on the draw only
// through q. Seed 1 when no item is left to draw a position from (m == 0).
unsigned seed_giving(int q, int m) {
    if (m == 0) return 1;
    for (unsigned s = 1; s < 1000; ++s) {
        std::srand(s);
        if (std::rand() % m == q) return s;
    }
    return 0;
}

// How many values the stream seeded with seed gave before the one equal to next.
int draws_before(unsigned seed, int next) {
    std::srand(seed);
    for (int n = 0; n < 16; ++n) {
        if (std::rand() == next) return n;
    }
    return -1;
}

std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

struct repack_case {
    const char* name;
    int cut_loss;
    int gd_cut;
    std::vector<int> stock;
    std::vector<int> items;
    int m;  // items left after the worst piece is taken out
    int q;  // the position drawn for the second pick
    std::vector<int> want_stock;
    std::vector<int> want_items;
};

TEST_F(LocalSearch, RepacksOneEntity) {
    // clang-format off
    const repack_case cases[] = {
        {"60 appended as no piece has room, 30 laid after it",
         0, 5, {100, 100, 100}, {60, 30, 50, 45}, 2, 0,
         {100, 100, 100}, {50, 45, 60, 30}},
        {"q 0 (a draw of 4) picks the 50 piece, whose items end after 0",
         2, 3, {60, 50, 60, 100, 100, 100}, {25, 40, 30}, 2, 0,
         {60, 100, 100, 100, 60, 50}, {40, 30, 25}},
        {"q 1 (a draw of 5) passes the 50 piece, whose items end at 1",
         2, 3, {60, 50, 60, 100, 100, 100}, {25, 40, 30}, 2, 1,
         {50, 100, 100, 100, 60, 60}, {40, 30, 25}},
        {"all items on the worst piece: the first is appended to the empty order",
         0, 5, {100, 80}, {20, 30}, 0, 0,
         {80, 100}, {30, 20}},
        {"the first piece with room takes x, not a later one",
         2, 5, {60, 80}, {25, 45, 10}, 2, 0,
         {60, 80}, {45, 10, 25}},
        {"used piece with a leftover of exactly x plus the cut loss takes x",
         2, 10, {50, 40, 20}, {43, 35, 5}, 2, 0,
         {50, 40, 20}, {43, 5, 35}},
        {"used piece one short of x plus the cut loss: x appended",
         2, 10, {49, 40, 20}, {43, 35, 5}, 2, 0,
         {49, 40, 20}, {43, 35, 5}},
        {"skipped piece exactly x long takes x, no cut loss counted",
         2, 10, {5, 48, 20}, {43, 5}, 1, 0,
         {5, 48, 20}, {5, 43}},
        {"swap absorbed by a leftover of exactly x - o, no cut loss; o reinserted",
         2, 1, {60, 30, 20}, {40, 20, 18}, 2, 0,
         {20, 60, 30}, {20, 40, 18}},
        {"negative gd_cut: earlier of equal worst pieces, zero leftover picked second",
         0, -1, {50, 30, 40}, {50, 20, 30}, 2, 0,
         {40, 30, 50}, {30, 20, 50}},
        {"finite stock runs out: every walk ends at the end of the stock order",
         0, 2, {60, 30}, {30, 35, 45, 35}, 3, 2,
         {30, 60}, {30, 45, 35, 35}},
    };
    // clang-format on
    for (const repack_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        cut_loss = c.cut_loss;
        gd_cut = c.gd_cut;
        const unsigned seed = seed_giving(c.q, c.m);
        ASSERT_NE(seed, 0u);
        entity& en = add(c.stock, c.items, true, 0.5);
        std::srand(seed);

        ls_pop_1();

        EXPECT_EQ(en.stock, c.want_stock);
        EXPECT_EQ(en.items, c.want_items);
        EXPECT_FALSE(en.ls_pending);
        EXPECT_EQ(en.fitness, FITNESS_PENDING);
        const int next = std::rand();
        EXPECT_EQ(draws_before(seed, next), 1);  // one draw, also when it cannot matter
    }
}

struct stopper_case {
    const char* name;
    int gd_cut;
    std::vector<int> stock;
    std::vector<int> items;
};

// The entity in front ends its treatment with nothing left for a second pick, so its worst
// piece is still the selection when the stopper is reached.
TEST_F(LocalSearch, EndsWholePassAtEntityWithNoQualifyingPiece) {
    const stopper_case cases[] = {
        {"empty item order", 5, {100}, {}},
        {"no leftover above gd_cut", 5, {100, 50}, {96, 45}},
        {"negative gd_cut with zero leftovers only", -1, {50, 30}, {50, 30}},
    };
    for (const stopper_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        gd_cut = c.gd_cut;
        entity& passed = add({100, 100}, {60, 30}, false, 0.5);
        entity& treated = add({100, 80}, {20, 30}, true, 0.25);
        entity& stopper = add(c.stock, c.items, true, 0.125);
        entity& behind = add({100, 100}, {60, 30}, true, 0.75);
        std::srand(1);

        ls_pop_1();

        EXPECT_EQ(passed.stock, (std::vector<int>{100, 100}));
        EXPECT_EQ(passed.items, (std::vector<int>{60, 30}));
        EXPECT_FALSE(passed.ls_pending);
        EXPECT_EQ(passed.fitness, 0.5);

        EXPECT_EQ(treated.stock, (std::vector<int>{80, 100}));
        EXPECT_EQ(treated.items, (std::vector<int>{30, 20}));
        EXPECT_FALSE(treated.ls_pending);
        EXPECT_EQ(treated.fitness, FITNESS_PENDING);

        EXPECT_EQ(stopper.stock, c.stock);
        EXPECT_EQ(stopper.items, c.items);
        EXPECT_FALSE(stopper.ls_pending);
        EXPECT_EQ(stopper.fitness, FITNESS_PENDING);

        EXPECT_EQ(behind.stock, (std::vector<int>{100, 100}));
        EXPECT_EQ(behind.items, (std::vector<int>{60, 30}));
        EXPECT_TRUE(behind.ls_pending);
        EXPECT_EQ(behind.fitness, 0.75);

        const int next = std::rand();
        EXPECT_EQ(draws_before(1, next), 1);  // the treated entity's; none for the others
    }
}

// The first entity's worst leftover (50) is larger than any of the second's, and its selection
// covers the second's first two items: neither may carry over.
TEST_F(LocalSearch, TreatsEachEntityWithItsOwnSelection) {
    cut_loss = 2;
    gd_cut = 10;
    entity& first = add({100}, {20, 30});
    entity& second = add({50, 40, 20}, {43, 35, 5});

    ls_pop_1();

    EXPECT_EQ(first.items, (std::vector<int>{30, 20}));
    EXPECT_EQ(second.stock, (std::vector<int>{50, 40, 20}));
    EXPECT_EQ(second.items, (std::vector<int>{43, 5, 35}));
    EXPECT_FALSE(second.ls_pending);
}

// Small random tasks, often with a finite stock too short for every item: whatever the pass
// does, every entity keeps both multisets, the marked entities are treated in position order
// up to the one that ends the pass, and the rest are left as they were.
TEST_F(LocalSearch, KeepsBothMultisetsOnRandomTasks) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        reset_state();
        std::mt19937 gen(seed);
        auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
        cut_loss = draw(0, 3);
        gd_cut = draw(-2, 12);
        std::vector<int> stock(draw(1, 6));
        for (int& s : stock) s = draw(5, 60);
        std::vector<int> items(draw(0, 8));
        for (int& i : items) i = draw(1, 40);

        struct before {
            std::vector<int> stock, items;
            bool ls_pending;
        };
        std::vector<before> was;
        for (int k = 0; k < 5; ++k) {
            std::shuffle(stock.begin(), stock.end(), gen);
            std::shuffle(items.begin(), items.end(), gen);
            const bool marked = draw(0, 3) != 0;
            add(stock, items, marked, 0.5);
            was.push_back({stock, items, marked});
        }
        std::srand(seed);

        ls_pop_1();

        bool ended = false;
        for (size_t k = 0; k < pop.size(); ++k) {
            SCOPED_TRACE("entity " + std::to_string(k));
            const entity& en = *pop[k];
            EXPECT_EQ(sorted(en.stock), sorted(stock));
            EXPECT_EQ(sorted(en.items), sorted(items));
            const bool untouched = en.stock == was[k].stock && en.items == was[k].items &&
                                   en.ls_pending == was[k].ls_pending && en.fitness == 0.5;
            if (!was[k].ls_pending || ended) {
                EXPECT_TRUE(untouched);
            } else if (en.ls_pending) {
                EXPECT_TRUE(untouched);
                ended = true;
            } else {
                EXPECT_EQ(en.fitness, FITNESS_PENDING);
            }
        }
    }
}

}  // namespace
