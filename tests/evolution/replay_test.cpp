// Replays the generation loop of the program under test from one seed twice, once with the steps
// the program runs and once with the plain oracle steps (a full decoding for every evaluation and
// every local-search walk), and requires the same population, orders and fitness bits, after
// every generation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "local_search/local_search.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/oracle.h"
#include "tests/support/support.h"

namespace {

struct member {
    std::vector<int> stock, items;
    uint64_t fitness;
    bool ls_pending;

    bool operator==(const member& o) const {
        return stock == o.stock && items == o.items && fitness == o.fitness &&
               ls_pending == o.ls_pending;
    }
};

std::vector<member> population() {
    std::vector<member> out;
    for (const auto& en : pop) {
        member m{en->stock, en->items, 0, false};
        std::memcpy(&m.fitness, &en->fitness, sizeof m.fitness);
#if WITH_LOCAL_SEARCH
        m.ls_pending = en->ls_pending;
#endif
        out.push_back(m);
    }
    return out;
}

// The populations after each of generations generations from seed, with either kind of steps.
std::vector<std::vector<member>> run_loop(unsigned seed, int generations, bool oracle) {
    pop.clear();
    std::srand(seed);
    init_pop_1();
    std::vector<std::vector<member>> after;
    for (int g = 0; g < generations; ++g) {
        oracle ? oracle_muta_pop_1() : muta_pop_1();
#if WITH_LOCAL_SEARCH
        if (ls_due(static_cast<unsigned>(g), f_ls)) oracle ? oracle_ls_pop_1() : ls_pop_1();
#endif
        oracle ? oracle_sel_pop_1() : sel_pop_1();
        after.push_back(population());
    }
    return after;
}

class Replay : public StateTest {};

TEST_F(Replay, StepsLeaveThePopulationsOfTheOracleSteps) {
    std::mt19937 rng(11);
    // The last rounds on longer plans, whose records span many blocks and running sums.
    for (int round = 0; round < 70; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        make_random_task(rng, round < 60 ? 1 : 5);
        short_plan_items = round % 4 == 0 ? SHORT_PLAN_ITEMS : 0;
        s_pop = 1 + static_cast<int>(rng() % 4);
        n_kids = static_cast<int>(rng() % 3);
        n_s_3ptswaps = static_cast<int>(rng() % 5);
        n_i_3ptswaps = static_cast<int>(rng() % 3);
#if WITH_LOCAL_SEARCH
        f_ls = 1 + static_cast<int>(rng() % 2);
#endif
        const unsigned seed = static_cast<unsigned>(rng());
        const int generations = 30;
        const auto ours = run_loop(seed, generations, false);
        const auto plain = run_loop(seed, generations, true);
        for (int g = 0; g < generations; ++g) {
            ASSERT_TRUE(ours[g] == plain[g]) << "generation " << g;
        }
    }
}

}  // namespace
