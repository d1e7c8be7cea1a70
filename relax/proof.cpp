// The exact proof: a lower bound on the relaxation's optimum from any item duals, by weak duality
// in integer arithmetic, so that a floating-point value such as 47.0000001 never becomes a bound of
// 48. The bound of a task takes its duals from the last relaxation the driver solved, and its
// proof of infeasibility from a Farkas ray, both through here.
#include <climits>
#include <cmath>

#include "relax/relax.h"

namespace {

int bits_of(__int128 v) {
    int b = 0;
    for (; v > 0; v >>= 1) ++b;
    return b;
}

__int128 ceil_div(__int128 a, __int128 b) {
    return a > 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

dual_proof prove_from_duals(const lp_model& task, const std::vector<double>& item_duals,
                            long long knapsack_nodes, work_meter* work) {
    dual_proof out;
    const size_t n = task.items.sizes.size();
    if (item_duals.size() != n) return out;

    // Magnitudes: every product below stays under 2^124 with these bit counts.
    __int128 demand = 0, supply = 0, top_cost = 0;
    for (const long long d : task.items.counts) demand += d > 0 ? d : 0;
    for (const lp_stock& s : task.stock) {
        if (s.supply > 0) supply += s.supply;
        if (s.cost > top_cost) top_cost = s.cost;
        if (s.cost < 0) return out;
    }
    const int b_n = bits_of(demand), b_s = bits_of(supply > 0 ? supply : 1);
    const int b_c = bits_of(top_cost > 0 ? top_cost : 1);
    if (b_n > 62 || b_s > 62 || b_c > 40) return out;

    // Duals of 0 or below and NaN say nothing. With every cost 0 (a Farkas ray) only the
    // direction counts: the largest becomes 1.
    std::vector<double> y(n, 0.0);
    double y_top = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double v = item_duals[i];
        y[i] = v > 0 ? v : 0.0;  // false for NaN
        if (y[i] > y_top) y_top = y[i];
    }
    if (top_cost == 0) {
        for (double& v : y) v = y_top > 0 && std::isfinite(y_top) ? v / y_top : (v > 0 ? 1.0 : 0.0);
        y_top = 1.0;
    }

    // Duals below 2^(b_y - 1), scaled by 2^shift: integer duals below 2^(b_y + shift) <= 2^62;
    // knapsack values (below demand times the largest dual) times scaled costs, and supplies
    // times knapsack values, both below 2^124. Duals up to 256 times the largest cost keep the
    // scale they always had; larger ones, which the charges of finite lengths balance (a length
    // of one piece whose item is wanted once may hold a dual of any size), get the bits they
    // need as long as rounding them down to the scale costs the demand's value less than 2^-20.
    // Duals cut down to the cap remain duals: only the bound is weaker.
    const auto shift_of = [&](int b_y) {
        return std::min({(124 - b_c - b_y - b_n) / 2, 124 - b_y - b_n - b_s, 62 - b_y});
    };
    const int b_usual = b_c + 9;
    int b_y = b_usual;
    if (std::isfinite(y_top) && y_top > std::ldexp(1.0, b_usual - 1)) {
        b_y = std::min(std::ilogb(y_top) + 2, 62);
        while (b_y > b_usual && shift_of(b_y) < b_n + 20) --b_y;
    }
    const double y_cap = std::ldexp(1.0, b_y - 1);
    for (double& v : y)
        if (!(v <= y_cap)) v = y_cap;
    const int shift = shift_of(b_y);
    if (shift < 0) return out;
    std::vector<__int128> y_int(n);
    for (size_t i = 0; i < n; ++i)
        y_int[i] = static_cast<long long>(std::floor(std::ldexp(y[i], shift)));

    const size_t n_stock = task.stock.size();
    std::vector<__int128> k_bound(n_stock, 0), cost(n_stock, 0);
    for (size_t s = 0; s < n_stock; ++s)
        cost[s] = static_cast<__int128>(task.stock[s].cost) << shift;
    const std::vector<int> order = density_order(task.items, y_int);  // sorted once for all
    const auto bound_patterns = [&](size_t s, __int128 enough) {
        bool exact = true;
        k_bound[s] = pattern_value_bound(task.items, y_int, task.stock[s].capacity, knapsack_nodes,
                                         exact, work, enough, &order);
        out.exact_knapsacks = out.exact_knapsacks && exact;
    };

    // One factor r = num / den <= 1 for all of y, the least cost / K over the unlimited lengths
    // whose patterns are worth more than their cost. Scaling per length would be unsound. A
    // length whose patterns are worth no more than their cost needs no closer bound than that.
    __int128 num = 1, den = 1;
    for (size_t s = 0; s < n_stock; ++s) {
        if (task.stock[s].supply >= 0) continue;
        bound_patterns(s, cost[s]);
        if (k_bound[s] <= cost[s]) continue;
        if (cost[s] * den < num * k_bound[s]) {
            num = cost[s];
            den = k_bound[s];
        }
    }
    // Each finite length is charged what its patterns, scaled, are worth above their cost: none
    // where no pattern is worth more than cost / r.
    if (num > 0)
        for (size_t s = 0; s < n_stock; ++s)
            if (task.stock[s].supply > 0) bound_patterns(s, cost[s] * den / num);
    __int128 value = 0;
    for (size_t i = 0; i < n; ++i) {
        const __int128 scaled = y_int[i] * num / den;  // rounded down: stays feasible
        value += scaled * task.items.counts[i];
    }
    for (size_t s = 0; s < n_stock; ++s) {
        if (task.stock[s].supply <= 0) continue;
        const __int128 charge = ceil_div(k_bound[s] * num, den) - cost[s];
        if (charge > 0) value -= charge * task.stock[s].supply;
    }
    out.ok = true;
    out.numerator = value;
    out.shift = shift;
    return out;
}

long long proven_ceiling(const dual_proof& p) {
    if (!p.ok || p.numerator <= 0) return 0;
    const __int128 one = static_cast<__int128>(1) << p.shift;
    const __int128 c = (p.numerator + one - 1) >> p.shift;
    return c > LLONG_MAX ? LLONG_MAX : static_cast<long long>(c);
}

bool proves_positive(const dual_proof& p) {
    return p.ok && p.numerator > 0;
}
