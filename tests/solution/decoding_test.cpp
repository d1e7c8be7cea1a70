// The decoding records behind fitness_1: over random tasks, a child evaluated from its parent's
// record scores the same bits as a full decoding, and its record is the one a full decoding makes;
// a parent rewritten after its child was made, and a record made under another cut loss, are not
// used.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"
#include "tests/support/oracle.h"
#include "tests/support/support.h"

namespace {

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The oracle's score of a copy of en.
double oracle_score(const entity& en) {
    entity copy = make_entity(en.stock, en.items);
    oracle_fitness(copy);
    return copy.fitness;
}

class Decoding : public StateTest {};

TEST_F(Decoding, ChildrenScoreAsAFullDecodingOnRandomTasks) {
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        make_random_task(rng);
        // Mostly the path of long plans (children made from their parent's record), now and then
        // the full decoding of short ones.
        short_plan_items = round % 4 == 0 ? SHORT_PLAN_ITEMS : 0;
        pop.clear();
        s_pop = 1 + static_cast<int>(rng() % 3);
        n_kids = 1 + static_cast<int>(rng() % 2);
        n_s_3ptswaps = static_cast<int>(rng() % 5);
        n_i_3ptswaps = static_cast<int>(rng() % 4);
        for (int p = 0; p < s_pop * (n_kids + 1); ++p)
            pop.push_back(std::make_unique<entity>(random_entity(rng)));
        for (const auto& en : pop) fitness_1(*en);
        // Generations of children from evaluated parents, each checked against the oracle.
        for (int g = 0; g < 6; ++g) {
            muta_pop_1();
            for (const auto& en : pop) {
                if (en->fitness != FITNESS_PENDING) continue;
                fitness_1(*en);
                ASSERT_EQ(bits(en->fitness), bits(oracle_score(*en)));
                // A child scored from its parent's record has none of its own until it is needed
                // (the next mutation makes it for the parents); half are made here and checked.
                if (rng() % 2) {
                    update_decoding(*en);
                    ASSERT_TRUE(record_is_full_decoding(*en));
                }
            }
            sel_pop_1();
        }
    }
}

TEST_F(Decoding, UsesNoRecordThatNoLongerDescribesItsBase) {
    std::mt19937 rng(3);
    short_plan_items = 0;
    for (int round = 0; round < 100; ++round) {
        make_random_task(rng);
        pop.clear();
        s_pop = 1;
        n_kids = 1;
        n_s_3ptswaps = 1;
        n_i_3ptswaps = 1;
        pop.push_back(std::make_unique<entity>(random_entity(rng)));
        pop.push_back(std::make_unique<entity>(random_entity(rng)));
        entity& parent = *pop[0];
        entity& child = *pop[1];
        fitness_1(parent);
        muta_pop_1();
        // The parent is rewritten, as the local search rewrites a marked parent, after its child
        // was made from it: the child must be decoded in full.
        std::shuffle(parent.items.begin(), parent.items.end(), rng);
        parent.rec.drop();
        fitness_1(parent);
        fitness_1(child);
        ASSERT_EQ(bits(child.fitness), bits(oracle_score(child)));
        ASSERT_TRUE(record_is_full_decoding(child));
        // A record made under another cut loss and threshold is made again.
        cut_loss += 1;
        gd_cut -= 1;
        child.fitness = FITNESS_PENDING;
        fitness_1(child);
        ASSERT_EQ(bits(child.fitness), bits(oracle_score(child)));
        ASSERT_TRUE(record_is_full_decoding(child));
    }
}

}  // namespace
