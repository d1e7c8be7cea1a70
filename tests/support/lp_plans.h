// Checks of ZELORlp's plans for the tests that link its planning: a plan against the task it
// plans, and the task as the exhaustive oracle takes it. Header only, so that the test binaries
// of the two searching programs, which share tests/support/, need not link the planning.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "planning/planning.h"
#include "tests/support/exhaustive.h"

// The plan cuts only what the task wants, from the stock it offers, each piece holding its items,
// and counts every item it leaves uncut.
inline void expect_valid(const lp_task& task, const lp_plan& plan) {
    std::map<int, long long> used, cut;
    for (const lp_piece& p : plan.pieces) {
        ASSERT_FALSE(p.items.empty());
        ++used[p.stock_length];
        long long sum = 0;
        for (const int item : p.items) {
            sum += item;
            ++cut[item];
        }
        EXPECT_LE(sum + (static_cast<long long>(p.items.size()) - 1) * task.cut_loss,
                  p.stock_length);
    }
    for (const auto& [len, n] : used) {
        if (task.unlimited.count(len)) continue;
        const auto fin = task.finite.find(len);
        EXPECT_LE(n, fin == task.finite.end() ? 0 : fin->second) << "pieces of " << len;
    }
    long long placed = 0;
    for (const auto& [len, n] : cut) {
        const auto want = task.wanted.find(len);
        EXPECT_LE(n, want == task.wanted.end() ? 0 : want->second) << "items of " << len;
        placed += n;
    }
    EXPECT_EQ(placed + plan.unplaced, task.item_pieces);
}

inline tiny_task tiny_of(const lp_task& t) {
    tiny_task tiny;
    tiny.cut_loss = t.cut_loss;
    for (const auto& [len, n] : t.wanted) tiny.items.insert(tiny.items.end(), n, len);
    tiny.finite = t.finite;
    tiny.unlimited = t.unlimited;
    tiny.costs = t.costs;
    return tiny;
}

// Whether an unlimited length holds every item of the task on its own.
inline bool unlimited_holds_every_item(const lp_task& t) {
    return !t.unlimited.empty() &&
           (t.wanted.empty() || *t.unlimited.rbegin() >= t.wanted.rbegin()->first);
}

// The items of a random tiny task: now and then of length 0 (for the simple rule, which plans
// them), or all of length 4 or more, so that the relaxation applies whatever the cut loss.
enum class tiny_items { some_of_length_0, of_length_4_up };

// A random tiny task: one to three stock lengths, each finite (0 to 3 pieces) or unlimited, a cut
// loss from -3 to 6 and from fewest to most items (one to seven unless told), with a budget of one
// second.
inline lp_task random_tiny_task(std::mt19937& rng, tiny_items kind, int fewest = 1, int most = 7) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    lp_task t;
    t.seconds = 1;
    t.cut_loss = pick(-3, 6);
    const int lengths = pick(1, 3);
    for (int k = 0; k < lengths; ++k) {
        const int len = pick(10, 60);
        if (pick(0, 1) == 0) {
            t.unlimited.insert(len);
        } else {
            t.finite[len] = pick(0, 3);
        }
    }
    const int items = pick(fewest, most);
    for (int k = 0; k < items; ++k) {
        if (kind == tiny_items::of_length_4_up)
            ++t.wanted[pick(4, 45)];
        else
            ++t.wanted[pick(0, 12) == 0 ? 0 : pick(1, 45)];
    }
    t.item_pieces = items;
    return t;
}

// Costs for the lengths of a tiny task, as an order with offcuts has them: now and then 0 or a
// few units, the length itself, or a cost up to twice the length (a length dearer than a longer
// one). Every stock length is named, so that the task's stock_lengths is set too.
inline void add_random_costs(std::mt19937& rng, lp_task& t) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::set<int> lengths(t.unlimited.begin(), t.unlimited.end());
    for (const auto& [len, n] : t.finite) lengths.insert(len);
    for (const int len : lengths) {
        t.stock_lengths.insert(len);
        switch (pick(0, 3)) {
            case 0:
                t.costs[len] = pick(0, 1) == 0 ? 0 : pick(1, 5);
                break;
            case 1:
                break;
            case 2:
                t.costs[len] = pick(1, 2 * len);
                break;
            default:
                t.costs[len] = 5 * pick(1, 8);
                break;
        }
    }
}
