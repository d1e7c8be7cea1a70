// The search of the exact step: a plan over a fixed set of patterns that covers the demand within
// the supply at a target cost, found depth first by a branch and bound over Clp's relaxation of
// those patterns. Each node takes one more copy of a pattern that holds the item with the fewest
// patterns left; the later siblings forbid the patterns tried before them, so that the children
// share out the plans of their node. The exact step calls it once per target.
#include <ClpEventHandler.hpp>
#include <ClpSimplex.hpp>
#include <algorithm>
#include <cmath>

#include "planning/planning.h"

namespace {

// Ends Clp's iterations at the stop test.
class stop_handler : public ClpEventHandler {
public:
    explicit stop_handler(const std::function<bool()>* stop) : stop_(stop) {}
    ClpEventHandler* clone() const override { return new stop_handler(*this); }
    int event(Event which) override {
        if (which == endOfIteration && *stop_ && (*stop_)()) return 0;
        return -1;
    }

private:
    const std::function<bool()>* stop_;
};

// A node with children left: the patterns that may cover its item, in the order tried, and the
// upper bounds to restore when it is left (its reduced-cost fixings, its tried patterns).
struct frame {
    std::vector<int> candidates;
    size_t next = 0;
    int taken = -1;  // the pattern whose copy the child under way took
    std::vector<std::pair<int, double>> restore;
};

enum class node_end { branched, pruned, found, limit };

struct search {
    const pattern_task& t;
    const std::vector<pattern>& columns;
    std::vector<double> cost;
    long long target;
    double tolerance;  // a relaxation above target by more than this holds no plan of target
    const cover_limits& limits;
    ClpSimplex lp;
    std::vector<double> lower, upper;       // per column, as Clp has them
    std::vector<long long> covered;         // per item, by the lower bounds
    std::vector<std::vector<int>> holding;  // per item, the columns that hold it
    std::vector<frame> stack;
    cover_result out;
    bool exhaustive = true;  // every node pruned was shown to hold no plan of target

    search(const pattern_task& task, const std::vector<long long>& stock_cost,
           const std::vector<pattern>& cols, long long tgt, const cover_limits& lim)
        : t(task), columns(cols), target(tgt), limits(lim) {
        for (const pattern& p : columns) cost.push_back(static_cast<double>(stock_cost[p.stock]));
        tolerance = 1e-9 * std::fabs(static_cast<double>(tgt)) + 1e-6;
    }

    void set_lower(int j, double v) {
        const double step = v - lower[j];
        for (const auto& [i, copies] : columns[j].items)
            covered[i] += static_cast<long long>(step) * copies;
        lower[j] = v;
        lp.setColumnLower(j, v);
    }
    void set_upper(int j, double v) {
        upper[j] = v;
        lp.setColumnUpper(j, v);
    }

    bool over_limits() const {
        return out.nodes >= limits.nodes || out.work >= limits.work ||
               (limits.stop && limits.stop());
    }

    // The plan of the lower bounds, where it covers the demand: found.
    bool lower_bounds_cover() const {
        for (size_t i = 0; i < t.items.size(); ++i)
            if (covered[i] < t.demand[i]) return false;
        return true;
    }

    // The relaxation's values as whole copies, where they are whole and make a plan of target.
    bool take_whole(const double* x) {
        std::vector<long long> cover(t.items.size(), 0), used(t.stock.size(), 0);
        long long total = 0;
        std::vector<pattern_copies> cuts;
        for (size_t j = 0; j < columns.size(); ++j) {
            const double r = std::round(x[j]);
            if (std::fabs(x[j] - r) > 1e-6) return false;
            const long long copies = static_cast<long long>(r);
            if (copies <= 0) continue;
            cuts.push_back({columns[j], copies});
            used[columns[j].stock] += copies;
            total += static_cast<long long>(cost[j]) * copies;
            for (const auto& [i, k] : columns[j].items) cover[i] += k * copies;
        }
        for (size_t i = 0; i < t.items.size(); ++i)
            if (cover[i] < t.demand[i]) return false;
        for (size_t s = 0; s < t.stock.size(); ++s)
            if (t.supply[s] >= 0 && used[s] > t.supply[s]) return false;
        if (total > target) return false;
        out.cuts = std::move(cuts);
        return true;
    }

    node_end solve_node() {
        ++out.nodes;
        if (lower_bounds_cover()) {
            std::vector<double> x(lower);
            if (take_whole(x.data())) return node_end::found;
        }
        lp.dual();
        out.work +=
            static_cast<double>(lp.numberIterations()) * (lp.numberRows() + lp.numberColumns());
        if (lp.isAbandoned() || lp.status() == 5 || lp.status() == 3) {
            if (limits.stop && limits.stop()) return node_end::limit;
            exhaustive = false;
            return node_end::pruned;
        }
        // Infeasible, or above the limit on the objective that Clp was given.
        if (lp.status() == 1) return node_end::pruned;
        if (lp.status() != 0) {
            exhaustive = false;
            return node_end::pruned;
        }
        const double value = lp.objectiveValue();
        if (value > static_cast<double>(target) + tolerance) return node_end::pruned;
        const double* x = lp.primalColumnSolution();
        if (take_whole(x)) return node_end::found;

        frame f;
        // A pattern whose reduced cost exceeds what the target leaves above this relaxation
        // takes no more copies below this node.
        const double* dj = lp.dualColumnSolution();
        const double room = static_cast<double>(target) + tolerance - value;
        for (size_t j = 0; j < columns.size(); ++j) {
            if (upper[j] > lower[j] && x[j] <= lower[j] + 1e-9 && dj[j] > room) {
                f.restore.push_back({static_cast<int>(j), upper[j]});
                set_upper(static_cast<int>(j), lower[j]);
            }
        }
        // The item left uncovered with the fewest patterns that may still take a copy, the
        // longest of them on a tie.
        int item = -1;
        size_t fewest = 0;
        for (size_t i = 0; i < t.items.size(); ++i) {
            if (covered[i] >= t.demand[i]) continue;
            size_t open = 0;
            for (const int j : holding[i]) open += upper[j] > lower[j];
            if (item < 0 || open <= fewest) {
                item = static_cast<int>(i);
                fewest = open;
            }
        }
        if (item < 0 || fewest == 0) {
            for (auto it = f.restore.rbegin(); it != f.restore.rend(); ++it)
                set_upper(it->first, it->second);
            return node_end::pruned;
        }
        for (const int j : holding[item])
            if (upper[j] > lower[j]) f.candidates.push_back(j);
        // The patterns the relaxation uses most first, then the cheapest at its duals.
        std::stable_sort(f.candidates.begin(), f.candidates.end(), [&](int a, int b) {
            const double va = x[a] - lower[a], vb = x[b] - lower[b];
            if (va != vb) return va > vb;
            return dj[a] < dj[b];
        });
        stack.push_back(std::move(f));
        return node_end::branched;
    }

    void run() {
        const size_t n_items = t.items.size();
        std::vector<int> supply_row(t.stock.size(), -1);
        std::vector<double> row_lower, row_upper;
        for (size_t i = 0; i < n_items; ++i) {
            row_lower.push_back(static_cast<double>(t.demand[i]));
            row_upper.push_back(COIN_DBL_MAX);
        }
        for (size_t s = 0; s < t.stock.size(); ++s) {
            if (t.supply[s] < 0) continue;
            supply_row[s] = static_cast<int>(row_lower.size());
            row_lower.push_back(-COIN_DBL_MAX);
            row_upper.push_back(static_cast<double>(t.supply[s]));
        }
        std::vector<CoinBigIndex> starts{0};
        std::vector<int> rows;
        std::vector<double> elements;
        holding.assign(n_items, {});
        for (size_t j = 0; j < columns.size(); ++j) {
            const pattern& p = columns[j];
            // No more copies than the item that needs most of them wants, nor than the supply.
            double most = 0.0;
            for (const auto& [i, copies] : p.items) {
                rows.push_back(i);
                elements.push_back(static_cast<double>(copies));
                holding[i].push_back(static_cast<int>(j));
                most = std::max(most, std::ceil(static_cast<double>(t.demand[i]) /
                                                static_cast<double>(copies)));
            }
            if (supply_row[p.stock] >= 0) {
                rows.push_back(supply_row[p.stock]);
                elements.push_back(1.0);
                most = std::min(most, static_cast<double>(t.supply[p.stock]));
            }
            starts.push_back(static_cast<CoinBigIndex>(rows.size()));
            upper.push_back(most);
        }
        lower.assign(columns.size(), 0.0);
        covered.assign(n_items, 0);
        lp.setLogLevel(0);
        lp.messageHandler()->setLogLevel(0);
        lp.loadProblem(static_cast<int>(columns.size()), static_cast<int>(row_lower.size()),
                       starts.data(), rows.data(), elements.data(), lower.data(), upper.data(),
                       cost.data(), row_lower.data(), row_upper.data());
        // The dual simplex ends a node as soon as its relaxation is shown to exceed the target.
        lp.setDualObjectiveLimit(static_cast<double>(target) + tolerance);
        stop_handler handler(&limits.stop);
        lp.passInEventHandler(&handler);

        out.end = cover_end::limit;
        if (over_limits()) return;
        node_end e = solve_node();
        if (e == node_end::found) out.end = cover_end::found;
        if (e != node_end::branched) {
            if (e == node_end::pruned && exhaustive) out.end = cover_end::none;
            return;
        }
        while (!stack.empty()) {
            const size_t top = stack.size() - 1;
            if (stack[top].taken >= 0) {
                // Back from the child that took a copy of the pattern: the copy goes back and
                // the later children take no more copies of it.
                const int j = stack[top].taken;
                stack[top].taken = -1;
                set_lower(j, lower[j] - 1);
                stack[top].restore.push_back({j, upper[j]});
                set_upper(j, lower[j]);
            }
            if (over_limits()) return;
            int next = -1;
            while (stack[top].next < stack[top].candidates.size()) {
                const int j = stack[top].candidates[stack[top].next++];
                if (upper[j] > lower[j]) {
                    next = j;
                    break;
                }
            }
            if (next < 0) {
                const std::vector<std::pair<int, double>> restore = std::move(stack[top].restore);
                for (auto it = restore.rbegin(); it != restore.rend(); ++it)
                    set_upper(it->first, it->second);
                stack.pop_back();
                continue;
            }
            stack[top].taken = next;
            set_lower(next, lower[next] + 1);
            e = solve_node();
            if (e == node_end::found) {
                out.end = cover_end::found;
                return;
            }
            if (e == node_end::limit) return;
        }
        if (exhaustive) out.end = cover_end::none;
    }
};

}  // namespace

cover_result cover_search(const pattern_task& t, const std::vector<long long>& stock_cost,
                          const std::vector<pattern>& columns, long long target,
                          const cover_limits& limits) {
    search s(t, stock_cost, columns, target, limits);
    s.run();
    return std::move(s.out);
}
