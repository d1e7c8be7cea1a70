// Plans as patterns: the task in the relaxation's terms (items and stock lengths by index), the
// relaxation of what a partial plan leaves, and a plan of pattern copies turned into ZELORlp's
// plan, every piece cut down and whatever the copies leave cut by the simple rule. The rounding
// and the improvement both work on patterns; ZELORlp writes the plan made here.
#include <algorithm>
#include <cassert>
#include <climits>

#include "planning/planning.h"

namespace {

// The copies of a pattern as lp_plan pieces of the given length, longest item first.
void append_pieces(const pattern_task& t, const pattern& p, int length, long long copies,
                   std::vector<lp_piece>& out) {
    lp_piece piece{length, {}};
    for (auto it = p.items.rbegin(); it != p.items.rend(); ++it)
        piece.items.insert(piece.items.end(), static_cast<size_t>(it->second), t.items[it->first]);
    out.insert(out.end(), static_cast<size_t>(copies), piece);
}

}  // namespace

bool relaxation_applies(const lp_task& task) {
    for (const auto& [len, count] : task.wanted)
        if (len <= 0 || static_cast<long long>(len) + task.cut_loss <= 0) return false;
    return true;
}

pattern_task pattern_task_of(const lp_task& task) {
    pattern_task t;
    t.cut_loss = task.cut_loss;
    std::map<int, long long> offered;  // length -> pieces, -1 for unlimited
    for (const auto& [len, n] : task.finite)
        if (n > 0) offered[len] = n;
    for (const int len : task.unlimited) offered[len] = -1;
    if (offered.empty()) return t;
    const int longest = offered.rbegin()->first;
    for (const auto& [len, count] : task.wanted) {
        if (!piece_holds(longest, len, 1, task.cut_loss)) continue;
        t.items.push_back(len);
        t.demand.push_back(count);
    }
    if (t.items.empty()) return t;
    for (const auto& [len, n] : offered) {
        if (!piece_holds(len, t.items.front(), 1, task.cut_loss)) continue;
        t.stock.push_back(len);
        t.supply.push_back(n);
        t.cost.push_back(piece_cost(task.costs, len));
    }
    return t;
}

residual_model residual_of(const pattern_task& t, const std::vector<long long>& demand,
                           const std::vector<long long>& supply) {
    residual_model r;
    for (size_t i = 0; i < t.items.size(); ++i) {
        if (demand[i] <= 0) continue;
        r.items.push_back(static_cast<int>(i));
        r.model.items.sizes.push_back(static_cast<long long>(t.items[i]) + t.cut_loss);
        r.model.items.counts.push_back(demand[i]);
    }
    if (r.items.empty()) return r;
    const int shortest = t.items[r.items.front()];
    for (size_t s = 0; s < t.stock.size(); ++s) {
        if (supply[s] == 0 || t.stock[s] < shortest) continue;
        r.stock.push_back(static_cast<int>(s));
        r.model.stock.push_back(
            {static_cast<long long>(t.stock[s]) + t.cut_loss, t.cost[s], supply[s]});
    }
    return r;
}

long long pattern_need(const pattern_task& t, const pattern& p) {
    long long sum = 0, k = 0;
    for (const auto& [i, copies] : p.items) {
        sum += static_cast<long long>(t.items[i]) * copies;
        k += copies;
    }
    return sum + (k - 1) * t.cut_loss;
}

std::vector<pattern_copies> trimmed_cuts(const pattern_task& t,
                                         const std::vector<pattern_copies>& cuts) {
    std::vector<long long> surplus(t.items.size(), 0);
    for (size_t i = 0; i < t.items.size(); ++i) surplus[i] = -t.demand[i];
    for (const pattern_copies& c : cuts)
        for (const auto& [i, copies] : c.cut.items) surplus[i] += copies * c.copies;
    std::vector<pattern_copies> out;
    for (auto c = cuts.rbegin(); c != cuts.rend(); ++c) {
        long long left = c->copies;
        const auto has_surplus = [&] {
            for (const auto& [i, copies] : c->cut.items)
                if (surplus[i] > 0) return true;
            return false;
        };
        // Each copy trimmed lowers the surplus, so this ends within the surplus's sum.
        for (; left > 0 && has_surplus(); --left) {
            pattern p{c->cut.stock, {}};
            for (const auto& [i, copies] : c->cut.items) {
                const long long drop = std::min(copies, std::max(0LL, surplus[i]));
                surplus[i] -= drop;
                if (copies > drop) p.items.push_back({i, copies - drop});
            }
            if (!p.items.empty()) out.push_back({p, 1});
        }
        if (left > 0) out.push_back({c->cut, left});
    }
    std::reverse(out.begin(), out.end());
    return out;
}

lp_plan completed_plan(const lp_task& task, const pattern_task& t,
                       const std::vector<pattern_copies>& cuts) {
    std::vector<long long> left = t.supply;  // -1 stays unlimited
    lp_task rest = task;
    for (const pattern_copies& c : cuts) {
        if (left[c.cut.stock] >= 0) left[c.cut.stock] -= c.copies;
        assert(left[c.cut.stock] >= -1 || t.supply[c.cut.stock] < 0);
        for (const auto& [i, copies] : c.cut.items) {
            long long& wanted = rest.wanted[t.items[i]];
            wanted -= copies * c.copies;
            assert(wanted >= 0);
            rest.item_pieces -= copies * c.copies;
        }
    }

    // The lengths, the cheapest first and of equal costs the shortest: without costs, ascending.
    std::vector<size_t> by_cost(t.stock.size());
    for (size_t s = 0; s < by_cost.size(); ++s) by_cost[s] = s;
    std::stable_sort(by_cost.begin(), by_cost.end(),
                     [&](size_t a, size_t b) { return t.cost[a] < t.cost[b]; });
    lp_plan plan;
    for (const pattern_copies& c : cuts) {
        // The copies give their own length back first, so that each keeps it when nothing
        // cheaper is left; then the cheapest lengths that hold them take them, in turn.
        if (left[c.cut.stock] >= 0) left[c.cut.stock] += c.copies;
        const long long need = pattern_need(t, c.cut);
        long long copies = c.copies;
        for (size_t k = 0; copies > 0; ++k) {
            assert(k < t.stock.size());
            const size_t s = by_cost[k];
            if (t.stock[s] < need || left[s] == 0) continue;
            const long long take = left[s] < 0 ? copies : std::min(copies, left[s]);
            append_pieces(t, c.cut, t.stock[s], take, plan.pieces);
            if (left[s] > 0) left[s] -= take;
            copies -= take;
        }
    }

    // The rest is cut by the simple rule from the pieces the cuts leave.
    for (auto it = rest.wanted.begin(); it != rest.wanted.end();)
        it = it->second == 0 ? rest.wanted.erase(it) : std::next(it);
    for (size_t s = 0; s < t.stock.size(); ++s)
        if (left[s] >= 0) rest.finite[t.stock[s]] = left[s];
    const lp_plan tail = simple_rule(rest);
    plan.pieces.insert(plan.pieces.end(), tail.pieces.begin(), tail.pieces.end());
    plan.unplaced = tail.unplaced;
    return plan;
}
