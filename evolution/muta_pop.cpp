// Rebuilds every child slot from its parent by three-point swaps; runs first in every
// generation. Parents are only read; children are copied into their existing storage.
#include <algorithm>
#include <cstdlib>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"

void three_point_swap(std::vector<int>& x) {
    const int n = static_cast<int>(x.size());
    if (n < 3) return;  // no three distinct positions: nothing to rotate, nothing drawn
    // The draw order is part of the random stream: a, then b until it differs from a, then c
    // until it differs from both; rejected draws count.
    const int a = std::rand() % n;
    int b;
    do b = std::rand() % n;
    while (b == a);
    int c;
    do c = std::rand() % n;
    while (c == b || c == a);
    const int old_c = x[c];
    x[c] = x[b];
    x[b] = x[a];
    x[a] = old_c;
}

static void swaps(std::vector<int>& x, int count) {
    for (int s = 0; s < count; ++s) three_point_swap(x);
}

void muta_pop_1() {
    if (n_kids < 1) return;
    const size_t parents = static_cast<size_t>(s_pop);
    for (size_t i = 0; i < static_cast<size_t>(n_kids); ++i) {
        for (size_t j = 0; j < parents; ++j) {
            const entity& parent = *pop[j];
            entity& child = *pop[parents * (i + 1) + j];
            // Same lengths in every entity, so the copy reuses the child's storage.
            std::copy(parent.stock.begin(), parent.stock.end(), child.stock.begin());
            std::copy(parent.items.begin(), parent.items.end(), child.items.begin());
            swaps(child.stock, n_s_3ptswaps);
            swaps(child.items, n_i_3ptswaps);
            child.fitness = FITNESS_PENDING;
#if WITH_LOCAL_SEARCH
            child.ls_pending = true;
#endif
        }
    }
}
