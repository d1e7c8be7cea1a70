// The repacking pass against the plain oracle pass over random tasks: from the same draws, the
// same orders, marks and pending fitness, and a decoding record equal to a full decoding, whether
// an entity's record was up to date, made from its parent, or dropped.
#include <gtest/gtest.h>

#include <cstdlib>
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

class LocalSearchOracle : public StateTest {};

TEST_F(LocalSearchOracle, RepacksAsThePlainPassOnRandomTasks) {
    std::mt19937 rng(5);
    // The last rounds on plans long enough for first fit to pass whole blocks of the record, with
    // items of a few lengths, so that an item laid back after an equal one looks past where that
    // one went, into blocks the edit changed.
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round < 400) {
            make_random_task(rng);
        } else {
            make_random_task(rng, 8, true);
        }
        short_plan_items = round % 4 == 0 ? SHORT_PLAN_ITEMS : 0;
        pop.clear();
        s_pop = 2;
        n_kids = 1;
        n_s_3ptswaps = 1;
        n_i_3ptswaps = 1;
        for (int p = 0; p < 4; ++p) pop.push_back(std::make_unique<entity>(random_entity(rng)));
        // Records of every kind: evaluated parents, children made from them, one dropped.
        fitness_1(*pop[0]);
        fitness_1(*pop[1]);
        muta_pop_1();
        if (rng() % 2) pop[3]->rec.drop();
        // The long plans are first repacked a few times, as a run repacks them: their pieces get
        // tight and their records keep the rooms earlier passes found.
        for (int pass = 0; round >= 400 && pass < 8; ++pass) {
            for (const auto& en : pop) en->ls_pending = true;
            ls_pop_1();
        }
        for (const auto& en : pop) en->ls_pending = rng() % 4 != 0;

        std::vector<entity> plain;
        for (const auto& en : pop) plain.push_back(*en);
        const unsigned seed = static_cast<unsigned>(rng());
        std::srand(seed);
        ls_pop_1();
        const int next_draw = std::rand();

        std::vector<std::unique_ptr<entity>> ours;
        ours.swap(pop);
        for (const entity& en : plain) pop.push_back(std::make_unique<entity>(en));
        std::srand(seed);
        oracle_ls_pop_1();
        ASSERT_EQ(std::rand(), next_draw) << "the passes drew differently";

        for (size_t p = 0; p < pop.size(); ++p) {
            SCOPED_TRACE("entity " + std::to_string(p));
            ASSERT_EQ(ours[p]->stock, pop[p]->stock);
            ASSERT_EQ(ours[p]->items, pop[p]->items);
            ASSERT_EQ(ours[p]->ls_pending, pop[p]->ls_pending);
            ASSERT_EQ(ours[p]->fitness == FITNESS_PENDING, pop[p]->fitness == FITNESS_PENDING);
            if (ours[p]->rec.valid) {
                ASSERT_TRUE(record_is_full_decoding(*ours[p]));
            }
        }
    }
}

}  // namespace
