// The driver's Lagrangian bound and its early end against the relaxation solved to the end, on
// random small tasks of one and several stock lengths, finite and unlimited, priced per piece and
// per length; and a task of the bound's random benchmark kind under the default limits.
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
    }
    // The draws make both ends common: a test of neither would prove nothing.
    EXPECT_GT(solved, 100);
    EXPECT_GT(proven, 30);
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
