// Stored offcuts in a run: offered beside the order's bars as finite stock, priced so that the
// plans buy as little new stock as they can (ZELORlp reads the prices from a side file beside
// the task; the other programs never see it), and what the chosen plan takes from the store,
// scraps and puts back.
#include <algorithm>
#include <climits>

#include "cutplan/bound/bound.h"
#include "cutplan/output/output.h"
#include "cutplan/solve/solve.h"
#include "planning/planning.h"

// Adds stored offcuts to an imported task as finite stock and writes a cost table in which new
// bars cost more than all offered offcuts together. It then turns a finished plan into counts of
// bars bought, offcuts used, scrap and leftovers kept as new offcuts. offer_to_task fills
// offcut_order's bars and offered sets, and offcut_figures_of later uses them to tell offcuts from
// new bars. prove_cost_bound reads the costs side file at costs_path and bounds the cheapest cost;
// cost_optimal_plan picks the first complete plan that reaches that bound.
void offer_to_task(const offcut_offer& offer, int marker, imported_task& t, run_task& run,
                   offcut_order& order, std::vector<input_message>& notes,
                   const std::string& store_input) {
    const auto note = [&](const std::string& what) { notes.push_back({store_input, {0, what}}); };
    // These offcuts are only reported; their length is also skipped below because it is already in
    // order.bars.
    for (const auto& [length, count] : offer.equal_to_bar)
        note(std::to_string(count) + " offcut" + (count == 1 ? " of " : "s of ") + order.material +
             " as long as a bar of the order (" + length_with_unit(length, t.units) +
             "): not offered as offcuts (one length has one price); add them to the bar's "
             "quantity to use them");
    if (offer.too_short > 0)
        note(std::to_string(offer.too_short) + " offcut" + (offer.too_short == 1 ? "" : "s") +
             " of " + order.material + " shorter than the order's step: not offered");
    if (!offer.beyond.empty())
        note(std::to_string(offer.beyond.size()) + " shorter offcut lengths of " + order.material +
             " not offered: at most " + std::to_string(offer.lines.size()) +
             " lengths, the longest first");
    order.bars.clear();
    for (const task_line& s : t.stock) order.bars.insert(s.length);
    order.offered.clear();
    for (task_line line : offer.lines) {
        // A length already stocked as a bar is skipped, so each length keeps a single cost in the
        // table.
        if (order.bars.count(line.length) > 0) continue;
        if (line.count == marker) --line.count;  // the programs would read it as unlimited
        // A count that is zero or less is dropped, for example one offcut when the marker is 1,
        // which the line above has lowered to 0.
        if (line.count <= 0) continue;
        // The line number is zeroed because this stock line comes from the store, not from a row
        // of the stock table.
        line.line = 0;
        t.stock.push_back(line);
        order.offered.insert(line.length);
    }
    // With no offcut offered, no costs text is written and run.costs keeps its value.
    if (order.offered.empty()) return;
    // A new bar's cost is its length times a weight above the length of every offcut offered, so
    // that one step of new stock outweighs any use of them: new stock first, then the total
    // length. Each cost stays within 32 bits: the weight is capped by the longest bar.
    long long longest = 1;
    // longest starts at 1 so the cap's division stays positive even when the order has no bars.
    for (const int b : order.bars) longest = std::max<long long>(longest, b);
    // The offered total is held in 128 bits so that summing length times count cannot overflow
    // before it meets the cap.
    __int128 offered = 0;
    for (const task_line& s : t.stock)
        if (order.offered.count(s.length) > 0) offered += static_cast<__int128>(s.length) * s.count;
    const long long cap = std::max<long long>(1, INT_MAX / longest);
    // For example, a 6000 bar with offcuts 2×1500 and 1×800 gives offered 3800. Then cap =
    // INT_MAX/6000 = 357913 and weight 3801, so the bar costs 22806000 while each offcut costs its
    // own length.
    const long long weight = offered + 1 < cap ? static_cast<long long>(offered + 1) : cap;
    std::map<int, long long> costs;
    for (const task_line& s : t.stock)
        costs[s.length] = order.offered.count(s.length) > 0 ? s.length : s.length * weight;
    run.costs = costs_text(costs);
}

// Labels each offered length "offcut". When store rows of this material convert to that length, it
// adds ", from " and their distinct non-empty origins, joined by "; " in first-seen order.
std::map<int, std::string> offcut_origins(const std::vector<offcut_row>& rows,
                                          const std::string& material, const order_units& units,
                                          const std::set<int>& offered) {
    std::map<int, std::vector<std::string>> from;
    for (const offcut_row& r : rows) {
        if (r.material != material) continue;
        const long long steps = steps_of_length(r.length, r.unit, units);
        // The range check comes before the cast, so a length beyond int is skipped rather than
        // wrapped onto another length.
        if (steps > INT_MAX || offered.count(static_cast<int>(steps)) == 0) continue;
        std::vector<std::string>& names = from[static_cast<int>(steps)];
        if (!r.origin.empty() && std::find(names.begin(), names.end(), r.origin) == names.end())
            names.push_back(r.origin);
    }
    std::map<int, std::string> out;
    for (int length : offered) {
        std::string text = "offcut";
        const auto it = from.find(length);
        // A length whose rows all had empty origins keeps the plain "offcut" label.
        if (it != from.end() && !it->second.empty()) {
            text += ", from ";
            for (size_t k = 0; k < it->second.size(); ++k)
                text += (k ? "; " : "") + it->second[k];
        }
        out[length] = text;
    }
    return out;
}

// Writes one row per length in ascending order, since std::map sorts its keys; {1500:1500,
// 6000:22806000} gives "length,cost\n1500,1500\n6000,22806000\n".
std::string costs_text(const std::map<int, long long>& costs) {
    std::string text = "length,cost\n";
    for (const auto& [length, cost] : costs)
        text += std::to_string(length) + "," + std::to_string(cost) + "\n";
    return text;
}

std::string costs_path(const std::string& task_path) {
    const size_t dot = task_path.rfind('.');
    const size_t slash = task_path.rfind('/');
    // A dot counts as an extension only after the last '/', so "runs/a.task" gives
    // "runs/a.costs.csv" and "runs.v2/task" gives "runs.v2/task.costs.csv".
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_ext ? task_path.substr(0, dot) : task_path) + ".costs.csv";
}

// Sums the total_length of every stock use whose length is not an offcut, which is the length
// bought new.
long long new_stock_length(const plan_figures& f, const std::set<int>& offcuts) {
    long long total = 0;
    for (const stock_use& s : f.stock)
        if (offcuts.count(s.length) == 0) total += s.total_length;
    return total;
}

// Each group holds g.count bars of one length; offered lengths add to the used figures and the
// rest to the new figures.
offcut_figures offcut_figures_of(const plan_figures& f, const offcut_order& order, int cut_loss) {
    offcut_figures o;
    for (const plan_group& g : f.groups) {
        if (order.offered.count(g.stock_length) > 0) {
            o.used += g.count;
            o.used_length += g.count * g.stock_length;
            o.used_by_length[g.stock_length] += g.count;
        } else {
            o.new_bars += g.count;
            o.new_length += g.count * g.stock_length;
        }
        // A leftover minus one cut_loss is kept when it is positive, at least min_keep and within
        // int; otherwise the whole leftover, cut loss included, is scrap. With cut_loss 4 and
        // min_keep 500, a leftover of 700 keeps 696 per bar, while 300 is all scrap.
        const long long freed = g.leftover - cut_loss;
        if (g.leftover > 0 && freed > 0 && freed >= order.min_keep && freed <= INT_MAX) {
            o.kept += g.count;
            o.freed[static_cast<int>(freed)] += g.count;
        } else {
            o.scrap += g.count * g.leftover;
        }
    }
    return o;
}

std::string offcut_line(const offcut_figures& o, const order_units& u) {
    return "new bars: " + std::to_string(o.new_bars) + " (" + length_with_unit(o.new_length, u) +
           "), offcuts used: " + std::to_string(o.used) + " (" +
           length_with_unit(o.used_length, u) + "), scrap: " + length_with_unit(o.scrap, u) +
           ", new offcuts: " + std::to_string(o.kept);
}

nlohmann::ordered_json offcut_json(const offcut_figures& o, const offcut_order& order) {
    nlohmann::ordered_json j;
    j["material"] = order.material;
    j["new_bars"] = {{"count", o.new_bars}, {"length", o.new_length}};
    nlohmann::ordered_json used = nlohmann::ordered_json::array();
    // Walking the map backwards lists used lengths longest first; the kept lengths below are
    // listed the same way.
    for (auto it = o.used_by_length.rbegin(); it != o.used_by_length.rend(); ++it)
        used.push_back({{"length", it->first}, {"count", it->second}});
    j["offcuts_used"] = {{"count", o.used}, {"length", o.used_length}, {"lengths", used}};
    j["scrap"] = o.scrap;
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (auto it = o.freed.rbegin(); it != o.freed.rend(); ++it)
        kept.push_back({{"length", it->first}, {"count", it->second}});
    j["new_offcuts"] = {{"count", o.kept}, {"lengths", kept}};
    j["min_offcut"] = order.min_keep;
    return j;
}

cost_proof prove_cost_bound(const std::string& task_path, const task_facts& facts,
                            const std::function<bool()>& stop) {
    cost_proof out;
    // A costs file that is missing or does not read as ok leaves the proof without a cost. The
    // stop callback is passed to the bound computation so it can be cut short.
    if (read_cost_file(costs_path(task_path), facts.offered, out.costs).status !=
        cost_file_status::ok)
        return out;
    bound_options options;
    options.stop = stop;
    out.cost = compute_cost_bound(bound_task_of(facts), out.costs, options).cost;
    return out;
}

// Sums used times piece_cost for each stock length in 128 bits and clamps at LLONG_MAX, so an
// overflowing total compares as the largest cost.
long long plan_cost(const plan_figures& f, const stock_costs& costs) {
    __int128 sum = 0;
    for (const stock_use& s : f.stock)
        sum += static_cast<__int128>(s.used) * piece_cost(costs, s.length);
    return sum > LLONG_MAX ? LLONG_MAX : static_cast<long long>(sum);
}

// Returns the index of the first plan that is ok, valid and complete and whose cost equals the
// proven bound. plans.size() means none, which is also the result when there is no bound.
size_t cost_optimal_plan(const std::vector<program_plan>& plans, const cost_proof& proof) {
    if (!proof.cost) return plans.size();
    for (size_t k = 0; k < plans.size(); ++k) {
        const plan_figures& f = plans[k].figures;
        if (plans[k].status == plan_status::ok && f.valid && f.complete &&
            plan_cost(f, proof.costs) == *proof.cost)
            return k;
    }
    return plans.size();
}
