// Rebuilds every child slot from its parent by three-point swaps; runs first in every
// generation. Parents are only read; children are copied into their existing storage.
#include <algorithm>
#include <cstdlib>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"

namespace {

// The swap itself, inlined where it is used: returned as an array from a call, the positions went
// through memory in a way that stalled every call. Writes a, b and c; false when x has fewer than
// three positions (nothing drawn, nothing rotated).
inline __attribute__((always_inline)) bool rotate_three(std::vector<int>& x, int& a, int& b,
                                                        int& c) {
    const int n = static_cast<int>(x.size());
    if (n < 3) return false;  // no three distinct positions: nothing to rotate, nothing drawn
    // The draw order is part of the random stream: a, then b until it differs from a, then c
    // until it differs from both; rejected draws count.
    a = std::rand() % n;
    do b = std::rand() % n;
    while (b == a);
    do c = std::rand() % n;
    while (c == b || c == a);
    int* const v = x.data();
    const int old_c = v[c];
    v[c] = v[b];
    v[b] = v[a];
    v[a] = old_c;
    return true;
}

}  // namespace

std::array<int, 3> three_point_swap(std::vector<int>& x) {
    int a, b, c;
    if (!rotate_three(x, a, b, c)) return {-1, -1, -1};
    return {a, b, c};
}

namespace {

// Applies count swaps to x and lists the positions they touched (unordered, repeats kept), which
// hold every position where x now differs from its parent's order. With all_equal (every value
// of x the same) the swaps are drawn and nothing is listed: no swap changes anything.
inline void swaps(std::vector<int>& x, int count, bool all_equal, std::vector<int>& touched) {
    for (int s = 0; s < count; ++s) {
        int a, b, c;
        if (!rotate_three(x, a, b, c) || all_equal) continue;
        touched.push_back(a);
        touched.push_back(b);
        touched.push_back(c);
    }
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

// Every child slot := a copy of its parent + swaps, with no lineage: for short plans, which are
// decoded in full.
void plain_children(size_t parents) {
    for (size_t i = 0; i < static_cast<size_t>(n_kids); ++i) {
        for (size_t j = 0; j < parents; ++j) {
            const entity& parent = *pop[j];
            entity& child = *pop[parents * (i + 1) + j];
            std::copy(parent.stock.begin(), parent.stock.end(), child.stock.begin());
            std::copy(parent.items.begin(), parent.items.end(), child.items.begin());
            child.rec.drop();
            int a, b, c;
            for (int s = 0; s < n_s_3ptswaps; ++s) rotate_three(child.stock, a, b, c);
            for (int s = 0; s < n_i_3ptswaps; ++s) rotate_three(child.items, a, b, c);
            child.fitness = FITNESS_PENDING;
#if WITH_LOCAL_SEARCH
            child.ls_pending = true;
#endif
        }
    }
}

}  // namespace

void muta_pop_1() {
    if (n_kids < 1) return;
    const size_t parents = static_cast<size_t>(s_pop);
    if (n_item < short_plan_items && n_stock < 4 * short_plan_items) {
        plain_children(parents);
        return;
    }
    // A parent scored from its own parent's record gets its record now, while that record still
    // stands: the child slot holding it may be rewritten below.
    for (size_t j = 0; j < parents; ++j) {
        update_decoding(*pop[j]);
        one_stock_length(*pop[j]);
    }
    pair_child_slots(parents);
    for (size_t i = 0; i < static_cast<size_t>(n_kids); ++i) {
        for (size_t j = 0; j < parents; ++j) {
            const entity& parent = *pop[j];
            entity& child = *pop[parents * (i + 1) + j];
            decoding& rec = child.rec;
            // One stock length (known for every parent above): every stock order is the same
            // sequence, so the stock is neither copied nor changed by its swaps.
            const bool one_length = parent.rec.uniform;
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
                if (!one_length)
                    std::copy(parent.stock.begin(), parent.stock.end(), child.stock.begin());
                std::copy(parent.items.begin(), parent.items.end(), child.items.begin());
            }
            rec.drop();
            swaps(child.stock, n_s_3ptswaps, one_length, rec.stock_changes);
            swaps(child.items, n_i_3ptswaps, false, rec.item_changes);
            // The parent's record as it stands now; used only if it is still so when the child
            // is evaluated or made again.
            rec.base = &parent.rec;
            rec.base_stock = &parent.stock;
            rec.base_version = parent.rec.version;
            child.fitness = FITNESS_PENDING;
#if WITH_LOCAL_SEARCH
            child.ls_pending = true;
#endif
        }
    }
}
