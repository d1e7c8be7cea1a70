// The column-generation driver: the restricted relaxation over the columns found so far, solved
// and re-solved warm by Clp's primal simplex, and a pricing knapsack per stock length between
// solves. The bound and the planner that rounds the relaxation both run it; neither sees Clp.
#include <ClpEventHandler.hpp>
#include <ClpSimplex.hpp>
#include <CoinHelperFunctions.hpp>
#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>

#include "relax/relax.h"

namespace {

// Counts Clp's iterations on the work meter, each by the size of the model, and ends them as
// soon as the work runs out or the stop test asks.
class stop_handler : public ClpEventHandler {
public:
    stop_handler(const lp_limits* limits, work_meter* work) : limits_(limits), work_(work) {}
    ClpEventHandler* clone() const override { return new stop_handler(*this); }
    int event(Event which) override {
        if (which != endOfIteration) return -1;
        if (limits_->stop && limits_->stop()) return 0;
        if (work_->count(clp_units * (model_->numberRows() + model_->numberColumns())))
            return 0;
        return -1;
    }

private:
    const lp_limits* limits_;
    work_meter* work_;
};

}  // namespace

using column_key = std::pair<int, std::vector<std::pair<int, long long>>>;

struct lp_master {
    lp_model task;  // its demand and supply as they stand
    ClpSimplex model;
    std::vector<pattern> columns;
    std::set<column_key> known;   // every column in the model, to refuse a repeat
    std::vector<int> supply_row;  // per stock length: its row, -1 when unlimited
    size_t n_items = 0;
    int first_pattern = 0;   // model columns before it are exchanges or stand-ins, no patterns
    int first_stand_in = 0;  // the stand-ins, one per item, from here to first_pattern
    // Columns waiting to enter the model in one call: Clp copies its arrays on every call.
    std::vector<CoinBigIndex> starts{0};
    std::vector<int> rows;
    std::vector<double> elements, costs;
};

namespace {

// Moves the waiting columns into the model.
void flush_columns(lp_master& m) {
    const int n = static_cast<int>(m.costs.size());
    if (n == 0) return;
    const std::vector<double> lower(n, 0.0), upper(n, COIN_DBL_MAX);
    m.model.addColumns(n, lower.data(), upper.data(), m.costs.data(), m.starts.data(),
                       m.rows.data(), m.elements.data());
    m.starts.assign(1, 0);
    m.rows.clear();
    m.elements.clear();
    m.costs.clear();
}

// Adds a column unless the model holds it already; false for a repeat.
bool add_column(lp_master& m, const lp_model& task, const pattern& p) {
    if (!m.known.insert({p.stock, p.items}).second) return false;
    for (const auto& [item, copies] : p.items) {
        m.rows.push_back(item);
        m.elements.push_back(static_cast<double>(copies));
    }
    if (m.supply_row[p.stock] >= 0) {
        m.rows.push_back(m.supply_row[p.stock]);
        m.elements.push_back(1.0);
    }
    m.starts.push_back(static_cast<CoinBigIndex>(m.rows.size()));
    m.costs.push_back(static_cast<double>(task.stock[p.stock].cost));
    m.columns.push_back(p);
    return true;
}

// A column of as many copies of the item as fit, on the length that makes one copy cheapest.
std::optional<pattern> single_item_column(const lp_model& task, int item) {
    const long long size = task.items.sizes[item];
    const long long demand = task.items.counts[item];
    std::optional<pattern> best;
    double best_price = 0.0;
    for (size_t s = 0; s < task.stock.size(); ++s) {
        const lp_stock& st = task.stock[s];
        if (st.supply == 0 || size > st.capacity) continue;
        const long long copies = std::min(demand, st.capacity / size);
        const double price = static_cast<double>(st.cost) / static_cast<double>(copies);
        if (!best || price < best_price) {
            best = pattern{static_cast<int>(s), {{item, copies}}};
            best_price = price;
        }
    }
    return best;
}

void read_solution(const lp_master& m, lp_solution& out) {
    const int n_cols = m.model.numberColumns();
    const double* x = m.model.primalColumnSolution();
    const double* pi = m.model.dualRowSolution();
    out.values.assign(x + m.first_pattern, x + n_cols);
    out.item_duals.assign(pi, pi + m.n_items);
    out.supply_duals.assign(m.supply_row.size(), 0.0);
    for (size_t s = 0; s < m.supply_row.size(); ++s)
        if (m.supply_row[s] >= 0) out.supply_duals[s] = pi[m.supply_row[s]];
    out.objective = m.model.objectiveValue();
}

// Whether a stand-in covers some of an item in the solution.
bool stands_in(const lp_master& m) {
    const double* x = m.model.primalColumnSolution();
    for (int j = m.first_stand_in; j < m.first_pattern; ++j)
        if (x[j] > 1e-9) return true;
    return false;
}

// The Farkas ray of an infeasible restricted relaxation as item and supply multipliers of 0 or
// more, signed so that the demand outweighs the supply; false when Clp gives none.
bool read_farkas(lp_master& m, const lp_model& task, lp_solution& out) {
    double* ray = m.model.infeasibilityRay();
    if (!ray) {
        m.model.dual();
        ray = m.model.infeasibilityRay();
    }
    if (!ray) return false;
    const size_t n_stock = task.stock.size();
    std::vector<double> y(m.n_items), z(n_stock, 0.0);
    double weight = 0.0;
    for (size_t i = 0; i < m.n_items; ++i) {
        y[i] = -ray[i];
        weight += y[i] * static_cast<double>(task.items.counts[i]);
    }
    for (size_t s = 0; s < n_stock; ++s) {
        if (m.supply_row[s] < 0) continue;
        z[s] = ray[m.supply_row[s]];
        weight -= z[s] * static_cast<double>(task.stock[s].supply);
    }
    delete[] ray;
    const double sign = weight < 0 ? -1.0 : 1.0;
    for (double& v : y) v = std::max(0.0, sign * v);
    for (double& v : z) v = std::max(0.0, sign * v);
    out.farkas_items = std::move(y);
    out.farkas_supply = std::move(z);
    return true;
}

// The least reduced cost a column must beat to be added: Clp's own tolerance would leave a column
// that prices out by less at its bound, and the rounds would repeat it.
double pricing_tolerance(const lp_stock& s) {
    return 1e-7 * std::max(1.0, static_cast<double>(s.cost));
}

// Removes the patterns at the given places (ascending, all in the model) from the model and the
// list of columns; the caller forgets their keys.
void remove_columns(lp_master& m, const std::vector<int>& places) {
    if (places.empty()) return;
    std::vector<int> model_columns;
    for (const int k : places) model_columns.push_back(m.first_pattern + k);
    m.model.deleteColumns(static_cast<int>(model_columns.size()), model_columns.data());
    size_t next = 0, kept = 0;
    for (size_t k = 0; k < m.columns.size(); ++k) {
        if (next < places.size() && static_cast<int>(k) == places[next]) {
            ++next;
            continue;
        }
        // Never moved onto itself: a vector moved onto itself may end empty.
        if (kept != k) m.columns[kept] = std::move(m.columns[k]);
        ++kept;
    }
    m.columns.resize(kept);
}

// Drops the patterns of the model beyond twice keep down to keep: those out of the basis at 0
// whose reduced costs are largest, so that each solve walks fewer columns. A dropped pattern may
// enter again when it prices out.
void purge_columns(lp_master& m, size_t keep) {
    const int in_model = m.model.numberColumns() - m.first_pattern;
    if (static_cast<size_t>(in_model) <= 2 * keep) return;
    const double* x = m.model.primalColumnSolution();
    const double* dj = m.model.dualColumnSolution();
    std::vector<int> idle;
    for (int k = 0; k < in_model; ++k) {
        const int j = m.first_pattern + k;
        if (m.model.getColumnStatus(j) != ClpSimplex::basic && x[j] == 0.0) idle.push_back(k);
    }
    const size_t drop = std::min(idle.size(), static_cast<size_t>(in_model) - keep);
    std::stable_sort(idle.begin(), idle.end(), [&](int a, int b) {
        return dj[m.first_pattern + a] > dj[m.first_pattern + b];
    });
    idle.resize(drop);
    std::sort(idle.begin(), idle.end());
    for (const int k : idle) m.known.erase({m.columns[k].stock, m.columns[k].items});
    remove_columns(m, idle);
}

// The stock lengths whose first-fit plans start a relaxation, at most.
constexpr size_t max_first_fit_lengths = 4;

// Nodes of the short search that prices before the exact one; fewer where the pricing is
// stabilised, whose exact search runs in most rounds anyway.
constexpr long long quick_nodes = 5000;
constexpr long long stabilised_quick_nodes = 1000;
// The weight of the stability center in the duals a round prices at; without stabilisation,
// the weight of the last round's priced duals.
constexpr double smoothing = 0.8;
constexpr double plain_smoothing = 0.5;
// The exact search prices every length of a round, for its bound and its patterns, while the
// exact searches have taken no more than this share of the solve's work.
constexpr double exact_share = 0.25;

// What one pricing of every stock length found.
struct pricing {
    std::vector<double> best;  // per stock length: no pattern is worth more at the duals priced
    bool exact = true;         // every length's search finished: best is the optimum
    bool added = false;        // a pattern that improves on the relaxation's duals entered
    long long exact_work = 0;  // the work units of the exact searches
};

// Prices every stock length at values and adds the patterns that improve on the duals of the
// relaxation just solved (now): the short search's, then, where it found none and exact_pricing
// asks, or wherever bound asks for every length's best value, the exact search's.
pricing price_round(lp_master& m, const lp_model& task, const lp_solution& now,
                    const std::vector<double>& values, long long nodes, bool exact_pricing,
                    bool bound, bool more, work_meter* work) {
    pricing out;
    out.best.assign(task.stock.size(), 0.0);
    for (size_t s = 0; s < task.stock.size(); ++s) {
        const lp_stock& sk = task.stock[s];
        if (sk.supply == 0) continue;
        if (work->ended()) {
            out.exact = false;
            out.best[s] = HUGE_VAL;
            continue;
        }
        const double above =
            static_cast<double>(sk.cost) - now.supply_duals[s] + pricing_tolerance(sk);
        const auto worth = [&](const std::vector<std::pair<int, long long>>& items) {
            double v = 0.0;
            for (const auto& [i, copies] : items)
                v += static_cast<double>(copies) * now.item_duals[i];
            return v;
        };
        // A pattern the model holds already is not added again.
        const auto add_improving = [&](const priced_pattern& p) {
            bool any = false;
            if (worth(p.items) > above && add_column(m, task, {static_cast<int>(s), p.items}))
                any = true;
            for (const auto& other : p.earlier)
                if (worth(other) > above && add_column(m, task, {static_cast<int>(s), other}))
                    any = true;
            return any;
        };
        const priced_pattern q =
            best_pattern(task.items, values, sk.capacity,
                         more ? stabilised_quick_nodes : quick_nodes, false, work, more);
        bool here = add_improving(q);
        out.best[s] = q.bound;
        bool exact = q.exact;
        // Where the bound asks for it, the stabilised pricing runs the exact search even after
        // a short search that finished: its table reads back the best pattern holding each
        // item, many columns for one search, which the short search cannot.
        if ((!q.exact && exact_pricing && !here) || (bound && (!q.exact || more))) {
            const long long before = work->spent;
            const priced_pattern p =
                best_pattern(task.items, values, sk.capacity, nodes, true, work, more);
            out.exact_work += work->spent - before;
            exact = p.exact;
            out.best[s] = std::min(q.bound, p.bound);
            here = add_improving(p) || here;
        }
        out.exact = out.exact && exact;
        out.added = out.added || here;
    }
    return out;
}

// The Lagrangian bound of item duals in floating point, as the exact proof computes it from
// upper bounds on every length's pattern values: the duals scaled down until no pattern of an
// unlimited length is worth more than its cost, each finite length charged what its patterns
// are still worth above their cost. -HUGE_VAL where a bound is unknown.
double lagrangian_bound(const lp_model& task, const std::vector<double>& values,
                        const std::vector<double>& best) {
    double scale = 1.0;
    for (size_t s = 0; s < task.stock.size(); ++s) {
        const lp_stock& sk = task.stock[s];
        if (sk.supply >= 0 || !(best[s] > static_cast<double>(sk.cost))) continue;
        scale = std::min(scale, static_cast<double>(sk.cost) / best[s]);
    }
    double value = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] > 0) value += values[i] * static_cast<double>(task.items.counts[i]);
    value *= scale;
    for (size_t s = 0; s < task.stock.size(); ++s) {
        const lp_stock& sk = task.stock[s];
        if (sk.supply <= 0) continue;
        const double charge = scale * best[s] - static_cast<double>(sk.cost);
        if (charge > 0) value -= charge * static_cast<double>(sk.supply);
    }
    return std::isfinite(value) ? value : -HUGE_VAL;
}

// Duals by size, the first stability center: an item is worth its share of the cheapest
// capacity of an unlimited length (of any length where none is unlimited). No pattern of an
// unlimited length is then worth more than its cost, so their Lagrangian bound is the items'
// share of that capacity less the finite lengths' charges, known without a search. Empty where
// no length has a cost.
std::vector<double> duals_by_size(const lp_model& task, double& bound) {
    double ratio = HUGE_VAL;
    for (const bool unlimited_only : {true, false}) {
        for (const lp_stock& sk : task.stock)
            if (sk.supply != 0 && (sk.supply < 0 || !unlimited_only))
                ratio = std::min(ratio,
                                 static_cast<double>(sk.cost) / static_cast<double>(sk.capacity));
        if (ratio < HUGE_VAL) break;
    }
    if (!(ratio > 0 && ratio < HUGE_VAL)) return {};
    std::vector<double> y(task.items.sizes.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] = ratio * static_cast<double>(task.items.sizes[i]);
    std::vector<double> best(task.stock.size());
    for (size_t s = 0; s < best.size(); ++s)
        best[s] = ratio * static_cast<double>(task.stock[s].capacity);
    bound = lagrangian_bound(task, y, best);
    return y;
}

}  // namespace

relaxation::relaxation(const lp_model& task, const std::vector<pattern>& start, bool exchanges,
                       double penalty)
    : m_(std::make_unique<lp_master>()) {
    lp_master& m = *m_;
    m.task = task;
    m.n_items = task.items.sizes.size();
    const size_t n_stock = task.stock.size();
    if (m.n_items == 0) return;
    m.model.setLogLevel(0);
    // Clp keeps the Farkas ray of an infeasible relaxation however it found it infeasible.
    m.model.setSpecialOptions(m.model.specialOptions() | 2097152);
    m.model.messageHandler()->setLogLevel(0);

    std::vector<double> row_lower, row_upper;
    for (size_t i = 0; i < m.n_items; ++i) {
        row_lower.push_back(static_cast<double>(task.items.counts[i]));
        row_upper.push_back(COIN_DBL_MAX);
    }
    m.supply_row.assign(n_stock, -1);
    for (size_t s = 0; s < n_stock; ++s) {
        if (task.stock[s].supply < 0) continue;
        m.supply_row[s] = static_cast<int>(row_lower.size());
        row_lower.push_back(-COIN_DBL_MAX);
        row_upper.push_back(static_cast<double>(task.stock[s].supply));
    }
    const std::vector<CoinBigIndex> row_starts(row_lower.size() + 1, 0);
    m.model.addRows(static_cast<int>(row_lower.size()), row_lower.data(), row_upper.data(),
                    row_starts.data(), nullptr, nullptr);

    // Exchanges: a larger item's place in a pattern holds a smaller item as well. As columns of
    // cost 0 they keep the duals ordered by size, which cuts the rounds of pricing.
    if (exchanges) {
        std::vector<int> order(m.n_items);
        for (size_t i = 0; i < m.n_items; ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return task.items.sizes[a] > task.items.sizes[b]; });
        for (size_t k = 0; k + 1 < m.n_items; ++k) {
            m.rows.insert(m.rows.end(), {order[k], order[k + 1]});
            m.elements.insert(m.elements.end(), {-1.0, 1.0});
            m.starts.push_back(static_cast<CoinBigIndex>(m.rows.size()));
            m.costs.push_back(0.0);
        }
        flush_columns(m);
    }
    // Stand-ins: a copy of an item at the penalty's cost, so that the model is always feasible.
    m.first_stand_in = m.model.numberColumns();
    if (penalty > 0) {
        for (size_t i = 0; i < m.n_items; ++i) {
            m.rows.push_back(static_cast<int>(i));
            m.elements.push_back(1.0);
            m.starts.push_back(static_cast<CoinBigIndex>(m.rows.size()));
            m.costs.push_back(penalty);
        }
        flush_columns(m);
    }
    m.first_pattern = m.model.numberColumns();
    std::vector<bool> covered(m.n_items, false);
    for (const pattern& p : start) {
        add_column(m, task, p);
        for (const auto& [item, copies] : p.items) covered[item] = true;
    }
    for (size_t i = 0; i < m.n_items; ++i) {
        if (covered[i]) continue;
        if (const auto p = single_item_column(task, static_cast<int>(i))) add_column(m, task, *p);
    }
}

relaxation::~relaxation() = default;

void relaxation::set_demand(int item, long long count) {
    m_->task.items.counts[item] = count;
    m_->model.setRowLower(item, static_cast<double>(count));
}

void relaxation::trim_columns() {
    lp_master& m = *m_;
    // A trimmed pattern replaces its column (Clp keeps copies of its matrix that an edit in
    // place would leave behind), unless the model holds it already.
    std::vector<int> changed;
    std::vector<pattern> trimmed;
    for (size_t k = 0; k < m.columns.size(); ++k) {
        const pattern& p = m.columns[k];
        pattern q{p.stock, {}};
        for (const auto& [i, copies] : p.items) {
            const long long keep = std::min(copies, m.task.items.counts[i]);
            if (keep > 0) q.items.push_back({i, keep});
        }
        if (q.items == p.items) continue;
        changed.push_back(static_cast<int>(k));
        m.known.erase({p.stock, p.items});
        if (!q.items.empty()) trimmed.push_back(std::move(q));
    }
    remove_columns(m, changed);
    for (const pattern& q : trimmed) add_column(m, m.task, q);
    flush_columns(m);
}

void relaxation::set_supply(int stock, long long count) {
    assert(m_->supply_row[stock] >= 0 && count >= 0);
    m_->task.stock[stock].supply = count;
    m_->model.setRowUpper(m_->supply_row[stock], static_cast<double>(count));
}

lp_solution relaxation::solve(const lp_limits& limits) {
    lp_master& m = *m_;
    const lp_model& task = m.task;
    lp_solution out;
    const size_t n_stock = task.stock.size();
    if (m.n_items == 0) {
        out.supply_duals.assign(n_stock, 0.0);
        out.feasible = true;
        return out;
    }
    // Without a meter of the caller's, the solve counts its work on one of its own, to share it
    // between the exact searches and the rest.
    work_meter own;
    work_meter* const work = limits.work ? limits.work : &own;
    const long long work_before = work->spent;
    long long exact_work = 0;
    stop_handler handler(&limits, work);
    m.model.passInEventHandler(&handler);
    const auto stopped = [&] { return (limits.stop && limits.stop()) || work->ask_stop(); };
    // How a solve ends that a limit or the stop test cut short.
    const auto cut_short = [&] {
        if (!work->stopped && work->ended()) return lp_end::work_limit;
        return lp_end::stopped;
    };
    // Wentges smoothing: each round prices at a mix of the stability center, the duals of the
    // largest Lagrangian bound so far, and the relaxation's duals, which jump from round to
    // round; where that finds no pattern that improves on the relaxation's duals, the round
    // prices at those alone, exactly.
    double center_bound = -HUGE_VAL;
    std::vector<double> center;
    if (limits.stabilised) center = duals_by_size(task, center_bound);
    std::vector<double> plain_center;  // without stabilisation: the duals priced last round
    if (!center.empty()) {
        out.bound_duals = center;
        out.lagrangian = center_bound;
    }
    const auto consider = [&](const std::vector<double>& y, const pricing& p) {
        const double b = lagrangian_bound(task, y, p.best);
        if (b > out.lagrangian) {
            out.lagrangian = b;
            out.bound_duals = y;
        }
        if (b > center_bound) {
            center_bound = b;
            center = y;
        }
    };
    // The early end: the proven value, rounded up and raised, against the relaxation's, both
    // raised as the bound is (each remembers its last value: a raise may fill a table).
    struct raise_cache {
        long long from = LLONG_MIN, to = 0;
    } proven_raise, value_raise;
    const auto raised = [&](raise_cache& c, long long v) {
        if (v != c.from) {
            c.from = v;
            c.to = limits.round_up(v);
        }
        return c.to;
    };
    bool solved_once = false;  // a restricted relaxation was solved to its optimum
    for (;;) {
        flush_columns(m);
        m.model.primal();
        out.work += static_cast<double>(m.model.numberIterations()) *
                    (m.model.numberColumns() + m.model.numberRows());
        const int status = m.model.status();
        if (status == 1) {
            // Infeasible so far: a column that the ray prices out may mend it.
            out.farkas_items.clear();
            out.farkas_supply.clear();
            read_solution(m, out);
            out.feasible = false;
            if (!read_farkas(m, task, out)) {
                out.end = lp_end::infeasible;
                break;
            }
            if (out.rounds >= limits.rounds) {
                out.end = lp_end::round_limit;
                break;
            }
            if (stopped() || work->ended()) {
                out.end = cut_short();
                break;
            }
            ++out.rounds;
            bool added = false, exact = true;
            for (size_t s = 0; s < n_stock; ++s) {
                if (task.stock[s].supply == 0) continue;
                const priced_pattern p =
                    best_pattern(task.items, out.farkas_items, task.stock[s].capacity,
                                 limits.knapsack_nodes, true, work);
                exact = exact && p.exact;
                if (p.value > out.farkas_supply[s] + 1e-9 &&
                    add_column(m, task, pattern{static_cast<int>(s), p.items}))
                    added = true;
            }
            if (!added) {
                out.end = exact                             ? lp_end::infeasible
                          : work->ended() || stopped() ? cut_short()
                                                            : lp_end::pricing_limit;
                break;
            }
            continue;
        }
        out.farkas_items.clear();
        out.farkas_supply.clear();
        if (status != 0 && solved_once) {
            // Cut short half way: the duals of the last relaxation solved prove more than those
            // of a basis on its way to the optimum.
            const lp_solution last = out;
            read_solution(m, out);
            out.item_duals = last.item_duals;
            out.supply_duals = last.supply_duals;
            out.objective = last.objective;
        } else {
            read_solution(m, out);
        }
        out.feasible = status == 0 && !stands_in(m);
        if (status != 0) {
            out.end = cut_short();
            break;
        }
        solved_once = true;
        if (out.rounds >= limits.rounds) {
            out.end = lp_end::round_limit;
            break;
        }
        if (stopped() || work->ended()) {
            out.end = cut_short();
            break;
        }
        ++out.rounds;
        // The exact searches price the mix too, while they stay within their share of the work:
        // their bound may end the solve early, and their patterns (the best holding each item)
        // fill the relaxation faster than the short search's.
        const bool exact_mix =
            static_cast<double>(exact_work) <=
            exact_share * static_cast<double>(work->spent - work_before);
        const bool more = limits.stabilised;
        pricing p;
        if (more && !center.empty()) {
            std::vector<double> mix(m.n_items);
            for (size_t i = 0; i < m.n_items; ++i)
                mix[i] = smoothing * center[i] + (1.0 - smoothing) * out.item_duals[i];
            p = price_round(m, task, out, mix, limits.knapsack_nodes, false, exact_mix, true,
                            work);
            exact_work += p.exact_work;
            if (p.exact || exact_mix) consider(mix, p);
        } else if (!more && !plain_center.empty()) {
            // The mean of the duals priced in the last round and this round's, the short
            // search alone.
            for (size_t i = 0; i < m.n_items; ++i)
                plain_center[i] =
                    plain_smoothing * plain_center[i] + (1.0 - plain_smoothing) * out.item_duals[i];
            p = price_round(m, task, out, plain_center, quick_nodes, false, false, false, work);
        }
        if (!p.added) {
            if (!more) plain_center = out.item_duals;
            p = price_round(m, task, out, out.item_duals, limits.knapsack_nodes,
                            limits.exact_pricing, more && limits.exact_pricing, more, work);
            // Without the exact search a short search that found nothing ends the solve short
            // of its optimum, whether or not it finished.
            if (!limits.exact_pricing) p.exact = false;
            exact_work += p.exact_work;
            consider(out.item_duals, p);
        }
        // The bound proven so far, rounded up and raised, reaches the relaxation's value
        // rounded up and raised (no plan costs less than a raised value, and the relaxation's
        // optimum is at most its value): no round can raise it. Rounding errors of the bound are
        // kept well below the margin, so that the exact proof finds the same ceiling.
        if (limits.round_up && out.lagrangian > -HUGE_VAL) {
            const double margin = 1e-9 * std::max(1.0, std::fabs(out.objective));
            const double lower = std::ceil(out.lagrangian - margin - 1e-6);
            const double upper = std::ceil(out.objective - margin);
            if (lower >= 0 && lower < 9e18 && upper < 9e18 &&
                raised(proven_raise, static_cast<long long>(lower)) >=
                    raised(value_raise, static_cast<long long>(upper))) {
                out.end = lp_end::proven;
                out.ceiling = raised(proven_raise, static_cast<long long>(lower));
                break;
            }
        }
        if (!p.added) {
            out.end = p.exact                           ? lp_end::solved
                      : work->ended() || stopped() ? cut_short()
                                                        : lp_end::pricing_limit;
            break;
        }
        // A pricing that the work or a stop cut short ends here, before its patterns enter.
        if (stopped() || work->ended()) {
            out.end = cut_short();
            break;
        }
        if (limits.keep_columns > 0) purge_columns(m, limits.keep_columns);
    }
    flush_columns(m);  // the patterns of a pricing cut short enter too: the model holds them all
    out.columns = m.columns;
    if (out.values.size() != out.columns.size()) out.values.resize(out.columns.size(), 0.0);
    return out;
}

lp_solution solve_relaxation(const lp_model& task, const std::vector<pattern>& start,
                             const lp_limits& limits) {
    std::vector<pattern> columns = start;
    if (limits.stabilised) {
        std::vector<pattern> planned = first_fit_patterns(task);
        columns.insert(columns.end(), std::make_move_iterator(planned.begin()),
                       std::make_move_iterator(planned.end()));
    }
    relaxation r(task, columns, limits.exchanges);
    return r.solve(limits);
}

std::vector<pattern> first_fit_patterns(const lp_model& task) {
    const size_t n = task.items.sizes.size();
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return task.items.sizes[a] > task.items.sizes[b];
    });
    // The lengths planned, each alone for every item: the cheapest per unit of capacity (longer
    // first on a tie), no more than a few, so that a task of thousands of lengths does not start
    // from millions of columns, and among them the cheapest unlimited one, so that the first
    // relaxation can cover every item; none where no length is unlimited (a start the supply
    // cannot hold leaves the first solves infeasible). A finite length's plan may use more
    // pieces than there are: the relaxation takes what the supply holds of its patterns, and
    // where finite lengths are the cheapest, their exact fills are what its optimum is made of.
    std::vector<size_t> lengths;
    for (size_t s = 0; s < task.stock.size(); ++s)
        if (task.stock[s].supply != 0 && task.stock[s].capacity > 0) lengths.push_back(s);
    std::stable_sort(lengths.begin(), lengths.end(), [&](size_t a, size_t b) {
        const lp_stock &x = task.stock[a], &y = task.stock[b];
        const __int128 l = static_cast<__int128>(x.cost) * y.capacity,
                       r = static_cast<__int128>(y.cost) * x.capacity;
        return l != r ? l < r : x.capacity > y.capacity;
    });
    const auto unlimited = std::find_if(lengths.begin(), lengths.end(),
                                        [&](size_t s) { return task.stock[s].supply < 0; });
    if (unlimited == lengths.end()) return {};
    // The cheapest unlimited length first, then the others in their order.
    std::rotate(lengths.begin(), unlimited, unlimited + 1);
    if (lengths.size() > max_first_fit_lengths) lengths.resize(max_first_fit_lengths);
    // Each item by its size, for the exact completion below (sizes are distinct per task).
    std::unordered_map<long long, int> by_size;
    for (size_t i = 0; i < n; ++i) by_size.emplace(task.items.sizes[i], static_cast<int>(i));
    std::vector<pattern> out;
    std::set<column_key> seen;
    std::vector<long long> taken(n, 0);  // copies of each item in the pattern being filled
    for (const size_t s : lengths) {
        const lp_stock& st = task.stock[s];
        std::vector<long long> left = task.items.counts;
        size_t first = 0;  // the longest item with copies left that fits
        for (;;) {
            while (first < n && (left[order[first]] <= 0 ||
                                 task.items.sizes[order[first]] > st.capacity))
                ++first;
            if (first == n) break;
            // Longest first, but an item that fills the room exactly ends the pattern at once,
            // and so do two: on a task of many lengths most patterns then waste nothing, and
            // the first relaxation starts near its optimum.
            std::vector<int> in;  // the items taken, in the order taken
            const auto take = [&](int i, long long copies) {
                if (taken[i] == 0) in.push_back(i);
                taken[i] += copies;
            };
            const auto available = [&](long long size, long long copies) {
                const auto it = by_size.find(size);
                return it != by_size.end() && left[it->second] - taken[it->second] >= copies
                           ? it->second
                           : -1;
            };
            long long room = st.capacity;
            size_t k = first;
            int pair_searches = 0;  // each walks the items, so a pattern makes few
            while (room > 0) {
                while (k < n && (left[order[k]] <= taken[order[k]] ||
                                 task.items.sizes[order[k]] > room))
                    ++k;
                if (k == n) break;
                const int longest = order[k];
                const long long size = task.items.sizes[longest];
                // No item longer than this one fits, so one or two fill the room only once it
                // is at most twice its length: until then its copies go in at once.
                if (room > 2 * size) {
                    // The fewest copies that leave at most twice its length.
                    const long long copies =
                        std::min(left[longest] - taken[longest], (room - size - 1) / size);
                    take(longest, copies);
                    room -= copies * size;
                    continue;
                }
                if (const int i = available(room, 1); i >= 0) {
                    take(i, 1);
                    room = 0;
                    break;
                }
                if (pair_searches < 3) {
                    ++pair_searches;
                    int a = -1, b = -1;
                    for (size_t j = k; j < n && 2 * task.items.sizes[order[j]] >= room; ++j) {
                        const int x = order[j];
                        if (left[x] <= taken[x]) continue;
                        const long long rest = room - task.items.sizes[x];
                        const int y = available(rest, rest == task.items.sizes[x] ? 2 : 1);
                        if (y >= 0) {
                            a = x;
                            b = y;
                            break;
                        }
                    }
                    if (a >= 0) {
                        take(a, 1);
                        take(b, 1);
                        room = 0;
                        break;
                    }
                }
                take(longest, 1);
                room -= size;
            }
            pattern p{static_cast<int>(s), {}};
            long long times = LLONG_MAX;
            for (const int i : in) {
                p.items.push_back({i, taken[i]});
                times = std::min(times, left[i] / taken[i]);
            }
            for (const int i : in) {
                left[i] -= taken[i] * times;
                taken[i] = 0;
            }
            std::sort(p.items.begin(), p.items.end());
            if (seen.insert({p.stock, p.items}).second) out.push_back(std::move(p));
        }
    }
    return out;
}
