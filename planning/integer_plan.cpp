// The improvement: an integer program over the patterns the relaxations generated (price and
// branch), solved by COIN-OR Cbc from the rounded plan, for a plan of less cost. ZELORlp
// runs it once per task when the rounded plan lies above the proven bound.
#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <ClpEventHandler.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <map>

#include "planning/planning.h"

namespace {

// Ends Cbc's search at the stop test, beyond the work limit or at a plan of the target's cost.
class search_handler : public CbcEventHandler {
public:
    search_handler(const std::function<bool()>* stop, double target, double work, double size)
        : stop_(stop), target_(target), work_(work), size_(size) {}
    CbcEventHandler* clone() const override { return new search_handler(*this); }
    CbcAction event(CbcEvent which) override {
        if (*stop_ && (*stop_)()) return stop;
        if (model_ && model_->getIterationCount() * size_ > work_) return stop;
        if ((which == solution || which == heuristicSolution) && model_ &&
            model_->getObjValue() <= target_ + 0.5)
            return stop;
        return noAction;
    }

private:
    const std::function<bool()>* stop_;
    double target_;
    double work_;
    double size_;  // the program's rows and columns
};

// Ends the LP solves inside the search at the stop test.
class lp_handler : public ClpEventHandler {
public:
    explicit lp_handler(const std::function<bool()>* stop) : stop_(stop) {}
    ClpEventHandler* clone() const override { return new lp_handler(*this); }
    int event(Event which) override {
        if (which == endOfIteration && *stop_ && (*stop_)()) return 0;
        return -1;
    }

private:
    const std::function<bool()>* stop_;
};

using column_key = std::pair<int, std::vector<std::pair<int, long long>>>;

}  // namespace

std::optional<std::vector<pattern_copies>> integer_plan(
    const pattern_task& t, const std::vector<pattern>& columns,
    const std::vector<pattern_copies>& incumbent, long long target, const integer_limits& limits) {
    // The columns, and the incumbent's patterns among them.
    std::vector<pattern> cols = columns;
    std::map<column_key, int> index;
    for (size_t k = 0; k < cols.size(); ++k)
        index.emplace(column_key{cols[k].stock, cols[k].items}, static_cast<int>(k));
    std::vector<double> start;
    double start_value = 0.0;
    for (const pattern_copies& c : incumbent) {
        const auto [it, fresh] =
            index.emplace(column_key{c.cut.stock, c.cut.items}, static_cast<int>(cols.size()));
        if (fresh) cols.push_back(c.cut);
        if (start.size() < cols.size()) start.resize(cols.size(), 0.0);
        start[it->second] += static_cast<double>(c.copies);
        start_value += static_cast<double>(t.cost[c.cut.stock]) * static_cast<double>(c.copies);
    }
    start.resize(cols.size(), 0.0);
    if (start_value <= static_cast<double>(target)) return std::nullopt;

    // Rows: the items (at least their demand), then the finite lengths (at most their supply).
    const int n_items = static_cast<int>(t.items.size());
    std::vector<int> supply_row(t.stock.size(), -1);
    std::vector<double> row_lower, row_upper;
    for (int i = 0; i < n_items; ++i) {
        row_lower.push_back(static_cast<double>(t.demand[i]));
        row_upper.push_back(COIN_DBL_MAX);
    }
    for (size_t s = 0; s < t.stock.size(); ++s) {
        if (t.supply[s] < 0) continue;
        supply_row[s] = static_cast<int>(row_lower.size());
        row_lower.push_back(-COIN_DBL_MAX);
        row_upper.push_back(static_cast<double>(t.supply[s]));
    }
    CoinPackedMatrix matrix(true, 0, 0);
    matrix.setDimensions(static_cast<int>(row_lower.size()), 0);
    std::vector<double> lower, upper, cost;
    for (const pattern& p : cols) {
        std::vector<int> rows;
        std::vector<double> elements;
        // No more copies than the item that needs fewest of them to be covered wants.
        double most = 0.0;
        for (const auto& [i, copies] : p.items) {
            rows.push_back(i);
            elements.push_back(static_cast<double>(copies));
            most = std::max(most, std::ceil(static_cast<double>(t.demand[i]) / copies));
        }
        if (supply_row[p.stock] >= 0) {
            rows.push_back(supply_row[p.stock]);
            elements.push_back(1.0);
            most = std::min(most, static_cast<double>(t.supply[p.stock]));
        }
        matrix.appendCol(static_cast<int>(rows.size()), rows.data(), elements.data());
        lower.push_back(0.0);
        upper.push_back(most);
        cost.push_back(static_cast<double>(t.cost[p.stock]));
    }

    OsiClpSolverInterface solver;
    solver.messageHandler()->setLogLevel(0);
    solver.getModelPtr()->setLogLevel(0);
    solver.loadProblem(matrix, lower.data(), upper.data(), cost.data(), row_lower.data(),
                       row_upper.data());
    for (int j = 0; j < static_cast<int>(cols.size()); ++j) solver.setInteger(j);
    lp_handler in_lp(&limits.stop);
    solver.getModelPtr()->passInEventHandler(&in_lp);

    CbcModel model(solver);
    model.setLogLevel(0);
    model.messageHandler()->setLogLevel(0);
    model.setNumberThreads(0);
    model.setRandomSeed(1);
    model.setMaximumNodes(static_cast<int>(std::min<long long>(limits.nodes, 1 << 30)));
    // Plain branch and bound: strong branching costs more here than it saves.
    model.setNumberStrong(0);
    model.setNumberBeforeTrust(0);
    model.setBestSolution(start.data(), static_cast<int>(start.size()), start_value, true);
    search_handler handler(&limits.stop, static_cast<double>(target), limits.work,
                           static_cast<double>(cols.size() + row_lower.size()));
    model.passInEventHandler(&handler);
    model.branchAndBound();

    const double* x = model.bestSolution();
    if (!x || !(model.getObjValue() < start_value - 0.5)) return std::nullopt;
    std::vector<pattern_copies> cuts;
    for (size_t k = 0; k < cols.size(); ++k) {
        const long long copies = std::llround(x[k]);
        if (copies > 0) cuts.push_back({cols[k], copies});
    }
    // Cbc's answer is checked: every item covered and no length beyond its supply.
    std::vector<long long> cover(t.items.size(), 0), used(t.stock.size(), 0);
    for (const pattern_copies& c : cuts) {
        used[c.cut.stock] += c.copies;
        for (const auto& [i, copies] : c.cut.items) cover[i] += copies * c.copies;
    }
    for (size_t i = 0; i < t.items.size(); ++i)
        if (cover[i] < t.demand[i]) return std::nullopt;
    for (size_t s = 0; s < t.stock.size(); ++s)
        if (t.supply[s] >= 0 && used[s] > t.supply[s]) return std::nullopt;
    return trimmed_cuts(t, cuts);
}
