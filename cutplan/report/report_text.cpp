// The report for people and for spreadsheets: the figures of one block as aligned text in the
// order's unit and a planner's words, its grouped cutting list as CSV, and the summary rows of
// every block of a result file.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cutplan/bound/bound.h"
#include "cutplan/output/output.h"
#include "cutplan/report/report.h"

namespace {

std::string str(long long v) {
    return std::to_string(v);
}

// "1 piece", "3 pieces".
std::string count_of(long long n, const char* one, const char* many) {
    return str(n) + " " + (n == 1 ? one : many);
}

// Columns padded to their widest cell; a column whose align is 'r' is right-aligned. The last
// column is never padded, so lines carry no trailing blanks.
std::string table(const std::vector<std::vector<std::string>>& rows, const std::string& align) {
    // Each column is as wide as its widest cell, measured over every row including the header. For
    // example, cells "12" and "3" in an 'r' column give width 2, so "3" is written as " 3". Cells
    // past the end of align get no width and are never padded.
    std::vector<size_t> width(align.size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            // The padding cannot underflow, because width[c] is the maximum over all rows of this
            // column's cell sizes.
            const size_t pad = c < width.size() ? width[c] - row[c].size() : 0;
            const bool last = c + 1 == row.size();
            if (align[c] == 'r') {
                line += std::string(pad, ' ') + row[c];
            } else {
                // A left-aligned cell is padded on its right unless it ends the row, so free text
                // in the last column, such as the cutting list's items, is written as it is.
                line += row[c] + (last ? "" : std::string(pad, ' '));
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // The trim above also removes blanks left by an empty final cell, such as the stock
        // table's totals row or an empty offcut cell before the items. It removes the separator or
        // the padding of such a cell, so no line ends in spaces.
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::string lower_bound_text(const plan_figures& f, const task_facts& task) {
    const order_units& u = task.units;
    // An infeasible task has no bound at all, so this branch returns before any gap to this plan
    // is measured.
    if (f.infeasible != infeasibility::none)
        return std::string("none: no complete plan exists (") + infeasibility_words(f.infeasible) +
               ")";
    const auto how = [](bound_method m) { return std::string(" (") + method_words(m) + ")"; };
    // Each bound is optional. A missing one leaves its phrase empty and selects one of the
    // branches below.
    const std::string pieces = f.lower_bound ? count_of(*f.lower_bound, "piece", "pieces") : "";
    const std::string length =
        f.stock_length_bound ? length_words(*f.stock_length_bound, u) + " in stock length" : "";
    std::string text;
    if (f.lower_bound && f.stock_length_bound) {
        // When both bounds come from one method, it is named once after both figures, and the
        // simple method reads as "(simple bounds)". Otherwise each figure carries its own method
        // in parentheses.
        const bool same = f.lower_bound_method == f.stock_length_bound_method;
        text = same ? pieces + ", " + length +
                          (f.lower_bound_method == bound_method::simple
                               ? std::string(" (simple bounds)")
                               : how(f.lower_bound_method))
                    : pieces + how(f.lower_bound_method) + ", " + length +
                          how(f.stock_length_bound_method);
    } else if (f.lower_bound) {
        text = pieces + how(f.lower_bound_method) + "; none proven on the stock length";
    } else if (f.stock_length_bound) {
        text = length + how(f.stock_length_bound_method) + "; none proven on the pieces";
    } else {
        // With no bound proven there is nothing to compare the plan against, so this branch
        // returns before the gap part.
        return "none proven";
    }
    // The gaps are added only where gap_pieces and gap_stock_length return a value. With both
    // present the text ends like "; this plan: +2 pieces, +600" in the order's length words.
    const std::optional<long long> gp = gap_pieces(f), gs = gap_stock_length(f);
    if (gp && gs) {
        text += "; this plan: +" + count_of(*gp, "piece", "pieces") + ", +" + length_words(*gs, u);
    } else if (gp) {
        text += "; this plan: +" + count_of(*gp, "piece", "pieces");
    } else if (gs) {
        text += "; this plan: +" + length_words(*gs, u) + " in stock length";
    }
    return text;
}

std::string item_text(int length, int row, const task_facts& task, const item_labels& labels) {
    const std::string text = length_words(length, task.units);
    const std::string name = label_name(labels, length, row);
    // Without a label name the item is just its length; otherwise the name follows it in
    // parentheses.
    return name.empty() ? text : text + " (" + name + ")";
}

std::string items_text(const plan_group& g, const task_facts& task, const item_labels& labels) {
    std::string text;
    const auto row = [&](size_t k) {
        // With no labels at all, every row reads as -1. Items of one length then join into one run
        // whatever label rows the group holds. This is how report_csv gets a plain item list by
        // passing empty labels.
        return k < g.labels.size() && !labels.empty() ? g.labels[k] : -1;
    };
    for (size_t k = 0; k < g.items.size();) {
        size_t same = k;
        while (same < g.items.size() && g.items[same] == g.items[k] && row(same) == row(k)) ++same;
        if (!text.empty()) text += " + ";
        text += item_text(g.items[k], row(k), task, labels);
        if (same - k > 1) text += " x " + std::to_string(same - k);
        k = same;
    }
    return text;
}

std::string uncut_text(const plan_figures& f, const task_facts& task, const item_labels& labels) {
    std::string text;
    for (const uncut_items& u : f.uncut) {
        if (!text.empty()) text += ", ";
        text += item_text(u.length, u.label, task, labels);
        // A count of 1 is left unwritten. stock_to_add_text, by contrast, always writes the count,
        // as in "1 x 6000".
        if (u.count > 1) text += " x " + str(u.count);
    }
    return text;
}

std::string stock_to_add_text(const plan_figures& f, const task_facts& task) {
    std::string text;
    for (const stock_need& s : f.stock_to_add)
        text +=
            (text.empty() ? "" : ", ") + str(s.count) + " x " + length_words(s.length, task.units);
    return text;
}

std::string offcuts_text(const plan_figures& f, const task_facts& task) {
    // Offcuts of equal length are summed across groups, weighted by each group's count. They are
    // listed longest first because the map is walked in reverse. For example, groups (3 × offcut
    // 400), (2 × offcut 400) and (1 × offcut 250) give "400 x 5, 250".
    std::map<long long, long long> of;  // offcut -> pieces
    for (const plan_group& g : f.groups)
        if (g.offcut > 0) of[g.offcut] += g.count;
    std::string text;
    for (auto it = of.rbegin(); it != of.rend(); ++it) {
        if (!text.empty()) text += ", ";
        text += length_words(it->first, task.units);
        if (it->second > 1) text += " x " + str(it->second);
    }
    return text;
}

std::string available_note(const stock_use& s, const task_facts& task) {
    (void)task;
    // A note is written only when both the entered and the available count are known and they
    // differ. In every other case the empty string returned here means "no note".
    if (!s.available || !s.entered || *s.entered == *s.available) return "";
    return str(*s.entered) + " entered, " + str(*s.available) + " needed at most";
}

// What the report says of the order: "lengths in mm, steps of 0.5 mm; cut loss 2.5, leftover
// threshold 100", or for an older task "cut loss 3, leftover threshold 100".
std::string settings_text(const task_facts& task) {
    const order_units& u = task.units;
    std::string text;
    if (u.declared) {
        text = std::string("lengths in ") + unit_words(u.unit);
        // The step is mentioned only when it is not one whole unit, that is, when
        // step_num/step_den is not 1/1.
        if (u.step_num != 1 || u.step_den != 1)
            text += ", planned in steps of " + length_with_unit(1, u);
        text += "; ";
    }
    return text + "cut loss " + length_words(task.cut_loss, u) + ", leftover threshold " +
           length_words(task.gd_cut, u);
}

std::string report_text(const report_source& src, const task_facts& task, const plan_figures& f,
                        const item_labels& labels) {
    const order_units& u = task.units;
    const auto len = [&](long long steps) { return length_words(steps, u); };
    std::string out;
    if (!src.title.empty()) out += "Order:         " + src.title + "\n";
    // The block number, the total of blocks and the line of the block in the result file let a
    // reader find the plan that the rest of the report describes.
    out += "Plan:          block " + str(src.block) + " of " + str(src.blocks) + " (line " +
           str(src.line) + ") in " + src.result_path + "\n";
    out += "Task:          " + src.task_path + " (" + settings_text(task) + ")\n";
    out += "Valid:         " +
           (f.valid ? std::string("yes")
                    : "no, " + count_of(static_cast<long long>(f.violations.size()), "violation",
                                        "violations")) +
           "\n";
    for (const std::string& v : f.violations) out += "  " + v + "\n";
    // The pieces cut are derived from the task, not counted from the plan. For example, 40 item
    // pieces with 3 unplaced read "no, 37 of 40 item pieces cut, 3 not cut".
    out += "Complete:      " + std::string(f.complete ? "yes, " : "no, ") +
           str(task.item_pieces - f.unplaced) + " of " + str(task.item_pieces) +
           " item pieces cut" + (f.complete ? "" : ", " + str(f.unplaced) + " not cut") + "\n";
    if (f.pieces == 0) out += "               nothing is cut in this block\n";
    if (!f.complete) {
        out += "Not cut:       " + uncut_text(f, task, labels) + "\n";
        if (!f.stock_to_add.empty())
            out += "Stock to add:  " + stock_to_add_text(f, task) + " would cut them\n";
        if (f.uncuttable > 0)
            out += "               " + count_of(f.uncuttable, "piece is", "pieces are") +
                   " longer than every stock length\n";
    }

    std::vector<std::vector<std::string>> stock{{"Stock", "used", "available", "total length"}};
    std::vector<std::string> notes;
    for (const stock_use& s : f.stock) {
        stock.push_back({len(s.length), str(s.used),
                         s.available ? str(*s.available) : std::string("unlimited"),
                         len(s.total_length)});
        // Notes are gathered here and printed only after the table. Interleaving them would break
        // the table's columns, since table() measures all rows at once.
        const std::string note = available_note(s, task);
        if (!note.empty()) notes.push_back(len(s.length) + ": " + note);
    }
    // The totals row leaves "available" empty, because summing limited and unlimited stock would
    // have no meaning.
    stock.push_back({"all", str(f.pieces), "", len(f.stock_length)});
    out += "\n" + table(stock, "rrrr");
    for (const std::string& n : notes) out += "Available:     " + n + "\n";

    out += "\nItems cut:     " + count_of(f.item_pieces, "piece", "pieces") + ", " +
           len(f.item_length) + " in length\n";
    out += "Cut loss:      " + len(f.cut_loss_total) + "\n";
    out += "Saw cuts:      " + str(f.cuts) + "\n";
    out += "Leftover:      " + len(f.leftover) + ", " + percent_words(f.waste_percent, u) +
           " % of the stock used\n";
    out += "Utilisation:   " + percent_words(f.utilisation_percent, u) + " %\n";
    out += "Offcuts:       " + count_of(f.offcut_count, "piece", "pieces") + " longer than " +
           len(task.gd_cut) +
           (f.offcut_count > 0 ? ", kept: " + offcuts_text(f, task) : std::string()) + "\n";
    out += "Scrap:         " + count_of(f.scrap_count, "piece", "pieces") + ", " +
           len(f.scrap_total) + " in all\n";
    out += "Lower bound:   " + lower_bound_text(f, task) + "\n";

    out +=
        "\nCutting list:  " + count_of(static_cast<long long>(f.groups.size()), "group", "groups") +
        " of " + count_of(f.pieces, "piece", "pieces") + "\n";
    if (!f.groups.empty()) {
        // The fourth column has no heading and is empty for groups without an offcut. With "rrrll"
        // it is left-aligned, and the items column comes last, so it is never padded.
        std::vector<std::vector<std::string>> list{{"count", "stock", "leftover", "", "items"}};
        for (const plan_group& g : f.groups)
            list.push_back({str(g.count), len(g.stock_length), len(g.leftover),
                            g.offcut > 0 ? "offcut " + len(g.offcut) : "",
                            items_text(g, task, labels)});
        out += table(list, "rrrll");
    }
    return out;
}

std::string report_csv(const task_facts& task, const plan_figures& f, const item_labels& labels) {
    const auto len = [&](long long steps) { return length_words(steps, task.units); };
    std::vector<std::string> header{"group",       "count",    "stock_length", "items",
                                    "item_pieces", "leftover", "bad_leftover"};
    // The optional labelled column is inserted before "offcut" here. Every data row, not-cut row
    // and to-add row below must push an entry, or skip it, at the same place so that the columns
    // stay aligned.
    if (!labels.empty()) header.push_back("items_labelled");
    header.push_back("offcut");
    std::string out = csv_row(header);
    // Passing an empty label set makes items_text merge runs by length alone, so the "items"
    // column lists plain lengths.
    const item_labels none;
    for (size_t k = 0; k < f.groups.size(); ++k) {
        const plan_group& g = f.groups[k];
        // Groups are numbered from 1.
        std::vector<std::string> row{str(static_cast<long long>(k + 1)),
                                     str(g.count),
                                     len(g.stock_length),
                                     items_text(g, task, none),
                                     str(static_cast<long long>(g.items.size())),
                                     len(g.leftover),
                                     g.bad ? "yes" : "no"};
        if (!labels.empty()) row.push_back(items_text(g, task, labels));
        row.push_back(g.offcut > 0 ? len(g.offcut) : "");
        out += csv_row(row);
    }
    // What is not cut, and the stock that would cut it, as rows of their own.
    for (const uncut_items& u : f.uncut) {
        // A not-cut row puts its marker in the group column. Its count fills both the count and
        // item_pieces columns, and its length goes under "items".
        std::vector<std::string> row{"not cut",    str(u.count), "", len(u.length),
                                     str(u.count), "",           ""};
        if (!labels.empty()) row.push_back(item_text(u.length, u.label, task, labels));
        row.push_back("");
        out += csv_row(row);
    }
    for (const stock_need& s : f.stock_to_add) {
        // A to-add row puts the stock length needed in the stock_length column and leaves the item
        // columns empty.
        std::vector<std::string> row{"to add", str(s.count), len(s.length), "", "", "", ""};
        if (!labels.empty()) row.push_back("");
        row.push_back("");
        out += csv_row(row);
    }
    return out;
}

size_t best_block(const std::vector<plan_block>& plans, const std::vector<plan_figures>& blocks) {
    // The result is the 1-based number of the best block, with 0 meaning that no block qualifies.
    // This is why blocks[best - 1] is read below.
    size_t best = 0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const plan_figures& b = blocks[k];
        // Damaged, invalid and incomplete blocks can never be best. A block without a matching
        // entry in plans is not treated as damaged.
        if ((k < plans.size() && plans[k].damaged()) || !b.valid || !b.complete) continue;
        if (best == 0) {
            best = k + 1;
            continue;
        }
        const plan_figures& o = blocks[best - 1];
        // Strictly better only, so that of equal blocks the earliest stays marked.
        if (b.pieces < o.pieces || (b.pieces == o.pieces && b.leftover < o.leftover)) best = k + 1;
    }
    return best;
}

std::string summary_text(const report_source& src, const task_facts& task,
                         const std::vector<plan_block>& plans,
                         const std::vector<plan_figures>& blocks) {
    const auto len = [&](long long steps) { return length_words(steps, task.units); };
    std::string out = "Result file:   " + src.result_path + " (" +
                      count_of(static_cast<long long>(blocks.size()), "block", "blocks") + ")\n" +
                      "Task:          " + src.task_path + "\n\n";
    const size_t best = best_block(plans, blocks);
    std::vector<std::vector<std::string>> rows{{"", "block", "line", "valid", "complete", "pieces",
                                                "stock length", "leftover", "waste %",
                                                "bad leftovers"}};
    // sound counts the undamaged blocks that are both valid and complete; read, below, counts the
    // undamaged blocks.
    size_t sound = 0;
    // The damage lines are collected while the table rows are built, then printed after the table.
    std::string damage;  // a line per damaged block
    size_t damaged = 0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const plan_figures& b = blocks[k];
        const std::string number = str(static_cast<long long>(k + 1));
        // The line column stays empty for a block that has no matching entry in plans.
        const std::string line = k < plans.size() ? str(plans[k].line) : "";
        // A damaged block has no usable figures, so its row shows only its number, its line and
        // the word "damaged".
        if (k < plans.size() && plans[k].damaged()) {
            ++damaged;
            rows.push_back({"", number, line, "damaged", "", "", "", "", "", ""});
            damage += "Damaged:       block " + number + ", line " + str(plans[k].damaged_line) +
                      ": " + plans[k].damage + "\n";
            continue;
        }
        sound += b.valid && b.complete;
        rows.push_back(
            {k + 1 == best ? "*" : "", number, line,
             b.valid ? "yes" : "no (" + str(static_cast<long long>(b.violations.size())) + ")",
             b.complete ? "yes" : "no (" + str(b.unplaced) + ")", str(b.pieces),
             len(b.stock_length), len(b.leftover), percent_words(b.waste_percent, task.units),
             str(b.bad_count)});
    }
    out += table(rows, "lrrllrrrrr") + "\n" + damage;
    if (best > 0) {
        const plan_figures& b = blocks[best - 1];
        out += "Best:          block " + str(static_cast<long long>(best)) + " (marked *), " +
               count_of(b.pieces, "piece", "pieces") + ", leftover " + len(b.leftover) + "\n";
    } else {
        out += "Best:          none, no block is valid and complete\n";
    }
    const size_t read = blocks.size() - damaged;  // the blocks with figures
    // For example, 5 blocks with 1 damaged and 3 sound give read 4 and the sentence "1 of 5 blocks
    // is damaged; 1 of the other 4 is invalid or incomplete."
    if (damaged > 0) {
        out += str(static_cast<long long>(damaged)) + " of " +
               count_of(static_cast<long long>(blocks.size()), "block", "blocks") +
               (damaged == 1 ? " is damaged" : " are damaged");
        if (read == 0) {
            out += ".\n";
        } else if (sound == read) {
            out += read == 1 ? "; the other is valid and complete.\n"
                             : "; the other " + str(static_cast<long long>(read)) +
                                   " are valid and complete.\n";
        } else if (read == 1) {
            out += "; the other is invalid or incomplete.\n";
        } else {
            out += "; " + str(static_cast<long long>(read - sound)) + " of the other " +
                   str(static_cast<long long>(read)) + (read - sound == 1 ? " is" : " are") +
                   " invalid or incomplete.\n";
        }
    } else if (sound == blocks.size()) {
        out += "All " + str(static_cast<long long>(blocks.size())) +
               " blocks are valid and complete.\n";
    } else {
        out += str(static_cast<long long>(blocks.size() - sound)) + " of " +
               str(static_cast<long long>(blocks.size())) + " blocks are invalid or incomplete.\n";
    }
    return out;
}
