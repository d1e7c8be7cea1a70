// The driver's Lagrangian bound and its early end against the relaxation solved to the end, on
// random small tasks of one and several stock lengths, finite and unlimited, priced per piece and
// per length, plain and stabilised; the first-fit plans a stabilised solve starts from; and a
// task of the bound's random benchmark kind under the default limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "relax/relax.h"

namespace {

lp_model random_model(std::mt19937& rng, bool cost_is_length) {
    lp_model lp;
    const int n_lengths = 1 + static_cast<int>(rng() % 3);
    long long longest = 0;
    for (int k = 0; k < n_lengths; ++k) {
        const long long capacity = 60 + static_cast<long long>(rng() % 61);
        longest = std::max(longest, capacity);
        // Unlimited or up to 11 pieces: about half the tasks of finite lengths only are
        // infeasible, and skipped.
        const long long supply = rng() % 2 ? -1 : static_cast<long long>(rng() % 12);
        lp.stock.push_back({capacity, cost_is_length ? capacity : 1, supply});
    }
    const int n_items = 2 + static_cast<int>(rng() % 12);
    std::set<long long> sizes;
    while (static_cast<int>(sizes.size()) < n_items)
        sizes.insert(5 + static_cast<long long>(rng() % (longest - 4)));
    for (const long long size : sizes) {
        lp.items.sizes.push_back(size);
        lp.items.counts.push_back(1 + static_cast<long long>(rng() % 8));
    }
    return lp;
}

TEST(Relaxation, LagrangianBoundStaysBelowTheRelaxationAndItsEarlyEndKeepsTheCeiling) {
    std::mt19937 rng(2718);
    int proven = 0, solved = 0;  // tasks solved; of them, early ends proven
    for (int round = 0; round < 240; ++round) {
        const bool cost_is_length = round % 2 == 1;
        const bool exchanges = round % 4 >= 2;
        const lp_model lp = random_model(rng, cost_is_length);
        SCOPED_TRACE(testing::Message() << "task " << round);
        lp_limits full;
        full.exchanges = exchanges;
        const lp_solution all = solve_relaxation(lp, {}, full);
        if (all.end == lp_end::infeasible) continue;
        ASSERT_EQ(all.end, lp_end::solved);
        ++solved;
        const double tolerance = 1e-6 * std::max(1.0, all.objective);
        EXPECT_LE(all.lagrangian, all.objective + tolerance);
        const long long ceiling = static_cast<long long>(std::ceil(all.objective - tolerance));

        lp_limits early = full;
        early.round_up = [](long long v) { return v; };
        const lp_solution cut = solve_relaxation(lp, {}, early);
        ASSERT_TRUE(cut.end == lp_end::solved || cut.end == lp_end::proven);
        EXPECT_LE(cut.lagrangian, all.objective + tolerance);
        EXPECT_LE(cut.rounds, all.rounds);
        // The duals of the early end's bound prove, exactly, what a full solve proves.
        const std::vector<double>& duals =
            cut.end == lp_end::proven ? cut.bound_duals : cut.item_duals;
        const dual_proof proof = prove_from_duals(lp, duals, default_knapsack_nodes);
        ASSERT_TRUE(proof.ok);
        EXPECT_EQ(proven_ceiling(proof), ceiling);
        if (cut.end == lp_end::proven) {
            ++proven;
            EXPECT_EQ(cut.ceiling, ceiling);
        }

        // Stabilised, from first-fit plans, with a bound raised to whole steps of 7: an early
        // end proves the raised ceiling of a full solve, though its own ceiling may lie below.
        const auto raise = [](long long v) { return (v + 6) / 7 * 7; };
        lp_limits raised = early;
        raised.stabilised = true;
        raised.round_up = raise;
        const lp_solution r = solve_relaxation(lp, {}, raised);
        ASSERT_TRUE(r.end == lp_end::solved || r.end == lp_end::proven);
        EXPECT_LE(r.lagrangian, all.objective + tolerance);
        const dual_proof rp = prove_from_duals(
            lp, r.bound_duals.empty() ? r.item_duals : r.bound_duals, default_knapsack_nodes);
        ASSERT_TRUE(rp.ok);
        EXPECT_EQ(raise(proven_ceiling(rp)), raise(ceiling));
        if (r.end == lp_end::proven) {
            EXPECT_EQ(r.ceiling, raise(ceiling));
        }
    }
    // The draws make both ends common: a test of neither would prove nothing.
    EXPECT_GT(solved, 100);
    EXPECT_GT(proven, 30);
}

TEST(Relaxation, FirstFitPlansFitTheirLengthsAndFillThemExactlyWhereTwoItemsCan) {
    // Longest first would cut 4 + 4 from a length of 10 and waste 2; 4 + 3 + 3 wastes nothing.
    lp_model small;
    small.stock.push_back({10, 10, -1});
    small.items.sizes = {4, 3};
    small.items.counts = {3, 2};
    const std::vector<pattern> first = first_fit_patterns(small);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].items, (std::vector<std::pair<int, long long>>{{0, 1}, {1, 2}}));

    std::mt19937 rng(31);
    int planned = 0;
    for (int round = 0; round < 200; ++round) {
        const lp_model lp = random_model(rng, round % 2 == 1);
        SCOPED_TRACE(testing::Message() << "task " << round);
        const std::vector<pattern> plans = first_fit_patterns(lp);
        const bool unlimited = std::any_of(lp.stock.begin(), lp.stock.end(),
                                           [](const lp_stock& s) { return s.supply < 0; });
        // Without an unlimited length no start: the supply might not hold it.
        EXPECT_EQ(plans.empty(), !unlimited);
        planned += !plans.empty();
        std::vector<bool> covered(lp.items.sizes.size(), false);
        for (const pattern& p : plans) {
            const lp_stock& s = lp.stock[p.stock];
            EXPECT_NE(s.supply, 0);
            long long used = 0;
            for (const auto& [i, copies] : p.items) {
                EXPECT_GE(copies, 1);
                EXPECT_LE(copies, lp.items.counts[i]);
                used += copies * lp.items.sizes[i];
                covered[i] = true;
            }
            EXPECT_LE(used, s.capacity);
        }
        // Every item that fits an unlimited length is in a plan of it.
        for (size_t i = 0; i < covered.size(); ++i)
            for (const lp_stock& s : lp.stock)
                if (s.supply < 0 && lp.items.sizes[i] <= s.capacity) {
                    EXPECT_TRUE(covered[i]);
                }
    }
    EXPECT_GT(planned, 50);
}

TEST(Relaxation, DefaultLimitsProveTheCeilingOfARandomBenchmarkTask) {
    // As bench/random_tasks writes its first task: 1,000 items of lengths 200 to 800 drawn from
    // std::mt19937 seeded 1, one unlimited length of 1,000.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> length(200, 800);
    bound_task t;
    for (int k = 0; k < 1000; ++k) ++t.wanted[length(rng)];
    t.stock.push_back({1000, true, 0});
    const task_bounds b = compute_bounds(t, {});
    EXPECT_EQ(b.pieces_method, bound_method::lp);
    EXPECT_EQ(b.stock_length_method, bound_method::lp);
    EXPECT_EQ(b.pieces, 511);
    EXPECT_EQ(b.stock_length, 511000);
}

}  // namespace
