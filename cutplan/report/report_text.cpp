// The report for people and for spreadsheets: the figures of one block as aligned text, its
// grouped cutting list as CSV, and the summary rows of every block of a result file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cutplan/bound/bound.h"
#include "cutplan/output/output.h"
#include "cutplan/report/report.h"

namespace {

std::string str(long long v) {
    return std::to_string(v);
}

// Two decimals, as people read percentages.
std::string percent(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// "1 piece", "3 pieces".
std::string count_of(long long n, const char* one, const char* many) {
    return str(n) + " " + (n == 1 ? one : many);
}

// Columns padded to their widest cell; a column whose align is 'r' is right-aligned. The last
// column is never padded, so lines carry no trailing blanks.
std::string table(const std::vector<std::vector<std::string>>& rows, const std::string& align) {
    std::vector<size_t> width(align.size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            const size_t pad = c < width.size() ? width[c] - row[c].size() : 0;
            const bool last = c + 1 == row.size();
            if (align[c] == 'r') {
                line += std::string(pad, ' ') + row[c];
            } else {
                line += row[c] + (last ? "" : std::string(pad, ' '));
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::string lower_bound_text(const plan_figures& f) {
    if (f.infeasible != infeasibility::none)
        return std::string("none: no complete plan exists (") + infeasibility_words(f.infeasible) +
               ")";
    const auto how = [](bound_method m) { return std::string(" (") + method_words(m) + ")"; };
    const std::string pieces = f.lower_bound ? count_of(*f.lower_bound, "piece", "pieces") : "";
    const std::string length =
        f.stock_length_bound ? str(*f.stock_length_bound) + " in stock length" : "";
    std::string text;
    if (f.lower_bound && f.stock_length_bound) {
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
        return "none proven";
    }
    const std::optional<long long> gp = gap_pieces(f), gs = gap_stock_length(f);
    if (gp && gs) {
        text += "; this plan: +" + count_of(*gp, "piece", "pieces") + ", +" + str(*gs);
    } else if (gp) {
        text += "; this plan: +" + count_of(*gp, "piece", "pieces");
    } else if (gs) {
        text += "; this plan: +" + str(*gs) + " in stock length";
    }
    return text;
}

std::string items_text(const std::vector<int>& items) {
    return items_text(items, {});
}

std::string length_text(int length, const item_labels& labels) {
    std::string text = std::to_string(length);
    const auto l = labels.find(length);
    if (l == labels.end() || l->second.empty()) return text;
    text += " (";
    for (size_t k = 0; k < l->second.size(); ++k) text += (k > 0 ? " / " : "") + l->second[k];
    return text + ")";
}

std::string items_text(const std::vector<int>& items, const item_labels& labels) {
    std::string text;
    for (size_t k = 0; k < items.size();) {
        size_t same = k;
        while (same < items.size() && items[same] == items[k]) ++same;
        if (!text.empty()) text += " + ";
        text += length_text(items[k], labels);
        if (same - k > 1) text += " x " + std::to_string(same - k);
        k = same;
    }
    return text;
}

std::string report_text(const report_source& src, const task_facts& task, const plan_figures& f,
                        const item_labels& labels) {
    std::string out;
    out += "Plan:          block " + str(src.block) + " of " + str(src.blocks) + " (line " +
           str(src.line) + ") in " + src.result_path + "\n";
    out += "Task:          " + src.task_path + " (cut loss " + str(task.cut_loss) +
           ", leftover threshold " + str(task.gd_cut) + ")\n";
    out += "Valid:         " +
           (f.valid ? std::string("yes")
                    : "no, " + count_of(static_cast<long long>(f.violations.size()), "violation",
                                        "violations")) +
           "\n";
    for (const std::string& v : f.violations) out += "  " + v + "\n";
    out += "Complete:      " + std::string(f.complete ? "yes, " : "no, ") +
           str(task.item_pieces - f.unplaced) + " of " + str(task.item_pieces) +
           " item pieces cut" + (f.complete ? "" : ", " + str(f.unplaced) + " not cut") + "\n";
    if (f.pieces == 0) out += "               nothing is cut in this block\n";

    std::vector<std::vector<std::string>> stock{{"Stock", "used", "available", "total length"}};
    for (const stock_use& s : f.stock)
        stock.push_back({str(s.length), str(s.used),
                         s.available ? str(*s.available) : std::string("unlimited"),
                         str(s.total_length)});
    stock.push_back({"all", str(f.pieces), "", str(f.stock_length)});
    out += "\n" + table(stock, "rrrr");

    out += "\nItems cut:     " + count_of(f.item_pieces, "piece", "pieces") + ", " +
           str(f.item_length) + " in length\n";
    out += "Cut loss:      " + str(f.cut_loss_total) + "\n";
    out += "Leftover:      " + str(f.leftover) + ", " + percent(f.waste_percent) +
           " % of the stock used\n";
    out += "Utilisation:   " + percent(f.utilisation_percent) + " %\n";
    out += "Bad leftovers: " + count_of(f.bad_count, "piece", "pieces") + " above " +
           str(task.gd_cut) + ", " + str(f.bad_total) + " in all\n";
    out += "Usable:        " + count_of(f.good_count, "piece", "pieces") + " up to " +
           str(task.gd_cut) + ", " + str(f.good_total) + " in all\n";
    out += "Lower bound:   " + lower_bound_text(f) + "\n";

    out +=
        "\nCutting list:  " + count_of(static_cast<long long>(f.groups.size()), "group", "groups") +
        " of " + count_of(f.pieces, "piece", "pieces") + "\n";
    if (!f.groups.empty()) {
        std::vector<std::vector<std::string>> list{{"count", "stock", "leftover", "", "items"}};
        for (const plan_group& g : f.groups)
            list.push_back({str(g.count), str(g.stock_length), str(g.leftover), g.bad ? "bad" : "",
                            items_text(g.items, labels)});
        out += table(list, "rrrll");
    }
    return out;
}

std::string report_csv(const plan_figures& f, const item_labels& labels) {
    std::vector<std::string> header{"group",       "count",    "stock_length", "items",
                                    "item_pieces", "leftover", "bad_leftover"};
    if (!labels.empty()) header.push_back("items_labelled");
    std::string out = csv_row(header);
    for (size_t k = 0; k < f.groups.size(); ++k) {
        const plan_group& g = f.groups[k];
        std::vector<std::string> row{str(static_cast<long long>(k + 1)),
                                     str(g.count),
                                     str(g.stock_length),
                                     items_text(g.items),
                                     str(static_cast<long long>(g.items.size())),
                                     str(g.leftover),
                                     g.bad ? "yes" : "no"};
        if (!labels.empty()) row.push_back(items_text(g.items, labels));
        out += csv_row(row);
    }
    return out;
}

size_t best_block(const std::vector<plan_block>& plans, const std::vector<plan_figures>& blocks) {
    size_t best = 0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const plan_figures& b = blocks[k];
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

std::string summary_text(const report_source& src, const std::vector<plan_block>& plans,
                         const std::vector<plan_figures>& blocks) {
    std::string out = "Result file:   " + src.result_path + " (" +
                      count_of(static_cast<long long>(blocks.size()), "block", "blocks") + ")\n" +
                      "Task:          " + src.task_path + "\n\n";
    const size_t best = best_block(plans, blocks);
    std::vector<std::vector<std::string>> rows{{"", "block", "line", "valid", "complete", "pieces",
                                                "stock length", "leftover", "waste %",
                                                "bad leftovers"}};
    size_t sound = 0;
    std::string damage;  // a line per damaged block
    size_t damaged = 0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const plan_figures& b = blocks[k];
        const std::string number = str(static_cast<long long>(k + 1));
        const std::string line = k < plans.size() ? str(plans[k].line) : "";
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
             str(b.stock_length), str(b.leftover), percent(b.waste_percent), str(b.bad_count)});
    }
    out += table(rows, "lrrllrrrrr") + "\n" + damage;
    if (best > 0) {
        const plan_figures& b = blocks[best - 1];
        out += "Best:          block " + str(static_cast<long long>(best)) + " (marked *), " +
               count_of(b.pieces, "piece", "pieces") + ", leftover " + str(b.leftover) + "\n";
    } else {
        out += "Best:          none, no block is valid and complete\n";
    }
    const size_t read = blocks.size() - damaged;  // the blocks with figures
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
