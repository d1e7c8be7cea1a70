// The bound on cost: the least cost of a complete plan where each stock length's piece has a cost
// of its own (offcuts cheaper than new bars), proven as the bound on the stock length is, from the
// relaxation at those costs, and raised to a sum of costs the supply allows. cutplan calls it with
// the costs it writes beside a task; ZELORlp proves the same bound within its own relaxations.
#include <algorithm>

#include "relax/relax.h"

namespace {

// The relaxation of the task at the costs: every usable length, none left out, since a longer
// length may cost less than a shorter one.
lp_model cost_relaxation(const bound_task& task, const stock_costs& costs) {
    lp_model t;
    for (const auto& [len, count] : task.wanted) {
        t.items.sizes.push_back(static_cast<long long>(len) + task.cut_loss);
        t.items.counts.push_back(count);
    }
    const int shortest = task.wanted.begin()->first;
    for (const bound_stock& s : task.stock)
        if (usable(s, shortest))
            t.stock.push_back({static_cast<long long>(s.length) + task.cut_loss,
                               piece_cost(costs, s.length), s.unlimited ? -1 : s.available});
    return t;
}

}  // namespace

long long least_cost_per_length(const bound_task& task, const stock_costs& costs,
                                long long item_length) {
    if (task.wanted.empty() || item_length <= 0) return 0;
    const int shortest = task.wanted.begin()->first;
    // The least ceiling of item_length * cost / length is the ceiling of the least ratio.
    __int128 least = -1;
    for (const bound_stock& s : task.stock) {
        if (!usable(s, shortest) || s.length <= 0) continue;
        const __int128 c = piece_cost(costs, s.length);
        const __int128 v = (static_cast<__int128>(item_length) * c + s.length - 1) / s.length;
        if (least < 0 || v < least) least = v;
    }
    // No complete plan costs more than a piece per item, each below 2^31, so a larger value is
    // met only where none exists: capping it keeps it a bound.
    const __int128 cap = static_cast<__int128>(1) << 62;
    return least < 0 ? 0 : static_cast<long long>(std::min(least, cap));
}

cost_bound compute_cost_bound(const bound_task& task, const stock_costs& costs,
                              const bound_options& options) {
    cost_bound b;
    if (task.wanted.empty()) {
        b.cost = 0;
        b.method = bound_method::lp;
        return b;
    }
    const wanted_facts wanted = wanted_facts_of(task);
    if (!wanted.fits) {
        b.infeasible = infeasibility::item_too_long;
        return b;
    }
    const bool positive = wanted.positive;
    const long long item_length = wanted.item_length;

    if (positive && options.relaxation) {
        const lp_model model = cost_relaxation(task, costs);
        work_meter work;
        work.stop = options.stop;
        // The relaxation may take up to 15/16 of the work, its proof the rest and what the
        // relaxation leaves.
        work.limit = options.work / 16 * 15;
        lp_limits limits;
        limits.rounds = options.rounds;
        limits.knapsack_nodes = options.knapsack_nodes;
        limits.work = &work;
        limits.exchanges = true;  // only the duals count here
        const lp_solution sol = solve_relaxation(model, {}, limits);
        b.rounds = sol.rounds;
        work.limit = options.work;
        if (sol.end == lp_end::infeasible) {
            lp_model zero = model;
            for (lp_stock& s : zero.stock) s.cost = 0;
            if (proves_positive(
                    prove_from_duals(zero, sol.farkas_items, options.knapsack_nodes, &work))) {
                b.infeasible = infeasibility::relaxation;
                b.work = work.spent;
                return b;
            }
        } else {
            const dual_proof proof =
                prove_from_duals(model, sol.item_duals, options.knapsack_nodes, &work);
            b.cost = proven_ceiling(proof);
            b.method = sol.end == lp_end::solved && proof.exact_knapsacks ? bound_method::lp
                                                                          : bound_method::lp_limit;
        }
        b.work = work.spent;
    }
    // Every cost is 0 or more: 0 is a bound, and with a cut loss of 0 or more so is the items'
    // length at the least cost per unit of length.
    const long long simple =
        task.cut_loss >= 0 ? least_cost_per_length(task, costs, item_length) : 0;
    if (!b.cost || simple > *b.cost) {
        b.cost = simple;
        b.method = bound_method::simple;
    }
    const std::optional<long long> sum = least_cost_sum(task, costs, *b.cost);
    if (!sum) {
        b.infeasible = infeasibility::stock_sums;
        b.cost.reset();
        b.method = bound_method::none;
        return b;
    }
    b.cost = sum;
    return b;
}
