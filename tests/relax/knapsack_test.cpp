// The pricing knapsack against every pattern of small random instances, by the table, by branch
// and bound alone, and cut short by its node limit; capacities up to 2^31 that no table holds; and
// a search ended by the work it may spend or by a stop.
#include <gtest/gtest.h>

#include <random>

#include "relax/relax.h"

namespace {

// The best value over every pattern, by enumeration; integers keep it exact.
long long enumerate(const pattern_items& it, const std::vector<long long>& values, long long cap,
                    size_t k = 0) {
    if (k == it.sizes.size()) return 0;
    long long best = 0;
    for (long long t = 0; t <= it.counts[k] && t * it.sizes[k] <= cap; ++t)
        best = std::max(best, t * std::max(values[k], 0LL) +
                                  enumerate(it, values, cap - t * it.sizes[k], k + 1));
    return best;
}

bool fits(const pattern_items& it, const std::vector<std::pair<int, long long>>& p, long long cap) {
    long long used = 0;
    for (const auto& [i, copies] : p) {
        if (copies <= 0 || copies > it.counts[i]) return false;
        used += copies * it.sizes[i];
    }
    return used <= cap;
}

TEST(Knapsack, FindsTheBestPatternOfSmallInstances) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        pattern_items it;
        std::vector<long long> values;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) {
            it.sizes.push_back(1 + rng() % 40);
            it.counts.push_back(1 + rng() % 4);
            values.push_back(static_cast<long long>(rng() % 50) - 10);  // some 0 or below
        }
        const long long cap = rng() % 120;
        const long long best = enumerate(it, values, cap);
        const std::vector<double> dv(values.begin(), values.end());
        const std::vector<__int128> iv(values.begin(), values.end());
        for (const bool table : {true, false}) {
            const priced_pattern p = best_pattern(it, dv, cap, default_knapsack_nodes, table);
            EXPECT_TRUE(p.exact);
            EXPECT_EQ(p.value, static_cast<double>(best)) << "table " << table;
            EXPECT_TRUE(fits(it, p.items, cap));
        }
        bool exact = false;
        EXPECT_EQ(pattern_value_bound(it, iv, cap, default_knapsack_nodes, exact), best);
        EXPECT_TRUE(exact);
        // One node is not enough to finish, but the bound stays an upper bound.
        const priced_pattern cut = best_pattern(it, dv, cap, 1, false);
        EXPECT_TRUE(fits(it, cut.items, cap));
        EXPECT_LE(cut.value, static_cast<double>(best));
        pattern_items wide = it;
        for (long long& c : wide.counts) c *= 1000;  // many copies: the search has many nodes
        const __int128 wide_best =
            pattern_value_bound(wide, iv, cap * 1000, default_knapsack_nodes, exact);
        EXPECT_TRUE(exact);
        EXPECT_GE(pattern_value_bound(wide, iv, cap * 1000, 2, exact), wide_best);
    }
}

TEST(Knapsack, HandlesCapacitiesUpTo2To31) {
    // Folded sizes of lengths near 2^31 with a cut loss of 5: no table, the search alone.
    const long long cap = 2147483647LL + 5;
    pattern_items it{{cap, 1073741826, 715827884}, {3, 2, 4}};
    const priced_pattern p = best_pattern(it, {10.0, 6.0, 3.0}, cap, default_knapsack_nodes);
    EXPECT_TRUE(p.exact);
    EXPECT_EQ(p.value, 12.0) << "two halves beat one whole piece";
    EXPECT_TRUE(fits(it, p.items, cap));
    bool exact = false;
    const std::vector<__int128> iv{1LL << 40, 1LL << 39, 1LL << 38};
    EXPECT_EQ(pattern_value_bound(it, iv, cap, default_knapsack_nodes, exact),
              static_cast<__int128>(1) << 40);
    EXPECT_TRUE(exact);
}

// 40 items of nearly equal density and a capacity above every table: a search of many nodes.
struct hard_search {
    pattern_items it;
    std::vector<double> dv;
    std::vector<__int128> iv;
    long long cap = 3000001;
    hard_search() {
        std::mt19937 rng(3);
        for (int i = 0; i < 40; ++i) {
            const long long size = 100000 + rng() % 100000;
            it.sizes.push_back(size);
            it.counts.push_back(1);
            iv.push_back(size * 1000 + rng() % 2000);
            dv.push_back(static_cast<double>(iv.back()));
        }
    }
};

TEST(Knapsack, EndsWhereItsWorkRunsOutOrAStopAsks) {
    const long long stop_poll_units = stop_poll_nodes * node_units;
    const hard_search h;
    work_meter ample;
    const priced_pattern full =
        best_pattern(h.it, h.dv, h.cap, default_knapsack_nodes, true, &ample);
    ASSERT_TRUE(full.exact);
    ASSERT_GT(ample.spent, 100 * stop_poll_units) << "the instance is too easy to show a stop";
    EXPECT_EQ(full.items, best_pattern(h.it, h.dv, h.cap, default_knapsack_nodes).items);

    const struct {
        const char* name;
        long long limit;
        int stop_from_call;  // the stop test's first true answer; 0: never
    } cases[] = {{"the work runs out", 20 * stop_poll_units, 0},
                 {"a stop comes during the search", LLONG_MAX, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meter = [&] {
            work_meter w;
            w.limit = c.limit;
            if (c.stop_from_call > 0)
                w.stop = [&c, n = 0]() mutable { return ++n >= c.stop_from_call; };
            return w;
        };
        work_meter w = meter();
        const priced_pattern cut =
            best_pattern(h.it, h.dv, h.cap, default_knapsack_nodes, true, &w);
        EXPECT_FALSE(cut.exact);
        EXPECT_LE(cut.value, full.value);
        EXPECT_LT(w.spent, 25 * stop_poll_units);  // a few polls of the stop test at most
        w = meter();
        bool exact = true;
        const __int128 bound =
            pattern_value_bound(h.it, h.iv, h.cap, default_knapsack_nodes, exact, &w);
        EXPECT_FALSE(exact);
        EXPECT_GE(bound, static_cast<__int128>(full.value));  // the fractional bound, still above
        EXPECT_LT(w.spent, 25 * stop_poll_units);
    }
}

}  // namespace
