// Rebuilds every child slot from its parent by three-point swaps; runs first in every
// generation. Parents are only read; children are copied into their existing storage.
#include <algorithm>
#include <cstdlib>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"

std::array<int, 3> three_point_swap(std::vector<int>& x) {
    const int n = static_cast<int>(x.size());
    if (n < 3)
        return {-1, -1, -1};  // no three distinct positions: nothing to rotate, nothing drawn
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
    return {a, b, c};
}

namespace {

// Applies count swaps to x and lists, ascending, the positions where x now differs from was:
// a rotation of equal values, or a later swap that undoes an earlier one, changes nothing.
void swaps(std::vector<int>& x, const std::vector<int>& was, int count, std::vector<int>& changed) {
    changed.clear();
    for (int s = 0; s < count; ++s) {
        const std::array<int, 3> at = three_point_swap(x);
        if (at[0] >= 0) changed.insert(changed.end(), at.begin(), at.end());
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    changed.erase(
        std::remove_if(
            changed.begin(), changed.end(),
            [&](int k) { return x[static_cast<size_t>(k)] == was[static_cast<size_t>(k)]; }),
        changed.end());
}

// Whether en's orders are parent's but for the positions its record lists.
bool made_from(const entity& en, const entity& parent) {
    return en.rec.base == &parent.rec && en.rec.base_version == parent.rec.version;
}

// Whether one of the two was made from the other, so that they differ at a few listed positions.
bool related(const entity& a, const entity& b) {
    return made_from(a, b) || made_from(b, a);
}

// Puts into each child slot, where one can be found, an entity whose orders are still those of
// the slot's parent but for a few positions (an earlier child of it, or the entity it was made
// from), so that making the child copies only those. Which
// entity fills a child slot is not seen: every child slot is rewritten whole.
void pair_child_slots(size_t parents) {
    const size_t count = pop.size();
    if (count - parents > 256) return;  // the search below is quadratic
    for (size_t t = parents; t < count; ++t) {
        const entity& parent = *pop[(t - parents) % parents];
        if (related(*pop[t], parent)) continue;
        for (size_t u = t + 1; u < count; ++u) {
            if (related(*pop[u], parent) && !related(*pop[u], *pop[(u - parents) % parents])) {
                std::swap(pop[t], pop[u]);
                break;
            }
        }
    }
}

}  // namespace

void muta_pop_1() {
    if (n_kids < 1) return;
    const size_t parents = static_cast<size_t>(s_pop);
    pair_child_slots(parents);
    for (size_t i = 0; i < static_cast<size_t>(n_kids); ++i) {
        for (size_t j = 0; j < parents; ++j) {
            const entity& parent = *pop[j];
            entity& child = *pop[parents * (i + 1) + j];
            decoding& rec = child.rec;
            if (made_from(child, parent)) {
                // The child slot holds an earlier child of this parent: undo its changes.
                for (const int k : rec.stock_changes) child.stock[k] = parent.stock[k];
                for (const int k : rec.item_changes) child.items[k] = parent.items[k];
            } else if (made_from(parent, child)) {
                // The child slot holds the entity this parent was made from: redo its changes.
                for (const int k : parent.rec.stock_changes) child.stock[k] = parent.stock[k];
                for (const int k : parent.rec.item_changes) child.items[k] = parent.items[k];
            } else {
                // Same lengths in every entity, so the copy reuses the child's storage.
                std::copy(parent.stock.begin(), parent.stock.end(), child.stock.begin());
                std::copy(parent.items.begin(), parent.items.end(), child.items.begin());
            }
            rec.drop();
            swaps(child.stock, parent.stock, n_s_3ptswaps, rec.stock_changes);
            swaps(child.items, parent.items, n_i_3ptswaps, rec.item_changes);
            // The parent's record as it stands now; used only if it is still so when the child
            // is evaluated or made again.
            rec.base = &parent.rec;
            rec.base_version = parent.rec.version;
            child.fitness = FITNESS_PENDING;
#if WITH_LOCAL_SEARCH
            child.ls_pending = true;
#endif
        }
    }
}
