// The report for programs: the same figures as the text report, as one JSON object on standard
// output. Integers stay integers; percentages are written in full, not rounded.
#include <map>

#include "cutplan/bound/bound.h"
#include "cutplan/report/report.h"

using nlohmann::ordered_json;

namespace {

// Pairs a count with its summed length; the same shape serves bad leftovers, good leftovers and
// scrap, so programs read all three alike.
ordered_json leftovers(long long count, long long total) {
    return ordered_json{{"count", count}, {"total", total}};
}

// An empty optional becomes JSON null rather than 0, so a bound that is absent cannot be mistaken
// for a bound of zero.
ordered_json optional_number(const std::optional<long long>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

// The figures that the full report and the summary row share.
void add_totals(ordered_json& j, const plan_figures& f) {
    // Keys appear in the order they are set here, because ordered_json keeps insertion order; the
    // summary rows therefore list these figures in the same order as the full report.
    j["valid"] = f.valid;
    j["complete"] = f.complete;
    j["unplaced"] = f.unplaced;
    j["pieces"] = f.pieces;
    j["stock_length"] = f.stock_length;
    j["item_pieces"] = f.item_pieces;
    j["item_length"] = f.item_length;
    j["cut_loss_total"] = f.cut_loss_total;
    j["leftover"] = f.leftover;
    j["waste_percent"] = f.waste_percent;
    j["utilisation_percent"] = f.utilisation_percent;
    j["cuts"] = f.cuts;  // saw cuts
    j["bad_leftovers"] = leftovers(f.bad_count, f.bad_total);
    j["good_leftovers"] = leftovers(f.good_count, f.good_total);
    // Each bound is null whenever its optional is empty on the figures.
    j["lower_bound_pieces"] = optional_number(f.lower_bound);
    j["lower_bound_stock_length"] = optional_number(f.stock_length_bound);
    // One method name per bound, since the piece bound and the stock-length bound can be found by
    // different methods.
    j["lower_bound_method"] = {{"pieces", method_name(f.lower_bound_method)},
                               {"stock_length", method_name(f.stock_length_bound_method)}};
    // The flag and the reason are set together: reason is null exactly when infeasible is false.
    j["infeasible"] = f.infeasible != infeasibility::none;
    j["reason"] = f.infeasible != infeasibility::none
                      ? ordered_json(infeasibility_name(f.infeasible))
                      : ordered_json(nullptr);
    j["violations"] = f.violations;
}

}  // namespace

// Builds one object in a fixed key order: the source and units first, then the shared totals, then
// offcuts, what is not cut, stock, groups, sheets and, with labels only, the label tables.
ordered_json report_json(const report_source& src, const task_facts& task, const plan_figures& f,
                         const item_labels& labels) {
    ordered_json j;
    // Unlike the other keys, title is left out altogether when empty rather than written as null.
    if (!src.title.empty()) j["title"] = src.title;
    j["task"] = src.task_path;
    j["result"] = src.result_path;
    j["block"] = src.block;
    j["blocks"] = src.blocks;
    j["line"] = src.line;
    // What a step is: every length below is a whole number of them.
    const order_units& u = task.units;
    j["unit"] = unit_name(u.unit);
    j["scale"] = step_value(u);
    j["decimal_comma"] = u.decimal_comma;
    j["fractions"] = u.fractions;
    j["cut_loss"] = task.cut_loss;
    j["leftover_threshold"] = task.gd_cut;
    j["item_pieces_wanted"] = task.item_pieces;
    add_totals(j, f);
    // A planner's words: a leftover frees an offcut (its length) or is scrap.
    std::map<long long, long long> lengths;  // offcut -> pieces
    // Groups with the same offcut length are merged by count. For example, groups with offcut 286
    // counting 4 and 2, and one with 1152 counting 1, give {286: 6, 1152: 1}; the reverse walk
    // below lists 1152 first.
    for (const plan_group& g : f.groups)
        if (g.offcut > 0) lengths[g.offcut] += g.count;
    ordered_json offcuts = ordered_json::array();
    for (auto it = lengths.rbegin(); it != lengths.rend(); ++it)
        offcuts.push_back({{"length", it->first}, {"count", it->second}});
    j["offcuts"] = {{"count", f.offcut_count}, {"total", f.offcut_total}, {"lengths", offcuts}};
    j["scrap"] = leftovers(f.scrap_count, f.scrap_total);
    // A negative row means the item has no label row, so its label is null rather than a name.
    const auto label_of = [&](int length, int row) {
        return row < 0 ? ordered_json(nullptr) : ordered_json(label_name(labels, length, row));
    };
    ordered_json uncut = ordered_json::array();
    for (const uncut_items& c : f.uncut) {
        ordered_json one{{"length", c.length}, {"count", c.count}};
        // The label key is present only when the order has labels, so an order without them keeps
        // the plain length-and-count shape.
        if (!labels.empty()) one["label"] = label_of(c.length, c.label);
        uncut.push_back(std::move(one));
    }
    j["uncut"] = std::move(uncut);
    ordered_json more = ordered_json::array();
    for (const stock_need& s : f.stock_to_add)
        more.push_back({{"length", s.length}, {"count", s.count}});
    j["stock_to_add"] = std::move(more);
    j["uncuttable"] = f.uncuttable;
    j["continuous_bound_pieces"] = optional_number(f.continuous_bound);
    j["gap_pieces"] = optional_number(gap_pieces(f));  // null unless valid and complete
    j["gap_stock_length"] = optional_number(gap_stock_length(f));
    j["at_proven_bounds"] = at_proven_bounds(f);
    ordered_json stock = ordered_json::array();
    for (const stock_use& s : f.stock)
        stock.push_back({{"length", s.length},
                         {"used", s.used},
                         {"available", optional_number(s.available)},  // null: unlimited
                         {"entered", optional_number(s.entered)},      // null: unlimited
                         {"total_length", s.total_length}});
    j["stock"] = std::move(stock);
    ordered_json groups = ordered_json::array();
    for (const plan_group& g : f.groups) {
        ordered_json group{
            {"count", g.count}, {"stock_length", g.stock_length},
            {"items", g.items}, {"leftover", g.leftover},
            {"bad", g.bad},     {"offcut", g.offcut > 0 ? ordered_json(g.offcut) : nullptr}};
        if (!labels.empty()) {
            ordered_json names = ordered_json::array();
            // A group's label list may be shorter than its items; any item past its end is given
            // row -1 and so a null label.
            for (size_t k = 0; k < g.items.size(); ++k)
                names.push_back(label_of(g.items[k], k < g.labels.size() ? g.labels[k] : -1));
            group["labels"] = std::move(names);  // of each item; null: none
        }
        groups.push_back(std::move(group));
    }
    j["groups"] = std::move(groups);
    // The workshop sheets: positions are where each cut falls from the bar's start; a piece with
    // "cut" false is the last of a bar used to its end.
    ordered_json sheets = ordered_json::array();
    // Each sheet block is one bar pattern cut count times, on bars numbered from first_bar.
    for (const sheet_block& s : f.sheets) {
        ordered_json pieces = ordered_json::array();
        for (const bar_piece& p : s.bar.pieces)
            pieces.push_back({{"length", p.length},
                              {"label", label_of(p.length, p.label)},
                              {"position", p.position},
                              {"cut", p.cut}});
        sheets.push_back(
            {{"stock_length", s.stock_length},
             {"origin", s.origin.empty() ? ordered_json(nullptr) : ordered_json(s.origin)},
             {"count", s.count},
             {"first_bar", s.first_bar},
             {"pieces", std::move(pieces)},
             {"leftover", s.bar.leftover},
             {"offcut", s.bar.offcut > 0 ? ordered_json(s.bar.offcut) : nullptr},
             {"scrap", s.bar.scrap},
             {"cuts", s.bar.cuts}});
    }
    j["sheets"] = std::move(sheets);
    // JSON object keys must be strings, so item lengths are written in decimal, in ascending order
    // of length as the map holds them.
    if (!labels.empty()) {
        ordered_json named = ordered_json::object();
        ordered_json counted = ordered_json::object();
        for (const auto& [length, rows] : labels) {
            ordered_json names = ordered_json::array();
            ordered_json with_counts = ordered_json::array();
            for (const label_row& r : rows) {
                // Empty labels are dropped from item_labels but kept in label_rows, so the two
                // arrays for one length can differ in size.
                if (!r.label.empty()) names.push_back(r.label);
                with_counts.push_back(
                    {{"label", r.label},
                     {"count", r.count < 0 ? ordered_json(nullptr) : ordered_json(r.count)}});
            }
            named[std::to_string(length)] = std::move(names);
            counted[std::to_string(length)] = std::move(with_counts);
        }
        j["item_labels"] = std::move(named);   // item length -> its labels
        j["label_rows"] = std::move(counted);  // item length -> its rows: label and count
    }
    return j;
}

ordered_json summary_json(const report_source& src, const std::vector<plan_block>& plans,
                          const std::vector<plan_figures>& blocks) {
    // best counts blocks from 1, and 0 means no block qualifies, which is written as null.
    const size_t best = best_block(plans, blocks);
    ordered_json j;
    j["task"] = src.task_path;
    j["result"] = src.result_path;
    j["best"] = best > 0 ? ordered_json(best) : nullptr;
    bool sound = true;
    size_t damaged = 0;
    ordered_json rows = ordered_json::array();
    for (size_t k = 0; k < blocks.size(); ++k) {
        ordered_json row;
        row["block"] = k + 1;
        row["line"] = k < plans.size() ? plans[k].line : 0;
        // No row is marked when best is 0, because k + 1 is at least 1.
        row["best"] = k + 1 == best;
        // A damaged block gets no totals at all, and it counts against soundness just as an
        // invalid or incomplete block does.
        if (k < plans.size() && plans[k].damaged()) {
            // No figures: where the block is damaged and why.
            row["damaged"] = {{"line", plans[k].damaged_line}, {"what", plans[k].damage}};
            rows.push_back(std::move(row));
            sound = false;
            ++damaged;
            continue;
        }
        row["damaged"] = nullptr;
        add_totals(row, blocks[k]);
        rows.push_back(std::move(row));
        sound = sound && blocks[k].valid && blocks[k].complete;
    }
    // Stays true for a file with no blocks, since nothing sets it false.
    j["all_valid_and_complete"] = sound;
    j["damaged_blocks"] = damaged;
    j["blocks"] = std::move(rows);
    return j;
}

std::string json_text(const ordered_json& j) {
    // Indents by two spaces and leaves non-ASCII characters unescaped; invalid UTF-8 bytes are
    // replaced instead of raising an exception, and a final newline ends the output.
    return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}
