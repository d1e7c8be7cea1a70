// The three-point swap and the rebuilding of the child slots: the rotation, the order of draws
// from the shared random stream (rejected redraws included), untouched parents, pending children.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/support.h"

namespace {

// Searches for the seed rather than hard-coding one, so the test does not rest on one rand
// implementation's sequence; the assertion bounds the search.
TEST(ThreePointSwap, RotatesValuesOfThreePositions) {
    // A seed whose first three draws give a = 1, b = 4, c = 0 on five positions.
    unsigned seed = 1;
    for (;; ++seed) {
        ASSERT_LT(seed, 100000u) << "no seed draws 1, 4, 0";
        std::srand(seed);
        const int a = std::rand() % 5;
        const int b = std::rand() % 5;
        const int c = std::rand() % 5;
        if (a == 1 && b == 4 && c == 0) break;
    }
    std::vector<int> x = {10, 20, 30, 40, 50};
    std::srand(seed);
    three_point_swap(x);
    // With a = 1, b = 4 and c = 0, the value at a (20) moves to b, the value at b (50) moves to c,
    // and the value at c (10) moves to a, which gives {50, 10, 30, 40, 20}.
    EXPECT_EQ(x, (std::vector<int>{50, 10, 30, 40, 20}));
}

// The expected draws are rebuilt: first a, then b redrawn until it differs from a, then c redrawn
// until it differs from both. Every rejected draw uses up one value of the stream, so the stream
// position afterwards must match.
TEST(ThreePointSwap, ReplaysItsDrawsWithRedraws) {
    struct swap_case {
        const char* name;
        std::vector<int> x;
    };
    const std::vector<swap_case> cases = {
        {"three positions", {1, 2, 3}},
        {"three equal lengths", {7, 7, 7}},
        {"five positions", {10, 20, 30, 40, 50}},
        {"repeated lengths", {5, 5, 9, 9, 9, 12, 40, 40}},
    };
    // Counted over all cases and seeds. The final assertion makes sure at least one draw was
    // rejected, so the redraw path is really run.
    int redraws = 0;
    for (const auto& c : cases) {
        for (const unsigned seed : {1u, 5u, 99u, 31337u}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(seed);
            std::vector<int> x = c.x;
            std::srand(seed);
            three_point_swap(x);
            const int next_draw = std::rand();

            std::srand(seed);
            const int n = static_cast<int>(c.x.size());
            const int a = std::rand() % n;
            int b = std::rand() % n;
            for (; b == a; b = std::rand() % n) ++redraws;
            int c_pos = std::rand() % n;
            for (; c_pos == a || c_pos == b; c_pos = std::rand() % n) ++redraws;
            // The expected order is built from the untouched c.x, so each move reads an old value
            // and the three assignments do not overwrite one another.
            std::vector<int> want = c.x;
            want[b] = c.x[a];
            want[c_pos] = c.x[b];
            want[a] = c.x[c_pos];
            EXPECT_EQ(x, want);
            EXPECT_EQ(std::rand(), next_draw);
        }
    }
    ASSERT_GT(redraws, 0) << "the cases must exercise rejected draws";
}

// Fewer than three positions cannot give three distinct ones. The test requires such vectors to
// stay unchanged and the stream to stay where it was, which it checks by comparing the next draw
// with the first draw after reseeding.
TEST(ThreePointSwap, LeavesFewerThanThreePositionsAloneWithoutDrawing) {
    for (const std::vector<int>& x :
         {std::vector<int>{}, std::vector<int>{4}, std::vector<int>{4, 9}}) {
        SCOPED_TRACE(x.size());
        std::srand(3);
        const int first_draw = std::rand();
        std::srand(3);
        std::vector<int> y = x;
        three_point_swap(y);
        EXPECT_EQ(y, x);
        EXPECT_EQ(std::rand(), first_draw);
    }
}

class MutaPop : public StateTest {
  protected:
    // A population as a selection leaves it: every entity evaluated and visited by the local
    // search, the child slots holding orders unlike their parents'.
    void build(int parents, int kids) {
        // Repeated 3s in the items let swaps move equal values, while five distinct stock lengths
        // make each stock move visible.
        e.stock = {100, 200, 300, 400, 500};
        e.items = {3, 3, 3, 7, 8, 9};
        n_stock = static_cast<int>(e.stock.size());
        n_item = static_cast<int>(e.items.size());
        s_pop = parents;
        n_kids = kids;
        pop.clear();
        // init_pop_1 shuffles the parents but leaves the child slots in template order, so
        // children usually differ from their parents before muta_pop_1 runs.
        init_pop_1();
        for (size_t p = 0; p < pop.size(); ++p) {
            // Slot p gets 0.01 * (p + 1): 0.01, 0.02 and so on. These values are distinct and not
            // pending, so a parent that is left alone keeps its value and a rebuilt child must
            // show FITNESS_PENDING.
            pop[p]->fitness = 0.01 * static_cast<double>(p + 1);
#if WITH_LOCAL_SEARCH
            pop[p]->ls_pending = false;
#endif
        }
    }
};

// Fitness is compared with exact equality. ls_pending is checked only in builds with local search.
void expect_same_entity(const entity& got, const entity& want) {
    EXPECT_EQ(got.stock, want.stock);
    EXPECT_EQ(got.items, want.items);
    EXPECT_EQ(got.fitness, want.fitness);
#if WITH_LOCAL_SEARCH
    EXPECT_EQ(got.ls_pending, want.ls_pending);
#endif
}

TEST_F(MutaPop, RebuildsChildSlotsInTheOrderOfDraws) {
    struct swaps_case {
        const char* name;
        int stock_swaps;
        int item_swaps;
    };
    const std::vector<swaps_case> cases = {
        {"swaps on both orders", 2, 3},
        {"no swaps: exact copies", 0, 0},
        {"item swaps only", 0, 2},
        {"stock swaps only", 2, 0},
        {"negative counts apply none", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(2, 2);
        n_s_3ptswaps = c.stock_swaps;
        n_i_3ptswaps = c.item_swaps;
        // The parents are copied by value before mutation, so the expected children are built from
        // the orders the parents had on entry.
        std::vector<entity> parents;
        for (int j = 0; j < s_pop; ++j) parents.push_back(*pop[j]);
        // Each slot's data pointers are recorded so the test can require that rebuilding
        // overwrites the existing vectors without reallocating them.
        std::vector<std::pair<const int*, const int*>> storage;
        for (const auto& en : pop) storage.emplace_back(en->stock.data(), en->items.data());

        std::srand(11);
        muta_pop_1();
        const int next_draw = std::rand();

        // Child i of parent j sits at s_pop * (i + 1) + j: ascending slots, each from its parent.
        std::srand(11);
        for (int i = 0; i < n_kids; ++i) {
            for (int j = 0; j < s_pop; ++j) {
                SCOPED_TRACE(s_pop * (i + 1) + j);
                entity want = parents[j];
                // A negative count makes the loop run zero times, the same as 0, which matches the
                // last case.
                for (int s = 0; s < c.stock_swaps; ++s) three_point_swap(want.stock);
                for (int s = 0; s < c.item_swaps; ++s) three_point_swap(want.items);
                want.fitness = FITNESS_PENDING;
#if WITH_LOCAL_SEARCH
                want.ls_pending = true;
#endif
                expect_same_entity(*pop[s_pop * (i + 1) + j], want);
            }
        }
        EXPECT_EQ(std::rand(), next_draw);
        // Parents must keep their orders, fitness and ls_pending exactly.
        for (int j = 0; j < s_pop; ++j) expect_same_entity(*pop[j], parents[j]);
        for (size_t p = 0; p < pop.size(); ++p) {
            EXPECT_EQ(pop[p]->stock.data(), storage[p].first) << "stock of slot " << p << " moved";
            EXPECT_EQ(pop[p]->items.data(), storage[p].second) << "items of slot " << p << " moved";
        }
    }
}

TEST_F(MutaPop, WithoutChildrenChangesAndDrawsNothing) {
    // n_kids of 0 and of -1 must both leave every slot as it was and draw nothing.
    for (const int kids : {0, -1}) {
        SCOPED_TRACE(kids);
        build(3, kids);
        n_s_3ptswaps = 2;
        n_i_3ptswaps = 2;
        std::vector<entity> before;
        for (const auto& en : pop) before.push_back(*en);

        // Comparing the first draw after muta_pop_1 with the first draw after a plain reseed shows
        // that muta_pop_1 made zero draws.
        std::srand(11);
        const int first_draw = std::rand();
        std::srand(11);
        muta_pop_1();
        EXPECT_EQ(std::rand(), first_draw);
        ASSERT_EQ(pop.size(), before.size());
        for (size_t p = 0; p < pop.size(); ++p) expect_same_entity(*pop[p], before[p]);
    }
}

}  // namespace
