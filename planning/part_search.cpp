// The exact step on parts of a plan: where the whole task has too many patterns to enumerate, a
// few pieces of the plan (the most wasteful one with others chosen to offer other stock lengths)
// are taken out and their items planned anew by the exact step over their own relaxation, on the
// pieces taken out and the stock the plan leaves. ZELORlp runs it after the exact step on the
// whole task, while the plan lies above the proven bound.
#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "planning/planning.h"

namespace {

long long piece_need(const lp_piece& p, int cut_loss) {
    long long sum = 0;
    for (const int x : p.items) sum += x;
    return sum + (static_cast<long long>(p.items.size()) - 1) * cut_loss;
}

// The task of the pieces' items on the pieces themselves and on the stock that the plan leaves.
lp_task part_task(const lp_task& task, const lp_plan& plan, const std::vector<size_t>& part) {
    lp_task sub;
    sub.seconds = task.seconds;
    sub.cut_loss = task.cut_loss;
    sub.unlimited = task.unlimited;
    sub.costs = task.costs;
    std::map<int, long long> used;
    for (const lp_piece& p : plan.pieces) ++used[p.stock_length];
    for (const auto& [len, n] : task.finite)
        if (!task.unlimited.count(len)) sub.finite[len] = n - used[len];
    for (const size_t k : part) {
        const lp_piece& p = plan.pieces[k];
        if (!task.unlimited.count(p.stock_length)) ++sub.finite[p.stock_length];
        for (const int x : p.items) ++sub.wanted[x];
        sub.item_pieces += static_cast<long long>(p.items.size());
    }
    return sub;
}

// The parts tried around one anchor piece: with the next most wasteful pieces, and with the
// most wasteful pieces of each stock length of the plan, so that a part can trade its pieces for
// pieces of other lengths.
std::vector<std::vector<size_t>> parts_around(const lp_plan& plan, const std::vector<size_t>& order,
                                              size_t anchor) {
    std::vector<std::vector<size_t>> out;
    const size_t a = order[anchor];
    for (const size_t m : {1, 3, 6, 10}) {
        std::vector<size_t> part{a};
        for (size_t k = 0; k < order.size() && part.size() <= m; ++k)
            if (order[k] != a) part.push_back(order[k]);
        out.push_back(part);
    }
    std::set<int> lengths;
    for (const lp_piece& p : plan.pieces) lengths.insert(p.stock_length);
    std::vector<size_t> mixed{a};
    for (const int len : lengths) {
        for (const size_t q : {2, 4}) {
            std::vector<size_t> part{a};
            for (size_t k = 0; k < order.size() && part.size() <= q; ++k)
                if (order[k] != a && plan.pieces[order[k]].stock_length == len)
                    part.push_back(order[k]);
            out.push_back(part);
        }
        size_t taken = 0;
        for (size_t k = 0; k < order.size() && taken < 2; ++k)
            if (order[k] != a && plan.pieces[order[k]].stock_length == len) {
                mixed.push_back(order[k]);
                ++taken;
            }
    }
    out.push_back(mixed);
    for (std::vector<size_t>& part : out) std::sort(part.begin(), part.end());
    return out;
}

}  // namespace

lp_plan improve_parts(const lp_task& task, lp_plan plan, long long bound, const part_limits& limits,
                      part_report* report) {
    part_report local;
    part_report& r = report ? *report : local;
    const auto stopped = [&] { return limits.stop && limits.stop(); };
    std::set<std::vector<size_t>> tried;  // parts that held no better plan, by their pieces
    bool improved = true;
    while (improved && plan_cost(task, plan) > bound && !stopped()) {
        improved = false;
        std::vector<size_t> order(plan.pieces.size());
        std::iota(order.begin(), order.end(), 0);
        std::vector<long long> waste(plan.pieces.size());
        for (size_t k = 0; k < plan.pieces.size(); ++k)
            waste[k] = plan.pieces[k].stock_length - piece_need(plan.pieces[k], task.cut_loss);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return waste[a] > waste[b]; });
        for (size_t anchor = 0; anchor < std::min(order.size(), limits.anchors) && !improved;
             ++anchor) {
            for (const std::vector<size_t>& part : parts_around(plan, order, anchor)) {
                if (r.parts >= limits.parts || r.work >= limits.work ||
                    r.enumeration_nodes >= limits.enumeration_nodes || stopped())
                    return plan;
                if (!tried.insert(part).second) continue;
                ++r.parts;
                const lp_task sub = part_task(task, plan, part);
                const pattern_task t = pattern_task_of(sub);
                long long incumbent = 0;
                for (const size_t k : part)
                    incumbent += piece_cost(task.costs, plan.pieces[k].stock_length);
                lp_limits lp;
                lp.rounds = limits.rounds;
                lp.exchanges = true;
                lp.stop = limits.stop;
                const lp_solution sol =
                    solve_relaxation(residual_of(t, t.demand, t.supply).model, {}, lp);
                r.work += sol.work;
                const std::optional<long long> sub_bound =
                    proven_cost(t, sol.item_duals, limits.exact.knapsack_nodes);
                if (!sub_bound || *sub_bound >= incumbent) continue;
                exact_limits el = limits.exact;
                el.enumeration_nodes =
                    std::min(el.enumeration_nodes, limits.enumeration_nodes - r.enumeration_nodes);
                el.stop = limits.stop;
                exact_report er;
                const std::optional<std::vector<pattern_copies>> cuts =
                    exact_plan(t, t.cost, sol.item_duals, *sub_bound, incumbent, el, &er);
                r.work += er.work;
                r.enumeration_nodes += er.enumeration_nodes;
                if (!cuts) continue;
                const lp_plan pieces = completed_plan(sub, t, *cuts);
                if (pieces.unplaced > 0 || plan_cost(sub, pieces) >= incumbent) continue;
                // The part's pieces give way to the new ones, which take the part's place.
                lp_plan next;
                next.unplaced = plan.unplaced;
                size_t at = 0;
                for (size_t k = 0; k < plan.pieces.size(); ++k) {
                    if (at < part.size() && part[at] == k) {
                        if (at == 0)
                            next.pieces.insert(next.pieces.end(), pieces.pieces.begin(),
                                               pieces.pieces.end());
                        ++at;
                        continue;
                    }
                    next.pieces.push_back(plan.pieces[k]);
                }
                plan = std::move(next);
                ++r.improvements;
                tried.clear();
                improved = true;
                break;
            }
        }
    }
    return plan;
}
