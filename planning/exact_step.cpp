// The exact step: where the plan lies above the proven bound, a plan is searched at the bound,
// then at the bound plus one step of cost, and so on below the plan at hand. A plan of cost T
// uses no pattern whose reduced cost exceeds T less the duals' value, so each target is searched
// over those patterns alone, enumerated. ZELORlp runs it last, once per task.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "planning/planning.h"

namespace {

// Item duals that no pattern prices out, with what each finite length is charged, and the value
// they prove: the scaling and charges of the exact proof, in floating point.
struct feasible_duals {
    std::vector<double> items;
    std::vector<double> charge;  // per stock length: added to its cost in every reduced cost
    double value = 0.0;
    bool exact = true;  // every pricing finished: no pattern is worth more than its length's best
};

feasible_duals feasible_of(const lp_model& model, const std::vector<long long>& stock_cost,
                           const std::vector<double>& item_duals, long long knapsack_nodes) {
    feasible_duals d;
    for (const double y : item_duals) d.items.push_back(y > 0 ? y : 0.0);  // NaN to 0 as well
    const size_t n_stock = model.stock.size();
    std::vector<double> best(n_stock, 0.0);
    double scale = 1.0;
    for (size_t s = 0; s < n_stock; ++s) {
        const priced_pattern p =
            best_pattern(model.items, d.items, model.stock[s].capacity, knapsack_nodes);
        best[s] = p.value;
        d.exact = d.exact && p.exact;
        const double cost = static_cast<double>(stock_cost[s]);
        if (model.stock[s].supply < 0 && best[s] > cost) scale = std::min(scale, cost / best[s]);
    }
    for (double& y : d.items) y *= scale;
    d.charge.assign(n_stock, 0.0);
    for (size_t i = 0; i < d.items.size(); ++i)
        d.value += d.items[i] * static_cast<double>(model.items.counts[i]);
    for (size_t s = 0; s < n_stock; ++s) {
        if (model.stock[s].supply < 0) continue;
        d.charge[s] = std::max(0.0, scale * best[s] - static_cast<double>(stock_cost[s]));
        d.value -= d.charge[s] * static_cast<double>(model.stock[s].supply);
    }
    return d;
}

}  // namespace

std::vector<double> relaxation_duals(const pattern_task& t, const std::vector<pattern>& columns,
                                     const exact_limits& limits) {
    lp_limits lp;
    lp.rounds = limits.rounds;
    lp.knapsack_nodes = limits.knapsack_nodes;
    lp.exchanges = true;
    lp.stop = limits.stop;
    return solve_relaxation(residual_of(t, t.demand, t.supply).model, columns, lp).item_duals;
}

std::optional<std::vector<pattern_copies>> exact_plan(const pattern_task& t,
                                                      const std::vector<long long>& stock_cost,
                                                      const std::vector<double>& item_duals,
                                                      long long bound, long long incumbent,
                                                      const exact_limits& limits,
                                                      exact_report* report) {
    exact_report local;
    exact_report& r = report ? *report : local;
    const auto stopped = [&] { return limits.stop && limits.stop(); };
    if (t.items.empty() || t.stock.empty() || bound >= incumbent || stopped()) return std::nullopt;
    // Every item and length of t, by the same index.
    const lp_model model = residual_of(t, t.demand, t.supply).model;
    const feasible_duals d = feasible_of(model, stock_cost, item_duals, limits.knapsack_nodes);
    long long step = 0;
    for (const long long c : stock_cost) step = std::gcd(step, c);
    if (step == 0) step = 1;  // every piece costs 0: every plan too

    // The patterns whose reduced cost is gap at most; false beyond the enumeration's limits.
    const auto enumerate = [&](double gap, std::vector<pattern>& columns) {
        columns.clear();
        for (size_t s = 0; s < t.stock.size(); ++s) {
            const double cost = static_cast<double>(stock_cost[s]) + d.charge[s];
            if (!enumerate_patterns(model.items, d.items, model.stock[s].capacity,
                                    static_cast<int>(s), cost - gap - 1e-7 * cost, limits.patterns,
                                    limits.enumeration_nodes, r.enumeration_nodes, columns))
                return false;
        }
        return true;
    };

    // Every plan's cost is a multiple of the step.
    const long long first = bound <= 0 ? 0 : (bound + step - 1) / step * step;
    for (long long target = first; target < incumbent; target += step) {
        if (stopped()) return std::nullopt;
        // The patterns whose reduced cost leaves room for a plan of this target.
        const double gap = static_cast<double>(target) - d.value;
        std::vector<pattern> columns;
        const bool every_pattern = enumerate(gap, columns);
        // Where they are too many, those within a smaller gap: a search over them may find a
        // plan, but cannot show that none exists.
        bool fits = every_pattern;
        for (r.halvings = 0; !fits && r.halvings < limits.halvings; ++r.halvings) {
            if (r.enumeration_nodes >= limits.enumeration_nodes || stopped()) return std::nullopt;
            fits = enumerate(gap / static_cast<double>(2 << r.halvings), columns);
        }
        if (!fits) return std::nullopt;
        r.patterns = static_cast<long long>(columns.size());

        cover_limits cl;
        cl.stop = limits.stop;
        cl.nodes = limits.nodes - r.nodes;
        cl.work = limits.work - r.work;
        if (target == first) {
            cl.nodes = std::min(
                cl.nodes,
                static_cast<long long>(limits.bound_share * static_cast<double>(limits.nodes)));
            cl.work = std::min(cl.work, limits.bound_share * limits.work);
        }
        if (cl.nodes <= 0 || cl.work <= 0) return std::nullopt;
        ++r.targets;
        const cover_result found = cover_search(t, stock_cost, columns, target, cl);
        r.nodes += found.nodes;
        r.work += found.work;
        if (found.end == cover_end::found) return trimmed_cuts(t, found.cuts);
        // The higher targets have more patterns still.
        if (!every_pattern) return std::nullopt;
        if (target == first && found.end == cover_end::none && d.exact) r.none_at_bound = true;
    }
    return std::nullopt;
}
