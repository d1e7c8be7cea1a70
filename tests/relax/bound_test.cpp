// The bounds of a task against the optimum an exhaustive search finds for tiny tasks (one to three
// stock lengths, finite and unlimited, with cut loss), the proof alone with duals made wrong on
// purpose, one case per edge of the method, and the least sum of stock lengths.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "relax/relax.h"

namespace {

// The least pieces, the least stock length and the least cost of a complete plan, each over
// every plan.
struct optimum {
    bool exists = false;
    long long pieces = LLONG_MAX;
    long long stock_length = LLONG_MAX;
    long long cost = LLONG_MAX;
};

struct exhaustive {
    const bound_task& t;
    stock_costs costs;
    std::vector<int> items;                          // longest first
    std::vector<std::pair<size_t, long long>> bins;  // (stock index, folded load)
    std::vector<long long> used;
    optimum best;

    explicit exhaustive(const bound_task& task, stock_costs c = {})
        : t(task), costs(std::move(c)), used(task.stock.size(), 0) {
        for (const auto& [len, count] : t.wanted) items.insert(items.begin(), count, len);
        place(0, 0, 0, 0);
    }

    void place(size_t k, long long pieces, long long length, long long cost) {
        if (pieces >= best.pieces && length >= best.stock_length && cost >= best.cost) return;
        if (k == items.size()) {
            best.exists = true;
            best.pieces = std::min(best.pieces, pieces);
            best.stock_length = std::min(best.stock_length, length);
            best.cost = std::min(best.cost, cost);
            return;
        }
        const long long size = static_cast<long long>(items[k]) + t.cut_loss;
        // By index: the bins opened deeper down may move the vector.
        for (size_t b = 0; b < bins.size(); ++b) {
            const long long room =
                static_cast<long long>(t.stock[bins[b].first].length) + t.cut_loss;
            if (bins[b].second + size > room) continue;
            bins[b].second += size;
            place(k + 1, pieces, length, cost);
            bins[b].second -= size;
        }
        for (size_t s = 0; s < t.stock.size(); ++s) {
            const bound_stock& st = t.stock[s];
            if (items[k] > st.length || (!st.unlimited && used[s] >= st.available)) continue;
            ++used[s];
            bins.push_back({s, size});
            place(k + 1, pieces + 1, length + st.length, cost + piece_cost(costs, st.length));
            bins.pop_back();
            --used[s];
        }
    }
};

bound_task random_tiny_task(std::mt19937& rng) {
    bound_task t;
    const int cut_losses[] = {0, 0, 1, 3, -1};
    t.cut_loss = cut_losses[rng() % 5];
    const int n_lengths = 1 + static_cast<int>(rng() % 3);
    std::map<int, bound_stock> stock;
    for (int k = 0; k < n_lengths; ++k) {
        const int len = 10 + static_cast<int>(rng() % 31);
        bound_stock& s = stock[len];
        s.length = len;
        if (rng() % 2) {
            s.unlimited = true;
        } else {
            s.available += rng() % 4;
        }
    }
    for (const auto& [len, s] : stock) t.stock.push_back(s);
    const int pieces = 1 + static_cast<int>(rng() % 7);
    for (int k = 0; k < pieces; ++k) ++t.wanted[3 + static_cast<int>(rng() % 28)];
    return t;
}

lp_model pieces_relaxation(const bound_task& t) {
    lp_model lp;
    for (const auto& [len, count] : t.wanted) {
        lp.items.sizes.push_back(static_cast<long long>(len) + t.cut_loss);
        lp.items.counts.push_back(count);
    }
    for (const bound_stock& s : t.stock)
        lp.stock.push_back(
            {static_cast<long long>(s.length) + t.cut_loss, 1, s.unlimited ? -1 : s.available});
    return lp;
}

TEST(Bounds, NeverExceedTheOptimumOfTinyTasks) {
    std::mt19937 rng(11);
    int with_plan = 0, proven_infeasible = 0, at_optimum = 0;
    for (int round = 0; round < 250; ++round) {
        SCOPED_TRACE(round);
        const bound_task t = random_tiny_task(rng);
        const optimum opt = exhaustive(t).best;
        const task_bounds b = compute_bounds(t, {});
        if (b.infeasible != infeasibility::none) {
            EXPECT_FALSE(opt.exists) << "claims that no complete plan exists";
            ++proven_infeasible;
            continue;
        }
        if (!opt.exists) continue;
        ++with_plan;
        ASSERT_TRUE(b.pieces && b.stock_length);
        EXPECT_LE(*b.pieces, opt.pieces);
        EXPECT_LE(*b.stock_length, opt.stock_length);
        at_optimum += *b.pieces == opt.pieces && *b.stock_length == opt.stock_length;
    }
    // The draws must reach both kinds of task, and the bounds must be strong, not merely valid.
    EXPECT_GT(with_plan, 100);
    EXPECT_GT(proven_infeasible, 20);
    EXPECT_GT(at_optimum, with_plan * 8 / 10);
}

// Costs of the task's lengths: now and then 0, a few units, the length itself or up to twice it.
stock_costs random_costs(std::mt19937& rng, const bound_task& t) {
    stock_costs costs;
    for (const bound_stock& s : t.stock) {
        switch (rng() % 4) {
            case 0:
                costs[s.length] = rng() % 2 == 0 ? 0 : 1 + static_cast<long long>(rng() % 5);
                break;
            case 1:
                break;  // its length
            case 2:
                costs[s.length] = 1 + static_cast<long long>(rng() % (2 * s.length));
                break;
            default:
                costs[s.length] = 5 * (1 + static_cast<long long>(rng() % 8));
                break;
        }
    }
    return costs;
}

// The bound on cost against the least cost over every plan; without costs it is the bound on the
// stock length.
TEST(CostBound, NeverExceedsTheLeastCostOfTinyTasks) {
    std::mt19937 rng(31);
    int with_plan = 0, proven_infeasible = 0, at_optimum = 0;
    for (int round = 0; round < 250; ++round) {
        SCOPED_TRACE(round);
        const bound_task t = random_tiny_task(rng);
        const stock_costs costs = random_costs(rng, t);
        const optimum opt = exhaustive(t, costs).best;
        const cost_bound b = compute_cost_bound(t, costs, {});
        EXPECT_EQ(compute_cost_bound(t, {}, {}).cost, compute_bounds(t, {}).stock_length);
        if (b.infeasible != infeasibility::none) {
            EXPECT_FALSE(opt.exists) << "claims that no complete plan exists";
            ++proven_infeasible;
            continue;
        }
        if (!opt.exists) continue;
        ++with_plan;
        ASSERT_TRUE(b.cost);
        EXPECT_LE(*b.cost, opt.cost);
        at_optimum += *b.cost == opt.cost;
    }
    EXPECT_GT(with_plan, 100);
    EXPECT_GT(proven_infeasible, 20);
    EXPECT_GT(at_optimum, with_plan * 7 / 10);
}

TEST(Proof, WrongDualsStillGiveABoundNoLargerThanTheOptimum) {
    std::mt19937 rng(5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const bound_task t = random_tiny_task(rng);
        const optimum opt = exhaustive(t).best;
        if (!opt.exists) continue;
        const lp_model lp = pieces_relaxation(t);
        const lp_solution sol = solve_relaxation(lp, {}, {});
        ASSERT_EQ(sol.end, lp_end::solved);
        const size_t n = lp.items.sizes.size();
        std::vector<std::vector<double>> wrong;
        for (const double factor : {1.0, 1.5, 1000.0, -1.0}) {
            wrong.push_back(sol.item_duals);
            for (double& y : wrong.back()) y *= factor;
        }
        wrong.push_back(std::vector<double>(n, nan));
        wrong.push_back(std::vector<double>(n, inf));
        wrong.push_back(std::vector<double>(n, 1e300));
        std::vector<double> noisy(n);
        for (double& y : noisy) y = static_cast<double>(rng() % 2000) / 1000.0 - 0.5;
        wrong.push_back(noisy);
        for (const auto& y : wrong) {
            const dual_proof p = prove_from_duals(lp, y, default_knapsack_nodes);
            ASSERT_TRUE(p.ok);
            EXPECT_LE(proven_ceiling(p), opt.pieces);
        }
        // The right duals prove the relaxation's value, rounded up.
        const dual_proof right = prove_from_duals(lp, sol.item_duals, default_knapsack_nodes);
        EXPECT_EQ(proven_ceiling(right), static_cast<long long>(std::ceil(sol.objective - 1e-6)));
    }
}

TEST(Proof, DoesNotRoundAValueJustAboveAnIntegerUp) {
    // Two items of 50 fill a piece of 100 exactly: the optimum is 1 piece, and duals a hair
    // above 0.5 (as a solver may return them) must not prove 2.
    const lp_model lp{{{50}, {2}}, {{100, 1, -1}}};
    const dual_proof p = prove_from_duals(lp, {0.5 + 1e-12}, default_knapsack_nodes);
    EXPECT_EQ(proven_ceiling(p), 1);
}

struct edge_case {
    const char* name;
    bound_task task;
    std::optional<long long> simple_pieces;  // as cutplan finds it for one stock length
    std::optional<long long> pieces, stock_length;
    bound_method pieces_method, stock_length_method;
    infeasibility infeasible = infeasibility::none;
};

TEST(Bounds, EdgeCases) {
    using m = bound_method;
    const std::optional<long long> none;
    const edge_case cases[] = {
        {"no items: the empty plan", {0, {}, {{100, true, 0}}}, none, 0, 0, m::lp, m::lp},
        {"an item longer than every piece",
         {0, {{30, 2}, {120, 1}}, {{100, true, 0}, {110, false, 5}}},
         none,
         none,
         none,
         m::none,
         m::none,
         infeasibility::item_too_long},
        {"finite stock that runs out: 3 items of 60, 2 pieces of 100",
         {0, {{60, 3}}, {{100, false, 2}}},
         none,
         none,
         none,
         m::none,
         m::none,
         infeasibility::relaxation},
        {"finite stock beside a longer unlimited length that holds two items",
         {0, {{60, 3}}, {{100, false, 2}, {130, true, 0}}},
         none,
         2,
         200,
         m::lp,
         m::lp},
        {"zero cut loss: 4 items of 50 fill two pieces of 100",
         {0, {{50, 4}}, {{100, true, 0}}},
         none,
         2,
         200,
         m::lp,
         m::lp},
        {"a cut loss larger than a piece: one item per piece",
         {150, {{30, 3}}, {{100, true, 0}}},
         none,
         3,
         300,
         m::lp,
         m::lp},
        {"a non-positive folded size: the simple bounds only, none on the stock length",
         {-5, {{5, 2}, {52, 2}}, {{100, true, 0}}},
         2,
         2,
         none,
         m::simple,
         m::none},
        {"several lengths: 166.7 raised to 200, the least sum of 100, 120 and 150 above it",
         {0, {{33, 5}}, {{100, true, 0}, {120, true, 0}, {150, true, 0}}},
         none,
         2,
         200,
         m::lp,
         m::lp},
        {"an item of length 0, and more item length than the one finite piece",
         {0, {{0, 1}, {90, 2}}, {{100, false, 1}}},
         none,
         none,
         none,
         m::none,
         m::none,
         infeasibility::stock_sums},
        {"the same beyond every table of sums: the pieces run out before the items' length",
         {0, {{0, 1}, {60000000, 4}}, {{99999999, false, 1}, {100000000, false, 1}}},
         none,
         none,
         none,
         m::none,
         m::none,
         infeasibility::stock_sums},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        bound_options o;
        o.simple_pieces = c.simple_pieces;
        const task_bounds b = compute_bounds(c.task, o);
        EXPECT_EQ(b.infeasible, c.infeasible);
        EXPECT_EQ(b.pieces, c.pieces);
        EXPECT_EQ(b.stock_length, c.stock_length);
        EXPECT_EQ(b.pieces_method, c.pieces_method);
        EXPECT_EQ(b.stock_length_method, c.stock_length_method);
    }
}

TEST(Bounds, ARoundLimitGivesAWeakerBoundThatIsStillProven) {
    // 40 items of 7 lengths on one length: the relaxation needs rounds of pricing.
    bound_task t{0, {}, {{1000, true, 0}}};
    for (int k = 0; k < 7; ++k) t.wanted[230 + 37 * k] = 3 + k;
    const task_bounds solved = compute_bounds(t, {});
    bound_options cut;
    cut.rounds = 0;
    const task_bounds early = compute_bounds(t, cut);
    EXPECT_EQ(solved.pieces_method, bound_method::lp);
    EXPECT_NE(early.pieces_method, bound_method::lp);
    EXPECT_EQ(early.rounds_pieces, 0);
    EXPECT_LE(*early.pieces, *solved.pieces);
    // Items above half a piece: the first relaxation, before any pricing, proves more than the
    // items' length does, and says that it stopped early.
    const bound_task halves{0, {{600, 3}, {700, 2}}, {{1000, true, 0}}};
    const task_bounds first = compute_bounds(halves, cut);
    EXPECT_EQ(first.pieces, 5);
    EXPECT_EQ(first.pieces_method, bound_method::lp_limit);
    bound_options stop;
    stop.stop = [] { return true; };
    EXPECT_EQ(compute_bounds(halves, stop).pieces_method, bound_method::lp_limit);
}

// Stock lengths 1 to n and items 1 to n, one piece of each: every piece is cut whole, so the
// least plan takes all n pieces and their whole length, n (n + 1) / 2.
bound_task one_of_each(int n) {
    bound_task t;
    for (int len = 1; len <= n; ++len) {
        t.wanted[len] = 1;
        t.stock.push_back({len, false, 1});
    }
    return t;
}

// The limit under which the family's largest task is measured. Under the sanitizers the knapsacks
// run many times slower than in the optimised build, where the default limit takes two seconds
// there: a tenth of it takes the same paths (the relaxation cut short by its work, the simple
// bounds taken) in about as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long family_work = default_bound_work / 10;
#else
constexpr long long family_work = default_bound_work;
#endif

TEST(Bounds, OnePieceOfEachLengthEndsAtItsOptimum) {
    using m = bound_method;
    const struct {
        int n;
        long long work;
        bound_method pieces_method, stock_length_method;
    } cases[] = {
        {250, default_bound_work, m::lp, m::lp},  // the relaxation solved
        // The relaxation cut short by its work: the fewest pieces that reach the items' length,
        // and the items' length proven by the relaxation's first duals (each item worth its
        // length), not above the simple bound.
        {600, 100000000, m::simple, m::lp_limit},
        {1000, 100000000, m::simple, m::lp_limit},
        {3000, family_work, m::simple, m::lp_limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        bound_options o;
        o.work = c.work;
        o.work_grows = false;
        const task_bounds b = compute_bounds(one_of_each(c.n), o);
        EXPECT_EQ(b.pieces, c.n);
        EXPECT_EQ(b.stock_length, static_cast<long long>(c.n) * (c.n + 1) / 2);
        EXPECT_EQ(b.pieces_method, c.pieces_method);
        EXPECT_EQ(b.stock_length_method, c.stock_length_method);
        // Past the limit by its last steps at most: the proof's fractional bound per length.
        EXPECT_LE(b.work, c.work + 2LL * c.n * c.n * item_units);
    }
    // Work counted, not timed: the same task cut short at the same place gives the same bounds.
    bound_options o;
    o.work = 100000000;
    o.work_grows = false;
    const task_bounds first = compute_bounds(one_of_each(600), o);
    const task_bounds again = compute_bounds(one_of_each(600), o);
    EXPECT_EQ(first.rounds_pieces, again.rounds_pieces);
    EXPECT_EQ(first.rounds_stock_length, again.rounds_stock_length);
    EXPECT_EQ(first.work, again.work);
}

TEST(Proof, DualsAboveTheCostThatFiniteLengthsBalanceProveTheirValue) {
    // The optimal duals of the family's pieces relaxation: an item of length i is worth i, and a
    // length L of one piece is charged L - 1. Duals up to 600 for a cost of 1 must not be cut
    // down while the charges stay as they are: the proof is 600, not 0.
    const bound_task t = one_of_each(600);
    const lp_model lp = pieces_relaxation(t);
    std::vector<double> y;
    for (const auto& [len, count] : t.wanted) y.push_back(len);
    const dual_proof p = prove_from_duals(lp, y, default_knapsack_nodes);
    EXPECT_TRUE(p.exact_knapsacks);
    EXPECT_EQ(proven_ceiling(p), 600);
}

TEST(Bounds, TheDefaultWorkGrowsWithThePiecesWantedUpToItsMost) {
    const auto limit = [](std::map<int, long long> wanted, bool grows, long long work) {
        bound_options o;
        o.work = work;
        o.work_grows = grows;
        return bound_work_limit(bound_task{0, std::move(wanted), {{100, true, 0}}}, o);
    };
    // A few thousand pieces keep the default; a hundred thousand get 150,000 units each; a huge
    // count, even one near the largest number, the most.
    EXPECT_EQ(limit({{10, 3000}}, true, default_bound_work), default_bound_work);
    EXPECT_EQ(limit({{10, 60000}, {20, 40000}}, true, default_bound_work), 15000000000);
    EXPECT_EQ(limit({{10, 1000000}}, true, default_bound_work), most_bound_work);
    EXPECT_EQ(limit({{10, LLONG_MAX}, {20, LLONG_MAX}}, true, default_bound_work), most_bound_work);
    // A limit given is the limit.
    EXPECT_EQ(limit({{10, 1000000}}, false, 1000), 1000);
    EXPECT_EQ(limit({{10, 100}}, true, 40000000000), 40000000000);
}

TEST(Bounds, LeastStockSum) {
    const bound_task t{
        0, {{40, 1}}, {{30, true, 0}, {100, false, 1}, {120, true, 0}, {150, false, 0}}};
    // Usable: 100 (one piece) and 120; 30 holds no item, 150 has no piece.
    EXPECT_EQ(least_stock_sum(t, 1), 100);
    EXPECT_EQ(least_stock_sum(t, 101), 120);
    EXPECT_EQ(least_stock_sum(t, 201), 220);
    EXPECT_EQ(least_stock_sum(t, 221), 240);
    const bound_task finite{0, {{40, 1}}, {{100, false, 1}, {70, false, 1}}};
    EXPECT_EQ(least_stock_sum(finite, 101), 170);
    EXPECT_EQ(least_stock_sum(finite, 171), std::nullopt);
    // Beyond the table, a multiple of the common divisor only.
    const bound_task wide{0, {{40, 1}}, {{100, false, 1}, {70, false, 1}}};
    EXPECT_EQ(least_stock_sum(wide, 1000000000), 1000000000);
}

TEST(Bounds, LeastCostSum) {
    // Usable: 100 (one piece) and 120 (unlimited); 30 holds no item.
    const bound_task t{0, {{40, 1}}, {{30, true, 0}, {100, false, 1}, {120, true, 0}}};
    const stock_costs dear_short{{100, 6}, {120, 4}}, free_short{{100, 0}, {120, 4}};
    EXPECT_EQ(least_cost_sum(t, dear_short, 5), 6);
    EXPECT_EQ(least_cost_sum(t, dear_short, 7), 8);
    EXPECT_EQ(least_cost_sum(t, dear_short, 11), 12);
    EXPECT_EQ(least_cost_sum(t, {{30, 1}}, 101), 120);  // the costs of unusable lengths count not
    // A usable length that costs nothing adds nothing to a sum; where all do, nothing is raised.
    EXPECT_EQ(least_cost_sum(t, free_short, 5), 8);
    EXPECT_EQ(least_cost_sum(t, {{100, 0}, {120, 0}}, 5), 5);
}

TEST(Bounds, FewestPiecesReaching) {
    // Usable: 100 (two pieces), 120 (unlimited), 150 (one piece); 30 holds no item.
    const bound_task t{
        0, {{40, 1}}, {{30, true, 0}, {100, false, 2}, {120, true, 0}, {150, false, 1}}};
    EXPECT_EQ(fewest_pieces_reaching(t, 0), 0);
    EXPECT_EQ(fewest_pieces_reaching(t, 150), 1);
    EXPECT_EQ(fewest_pieces_reaching(t, 151), 2);  // 150, then the unlimited 120
    EXPECT_EQ(fewest_pieces_reaching(t, 150 + 120 * 5 + 1), 7);
    // Finite pieces only: the longest first, until the supply runs out.
    const bound_task finite{0, {{40, 1}}, {{100, false, 2}, {150, false, 1}}};
    EXPECT_EQ(fewest_pieces_reaching(finite, 251), 3);
    EXPECT_EQ(fewest_pieces_reaching(finite, 350), 3);
    EXPECT_EQ(fewest_pieces_reaching(finite, 351), std::nullopt);
}

TEST(Bounds, TaskAsTheSolverProgramsExpandIt) {
    // The expansion's worked example: of three pieces of 700 two enter the stock, 1000 is
    // unlimited beside its finite line.
    task_file f;
    f.stock_lines = {{1000, 2, 2}, {1000, -1, 3}, {700, 3, 4}, {400, 5, 5}};
    f.item_lines = {{600, 2, 6}, {800, 3, 7}, {900, 0, 8}};
    expanded_task x;
    ASSERT_EQ(expand_task(f, -1, 1000, x).status, read_status::ok);
    const bound_task b = bound_task_of(f, x);
    ASSERT_EQ(b.stock.size(), 3u);
    EXPECT_EQ(b.stock[0].length, 400);
    EXPECT_EQ(b.stock[0].available, 0);
    EXPECT_EQ(b.stock[1].length, 700);
    EXPECT_EQ(b.stock[1].available, 2);
    EXPECT_TRUE(b.stock[2].unlimited);
    EXPECT_EQ(b.wanted, (std::map<int, long long>{{600, 2}, {800, 3}}));
}

}  // namespace
