// Builds every entity the run will have, once, after the task and the configuration are read:
// s_pop parents with both orders shuffled, then the child slots that mutation overwrites.
#include <cstdlib>
#include <utility>

#include "evolution/evolution.h"
#include "run/run.h"
#include "solution/solution.h"

void shuffle(std::vector<int>& x) {
    const size_t n = x.size();
    for (size_t p = 1; p < n; ++p) {
        // Plain remainder of the draw, no rejection of biased draws.
        const size_t k = static_cast<size_t>(std::rand()) % (p + 1);
        std::swap(x[p], x[k]);
    }
}

long long population_bytes() {
    // The decoding record takes a visit per visited stock position: one per used piece (at most
    // one per item) on the tasks the programs are made for, skipped pieces aside.
    const long long visits = n_stock < n_item ? n_stock : n_item;
    const long long per_entity = static_cast<long long>(sizeof(entity)) +
                                 static_cast<long long>(sizeof(pop[0])) +
                                 64 +  // record, slot, heap
                                 (static_cast<long long>(n_stock) + n_item) * sizeof(int) +
                                 visits * static_cast<long long>(sizeof(visit));
    const long long size = population_size();
    return (size > 0 ? size : s_pop) * per_entity;
}

void init_pop_1() {
    // The configuration reader has refused a size outside 0 .. INT_MAX.
    const long long size = population_size();
    if (size > 0) pop.reserve(static_cast<size_t>(size));
    // Draws: parent 0's stock, parent 0's items, parent 1's stock, ...
    for (int i = 0; i < s_pop; ++i) {
        pop.push_back(std::make_unique<entity>(e));
        shuffle(pop.back()->stock);
        shuffle(pop.back()->items);
        pop.back()->rec.drop();
    }
    const long long children = static_cast<long long>(n_kids) * s_pop;
    for (long long j = 0; j < children; ++j) pop.push_back(std::make_unique<entity>(e));
}
