// Residual rounding: the relaxation of what is left is solved, the whole copies of its patterns
// are taken into the plan, and the rest is solved again, until every item is cut. ZELORlp runs
// it once per task, before the improvement, with the stop test of its budget and its signals.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "planning/planning.h"

namespace {

// A value this close below a whole number counts as that number: 2.9999999 is 3.
constexpr double whole_tolerance = 1e-6;

// A relaxation keeps this many patterns per row and more, dropping idle ones beyond twice that.
constexpr size_t kept_columns_per_row = 2;
constexpr size_t kept_columns = 100;

// A stand-in for a copy of an item costs this many times the dearest stock length's cost.
constexpr double stand_in_cost = 1000;

using column_key = std::pair<int, std::vector<std::pair<int, long long>>>;

struct state {
    const pattern_task* task;
    std::vector<long long> demand;  // per item, pieces not yet cut
    std::vector<long long> left;    // per length, pieces not yet taken; -1 unlimited
    std::vector<double> in_use;     // per length, the pieces the last relaxation still uses
    std::vector<pattern_copies> cuts;

    // The pattern with every item's copies cut down to the demand left; no items when none is.
    pattern trimmed(const pattern& p) const {
        pattern out{p.stock, {}};
        for (const auto& [i, copies] : p.items) {
            const long long keep = std::min(copies, demand[i]);
            if (keep > 0) out.items.push_back({i, keep});
        }
        return out;
    }

    // The cheapest length, of equal costs the shortest, that costs less than p's own (or as much
    // and is shorter) and holds p with supply beyond what the relaxation still uses for copies
    // more pieces; or p's own length. Without costs: the shortest such length below p's.
    int destination(const pattern& p, long long copies) const {
        const long long need = pattern_need(*task, p);
        const std::vector<long long>& cost = task->cost;
        int best = p.stock;
        for (size_t s = 0; s < task->stock.size(); ++s) {
            if (cost[s] > cost[best] || (cost[s] == cost[best] && static_cast<int>(s) >= best))
                continue;
            if (task->stock[s] < need) continue;
            if (left[s] < 0 || static_cast<double>(left[s] - copies) >= in_use[s] - 1e-9)
                best = static_cast<int>(s);
        }
        return best;
    }

    // Takes up to n copies of p, each trimmed to the demand left, and sends them on; the
    // copies taken (0 when p holds nothing that is still wanted).
    long long take(const pattern& p, long long n) {
        long long taken = 0;
        in_use[p.stock] -= static_cast<double>(n);
        while (taken < n && !p.items.empty()) {
            if (left[p.stock] == 0) break;
            // Whole copies while the demand holds them; then one trimmed copy at a time.
            long long fit = n - taken;
            for (const auto& [i, copies] : p.items) fit = std::min(fit, demand[i] / copies);
            pattern q = p;
            if (fit == 0) {
                q = trimmed(p);
                if (q.items.empty()) break;
                fit = 1;
            }
            if (left[p.stock] > 0) fit = std::min(fit, left[p.stock]);
            q.stock = destination(q, fit);
            for (const auto& [i, copies] : q.items) demand[i] -= copies * fit;
            if (left[q.stock] > 0) left[q.stock] -= fit;
            cuts.push_back({q, fit});
            taken += fit;
        }
        return taken;
    }

    bool done() const {
        return std::all_of(demand.begin(), demand.end(), [](long long d) { return d == 0; });
    }
};

}  // namespace

std::optional<long long> proven_cost(const pattern_task& t, const std::vector<double>& item_duals,
                                     long long knapsack_nodes) {
    const residual_model r = residual_of(t, t.demand, t.supply);
    long long bound = proven_ceiling(prove_from_duals(r.model, item_duals, knapsack_nodes));
    bound_task b;
    b.cut_loss = t.cut_loss;
    long long item_length = 0;
    for (size_t i = 0; i < t.items.size(); ++i) {
        b.wanted[t.items[i]] = t.demand[i];
        item_length += static_cast<long long>(t.items[i]) * t.demand[i];
    }
    stock_costs costs;
    for (size_t s = 0; s < t.stock.size(); ++s) {
        b.stock.push_back({t.stock[s], t.supply[s] < 0, t.supply[s] < 0 ? 0 : t.supply[s]});
        if (t.cost[s] != t.stock[s]) costs[t.stock[s]] = t.cost[s];
    }
    if (t.cut_loss >= 0) bound = std::max(bound, least_cost_per_length(b, costs, item_length));
    return least_cost_sum(b, costs, bound);
}

rounding residual_rounding(const pattern_task& t, const round_limits& limits,
                           std::optional<long long> enough) {
    rounding out;
    if (t.items.empty()) {
        out.complete = true;
        out.bound = 0;
        return out;
    }
    state st{&t, t.demand, t.supply, std::vector<double>(t.stock.size(), 0.0), {}};
    const auto stopped = [&] { return limits.stop && limits.stop(); };
    lp_limits lp;
    lp.knapsack_nodes = limits.knapsack_nodes;
    lp.stop = limits.stop;
    lp.keep_columns = kept_columns_per_row * t.items.size() + kept_columns;

    // The improvement chooses among the patterns of the whole task's relaxations and those that
    // later relaxations use.
    std::set<column_key> known;
    const auto keep = [&](const lp_solution& sol, bool all) {
        out.work += sol.work;
        for (size_t k = 0; k < sol.columns.size(); ++k) {
            const pattern& p = sol.columns[k];
            if ((all || sol.values[k] > 0) && known.insert({p.stock, p.items}).second)
                out.columns.push_back(p);
        }
    };
    // Each relaxation of the whole task proves a bound; the larger counts.
    const auto prove = [&](const lp_solution& sol) {
        const std::optional<long long> b = proven_cost(t, sol.item_duals, limits.knapsack_nodes);
        if (b && (!out.bound || *b > *out.bound)) out.bound = b;
        out.root_end = sol.end;
        out.root_duals = sol.item_duals;
    };

    // Every item and every length of t is in the first relaxation, by the same index. It is
    // solved with exchanges, which cut its rounds, then again without them from the patterns in
    // use, whose values then cover the demand: that model lives on for the rest.
    const lp_model model = residual_of(t, t.demand, t.supply).model;
    lp.rounds = limits.first_rounds;
    lp.exchanges = true;
    const lp_solution ex = solve_relaxation(model, {}, lp);
    lp.exchanges = false;
    keep(ex, true);
    prove(ex);
    std::vector<pattern> start;
    for (size_t k = 0; k < ex.columns.size(); ++k)
        if (ex.values[k] > 0) start.push_back(ex.columns[k]);
    // Without the exchanges the patterns in use need not cover the demand: stand-ins do, at a
    // cost no plan pays, until the pricing has found the patterns that do.
    const long long dearest = std::max(1LL, *std::max_element(t.cost.begin(), t.cost.end()));
    relaxation rest(model, start, false, stand_in_cost * static_cast<double>(dearest));
    const auto follow = [&] {
        for (size_t i = 0; i < t.items.size(); ++i)
            rest.set_demand(static_cast<int>(i), st.demand[i]);
        for (size_t s = 0; s < t.stock.size(); ++s)
            if (t.supply[s] >= 0) rest.set_supply(static_cast<int>(s), st.left[s]);
        rest.trim_columns();
    };
    lp.rounds = limits.second_rounds;
    out.solves = 1;

    // A copy rounded up is undone where the rest has no feasible relaxation, and the next
    // candidate of the same relaxation is tried.
    lp_solution sol;
    std::vector<size_t> candidates;
    size_t next_candidate = 0;
    state before_round_up = st;
    bool rounded_up = false;
    while (!st.done() && !stopped()) {
        lp_solution now = rest.solve(lp);
        if (++out.solves == 2) {
            keep(now, true);
            prove(now);
            // A plan at hand that the bound proves best ends the rounding here.
            if (enough && out.bound && *out.bound >= *enough) break;
            // Later relaxations start near their optimum: the short search prices them.
            lp.rounds = limits.rest_rounds;
            lp.exact_pricing = false;
        } else {
            keep(now, false);
        }
        if (stopped()) break;
        if (!now.feasible) {
            // The rest has no feasible relaxation: the last copy rounded up goes back and the
            // next candidate is tried; without one, the simple rule cuts what is left.
            if (!rounded_up) break;
            st = before_round_up;
            if (next_candidate == candidates.size()) break;
            st.take(sol.columns[candidates[next_candidate++]], 1);
            follow();
            continue;
        }
        sol = std::move(now);
        const std::vector<double>& values = sol.values;
        std::fill(st.in_use.begin(), st.in_use.end(), 0.0);
        for (size_t k = 0; k < sol.columns.size(); ++k)
            st.in_use[sol.columns[k].stock] += values[k];

        // Whole copies, the patterns of largest value first.
        std::vector<size_t> order(sol.columns.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return values[a] > values[b]; });
        long long taken = 0;
        for (const size_t k : order) {
            const double whole = std::floor(values[k] + whole_tolerance);
            if (whole >= 1) taken += st.take(sol.columns[k], static_cast<long long>(whole));
        }
        rounded_up = false;
        if (taken == 0) {
            // No whole copy: one copy of the largest fraction, its length's supply permitting.
            candidates.clear();
            for (const size_t k : order)
                if (values[k] > whole_tolerance && st.left[sol.columns[k].stock] != 0)
                    candidates.push_back(k);
            if (candidates.empty()) break;
            before_round_up = st;
            next_candidate = 1;
            rounded_up = true;
            st.take(sol.columns[candidates[0]], 1);
        }
        follow();
    }
    out.cuts = std::move(st.cuts);
    out.complete = st.done();
    return out;
}
