// The bounds of a task: the relaxation solved for the number of pieces and again for the stock
// length, each proven from its duals, the larger of that and the simple bounds, and the stock
// length raised to a sum of stock lengths. cutplan bound prints them; the planner stops at them.
#include <algorithm>
#include <cstdint>
#include <numeric>

#include "relax/relax.h"

namespace {

// Tables of sums of stock lengths stay below this many entries, and their making below this
// many words shifted (a task of thousands of finite lengths).
constexpr long long sum_table_entries = 10000000;
constexpr long long sum_table_words = 50000000;

// bits |= bits << shift over the first words of bits; each bit moves once (0/1, not repeated).
void or_shifted(std::vector<uint64_t>& bits, size_t shift) {
    const size_t ws = shift / 64, bs = shift % 64;
    for (size_t i = bits.size(); i-- > ws;) {
        uint64_t moved = bits[i - ws] << bs;
        if (bs != 0 && i > ws) moved |= bits[i - ws - 1] >> (64 - bs);
        bits[i] |= moved;
    }
}

// The relaxation of the task with the given cost per piece: its lengths that hold an item, and
// the length of each. Counting pieces, a length no longer than the longest unlimited one is left
// out: each of its patterns is one of that length too, at the same cost and without a limit, so
// the proof over the others covers it.
lp_model relaxation_of(const bound_task& task, bool cost_is_length, std::vector<int>& lengths) {
    lp_model t;
    for (const auto& [len, count] : task.wanted) {
        t.items.sizes.push_back(static_cast<long long>(len) + task.cut_loss);
        t.items.counts.push_back(count);
    }
    const int shortest = task.wanted.begin()->first;
    int longest_unlimited = 0;
    for (const bound_stock& s : task.stock)
        if (!cost_is_length && s.unlimited && usable(s, shortest))
            longest_unlimited = std::max(longest_unlimited, s.length);
    lengths.clear();
    for (const bound_stock& s : task.stock) {
        if (!usable(s, shortest)) continue;
        if (s.length < longest_unlimited || (!s.unlimited && s.length == longest_unlimited))
            continue;
        t.stock.push_back({static_cast<long long>(s.length) + task.cut_loss,
                           cost_is_length ? s.length : 1, s.unlimited ? -1 : s.available});
        lengths.push_back(s.length);
    }
    return t;
}

// The relaxation solved, or its ceiling reached by the Lagrangian bound, and the proof finished
// every knapsack and proves that ceiling: the relaxation's ceiling is proven.
bound_method method_of(const lp_solution& sol, const dual_proof& proof, long long proven) {
    const bool reached = sol.end == lp_end::solved ||
                         (sol.end == lp_end::proven && proven >= sol.ceiling);
    return reached && proof.exact_knapsacks ? bound_method::lp : bound_method::lp_limit;
}

// The proof of a relaxation's bound: from the duals of its largest Lagrangian bound, and where a
// limit ended it, from the last relaxation's duals too, the larger taken.
dual_proof prove_relaxation(const lp_model& lp, const lp_solution& sol, long long knapsack_nodes,
                            work_meter* work) {
    const bool reached = sol.end == lp_end::solved || sol.end == lp_end::proven;
    if (sol.bound_duals.empty()) return prove_from_duals(lp, sol.item_duals, knapsack_nodes, work);
    dual_proof best = prove_from_duals(lp, sol.bound_duals, knapsack_nodes, work);
    if (reached) return best;
    const dual_proof last = prove_from_duals(lp, sol.item_duals, knapsack_nodes, work);
    if (last.ok && (!best.ok || proven_ceiling(last) > proven_ceiling(best))) return last;
    return best;
}

// The larger of a proven relaxation bound and a simple one, with the method of the one taken.
void take_larger(std::optional<long long>& bound, bound_method& method,
                 const std::optional<long long>& simple) {
    if (simple && (!bound || *simple > *bound)) {
        bound = simple;
        method = bound_method::simple;
    }
}

}  // namespace

bound_task bound_task_of(const task_file& task, const expanded_task& x) {
    bound_task b;
    b.cut_loss = task.cut_loss;
    std::map<int, bound_stock> stock;
    for (const task_line& s : task.stock_lines) stock[s.length].length = s.length;
    for (const auto& [len, counts] : x.inf_stock) stock[len].unlimited = true;
    for (const int len : x.stock) {
        bound_stock& s = stock[len];
        if (!s.unlimited) ++s.available;
    }
    for (const auto& [len, s] : stock) b.stock.push_back(s);
    for (const task_line& l : task.item_lines)
        if (l.count > 0) b.wanted[l.length] += l.count;
    return b;
}

std::optional<long long> least_stock_sum(const bound_task& task, long long at_least) {
    return least_cost_sum(task, {}, at_least);
}

std::optional<long long> least_cost_sum(const bound_task& task, const stock_costs& costs,
                                        long long at_least) {
    if (task.wanted.empty() || at_least <= 0) return at_least;
    const int shortest = task.wanted.begin()->first;
    long long g = 0, longest = 0;
    bool free = false;  // a usable length costs 0: it adds nothing to a sum
    for (const bound_stock& s : task.stock) {
        if (!usable(s, shortest)) continue;
        if (s.length <= 0) return at_least;
        const long long value = piece_cost(costs, s.length);
        if (value == 0) {
            free = true;
            continue;
        }
        g = std::gcd(g, value);
        longest = std::max(longest, value);
    }
    if (g == 0) return free ? std::optional<long long>(at_least) : std::nullopt;
    const long long first = (at_least + g - 1) / g;  // in units of g
    const long long entries = first + longest / g;   // the least sum, if any, lies below this
    if (entries >= sum_table_entries) return first * g;
    // The shifts of the table: per unlimited length 1, 2, 4, ... pieces, which reach every number
    // of pieces up to the table's end; per finite one its supply in parts of 1, 2, 4, ...
    std::vector<std::pair<size_t, long long>> shifts;  // (length's place, shift)
    for (size_t k = 0; k < task.stock.size(); ++k) {
        const bound_stock& s = task.stock[k];
        const long long unit = piece_cost(costs, s.length) / g;
        if (!usable(s, shortest) || unit == 0) continue;
        if (s.unlimited) {
            for (long long shift = unit; shift < entries; shift *= 2) shifts.push_back({k, shift});
        } else {
            long long left = std::min(s.available, entries / unit + 1);
            for (long long part = 1; left > 0; part *= 2) {
                const long long take = std::min(part, left);
                left -= take;
                if (take * unit < entries) shifts.push_back({k, take * unit});
            }
        }
    }
    const long long words = (entries + 63) / 64;
    if (static_cast<long long>(shifts.size()) > sum_table_words / words) return first * g;
    std::vector<uint64_t> reach(static_cast<size_t>(words), 0);
    reach[0] = 1;
    for (const auto& [k, shift] : shifts) or_shifted(reach, static_cast<size_t>(shift));
    for (long long v = first; v < entries; ++v)
        if (reach[v / 64] >> (v % 64) & 1) return v * g;
    return std::nullopt;
}

bool usable(const bound_stock& s, int shortest_item) {
    return (s.unlimited || s.available > 0) && s.length >= shortest_item;
}

wanted_facts wanted_facts_of(const bound_task& task) {
    wanted_facts w;
    const int shortest = task.wanted.begin()->first;
    const int longest_item = task.wanted.rbegin()->first;
    for (const bound_stock& s : task.stock)
        w.fits = w.fits || (usable(s, shortest) && s.length >= longest_item);
    for (const auto& [len, count] : task.wanted) {
        w.positive = w.positive && len > 0 && static_cast<long long>(len) + task.cut_loss > 0;
        w.item_length += static_cast<long long>(len) * count;
    }
    return w;
}

long long bound_work_limit(const bound_task& task, const bound_options& options) {
    if (!options.work_grows) return options.work;
    long long pieces = 0;
    for (const auto& [len, count] : task.wanted)
        pieces = std::min(most_bound_work / bound_work_per_piece,
                          pieces + std::min(count, most_bound_work / bound_work_per_piece));
    return std::max(options.work, pieces * bound_work_per_piece);
}

task_bounds compute_bounds(const bound_task& task, const bound_options& options) {
    task_bounds b;
    if (task.wanted.empty()) {
        b.pieces = 0;
        b.stock_length = 0;
        b.pieces_method = b.stock_length_method = bound_method::lp;
        return b;
    }
    const wanted_facts wanted = wanted_facts_of(task);
    if (!wanted.fits) {
        b.infeasible = infeasibility::item_too_long;
        return b;
    }
    const bool positive = wanted.positive;
    const long long item_length = wanted.item_length;
    std::optional<long long> simple_length;
    if (task.cut_loss >= 0) simple_length = item_length;

    if (positive && options.relaxation) {
        std::vector<int> piece_lengths, stock_lengths;
        const lp_model pieces_lp = relaxation_of(task, false, piece_lengths);
        const lp_model length_lp = relaxation_of(task, true, stock_lengths);
        // With one usable length every piece has its length: the same relaxation, scaled.
        const bool one_length = length_lp.stock.size() == 1;
        work_meter work;
        work.stop = options.stop;
        const long long limit = bound_work_limit(task, options);
        const auto up_to = [&](long long sixteenths) { work.limit = limit / 16 * sixteenths; };
        lp_limits limits;
        limits.rounds = options.rounds;
        limits.knapsack_nodes = options.knapsack_nodes;
        limits.work = &work;
        limits.exchanges = true;  // only the duals count here
        limits.round_up = [](long long v) { return v; };
        limits.stabilised = true;
        // Idle patterns beyond twice this many leave the model: each solve walks fewer.
        limits.keep_columns = 2 * pieces_lp.items.sizes.size() + 50;
        up_to(one_length ? 15 : 11);
        const lp_solution p = solve_relaxation(pieces_lp, {}, limits);
        b.rounds_pieces = p.rounds;
        up_to(one_length ? 16 : 12);
        if (p.end == lp_end::infeasible) {
            lp_model zero = pieces_lp;
            for (lp_stock& s : zero.stock) s.cost = 0;
            if (proves_positive(
                    prove_from_duals(zero, p.farkas_items, options.knapsack_nodes, &work))) {
                b.infeasible = infeasibility::relaxation;
                b.work = work.spent;
                return b;
            }
        } else {
            const dual_proof proof =
                prove_relaxation(pieces_lp, p, options.knapsack_nodes, &work);
            b.pieces = proven_ceiling(proof);
            b.pieces_method = method_of(p, proof, *b.pieces);
            // Otherwise the stock-length relaxation starts from the columns the pieces found.
            if (!one_length) {
                std::vector<pattern> start = p.columns;
                for (pattern& c : start)
                    c.stock = static_cast<int>(std::find(stock_lengths.begin(), stock_lengths.end(),
                                                         piece_lengths[c.stock]) -
                                               stock_lengths.begin());
                up_to(15);
                // Work that ended before it (a stop, or the limit reached) leaves the stock
                // length to the simple bounds.
                if (!work.ended()) {
                    limits.round_up = [&task](long long v) {
                        return least_stock_sum(task, v).value_or(v);
                    };
                    const lp_solution s = solve_relaxation(length_lp, start, limits);
                    b.rounds_stock_length = s.rounds;
                    up_to(16);
                    if (s.end != lp_end::infeasible) {
                        const dual_proof length_proof =
                            prove_relaxation(length_lp, s, options.knapsack_nodes, &work);
                        b.stock_length = proven_ceiling(length_proof);
                        b.stock_length_method = method_of(
                            s, length_proof, limits.round_up(*b.stock_length));
                    }
                }
            }
        }
        b.work = work.spent;
    }
    take_larger(b.pieces, b.pieces_method, options.simple_pieces);
    std::vector<int> usable_lengths;
    if (positive && b.pieces && relaxation_of(task, true, usable_lengths).stock.size() == 1) {
        b.stock_length = *b.pieces * usable_lengths[0];
        b.stock_length_method = b.pieces_method;
        b.rounds_stock_length = b.rounds_pieces;
    }
    take_larger(b.stock_length, b.stock_length_method, simple_length);

    if (b.stock_length) {
        const std::optional<long long> sum = least_stock_sum(task, *b.stock_length);
        if (!sum) {
            b.infeasible = infeasibility::stock_sums;
            b.pieces.reset();
            b.stock_length.reset();
            b.pieces_method = b.stock_length_method = bound_method::none;
            return b;
        }
        b.stock_length = sum;
        const std::optional<long long> fewest = fewest_pieces_reaching(task, *sum);
        if (!fewest) {
            b.infeasible = infeasibility::stock_sums;
            b.pieces.reset();
            b.stock_length.reset();
            b.pieces_method = b.stock_length_method = bound_method::none;
            return b;
        }
        take_larger(b.pieces, b.pieces_method, fewest);
    }
    return b;
}

std::optional<long long> fewest_pieces_reaching(const bound_task& task, long long length) {
    if (task.wanted.empty() || length <= 0) return 0;
    const int shortest = task.wanted.begin()->first;
    long long pieces = 0;
    __int128 left = length;
    for (auto s = task.stock.rbegin(); s != task.stock.rend(); ++s) {
        if (!usable(*s, shortest) || s->length <= 0) continue;
        const __int128 needed = (left + s->length - 1) / s->length;
        if (s->unlimited || needed <= s->available) return pieces + static_cast<long long>(needed);
        pieces += s->available;
        left -= static_cast<__int128>(s->available) * s->length;
    }
    return std::nullopt;
}
