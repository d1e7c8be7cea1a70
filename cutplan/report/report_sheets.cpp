// The workshop sheets written for people (text for print) and for a saw (one CSV row per cut).
// Both only format the sheet blocks check_plan computed, so that they and the page agree.
#include <algorithm>
#include <string>
#include <vector>

#include "cutplan/output/output.h"
#include "cutplan/report/report.h"

namespace {

std::string str(long long v) {
    return std::to_string(v);
}

std::string count_of(long long n, const char* one, const char* many) {
    return str(n) + " " + (n == 1 ? one : many);
}

// Right-aligned columns, every line indented by two spaces; with text_last, the last column is
// text, left as it is, so that lines carry no trailing blanks.
std::string columns(const std::vector<std::vector<std::string>>& rows, bool text_last) {
    std::vector<size_t> width;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], row[c].size());
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += "  ";
            if (c + 1 < row.size() || !text_last)
                line += std::string(width[c] - row[c].size(), ' ');
            line += row[c];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

// What a bar leaves at its end: "offcut 1288", "scrap 12", "nothing: used to its end, no last
// cut".
std::string end_text(const bar_cuts& b, const task_facts& task) {
    if (b.offcut > 0) return "offcut " + length_words(b.offcut, task.units);
    if (b.scrap > 0) return "scrap " + length_words(b.scrap, task.units);
    return "nothing: used to its end, no last cut";
}

}  // namespace

std::string sheets_text(const report_source& src, const task_facts& task, const plan_figures& f,
                        const item_labels& labels) {
    const auto len = [&](long long steps) { return length_words(steps, task.units); };
    std::string out;
    if (!src.title.empty()) out += "Order:   " + src.title + "\n";
    out += "Sheets:  " + count_of(static_cast<long long>(f.sheets.size()), "pattern", "patterns") +
           ", " + count_of(f.pieces, "bar", "bars") + ", " + count_of(f.cuts, "cut", "cuts") +
           "; lengths in " + unit_words(task.units.unit) + ", cut loss " + len(task.cut_loss) +
           ", positions from the bar's start\n";
    for (size_t k = 0; k < f.sheets.size(); ++k) {
        const sheet_block& s = f.sheets[k];
        const long long last = s.first_bar + s.count - 1;
        out += "\nPattern " + str(static_cast<long long>(k + 1)) + " of " +
               str(static_cast<long long>(f.sheets.size())) + ": " + len(s.stock_length) + ", " +
               (s.origin.empty() ? std::string("new bar") : s.origin) + ", cut " +
               count_of(s.count, "time", "times") + " (" +
               (s.count == 1 ? "bar " + str(s.first_bar)
                             : "bars " + str(s.first_bar) + "-" + str(last)) +
               ")\n";
        // The label column only for an order with labels.
        std::vector<std::vector<std::string>> rows{{"cut", "position", "piece"}};
        if (!labels.empty()) rows[0].push_back("label");
        long long cut = 0;
        for (const bar_piece& p : s.bar.pieces) {
            rows.push_back(
                {p.cut ? str(++cut) : "-", p.cut ? len(p.position) : "bar's end", len(p.length)});
            if (!labels.empty()) rows.back().push_back(label_name(labels, p.length, p.label));
        }
        out += columns(rows, !labels.empty());
        out += "  At the end: " + end_text(s.bar, task) + "; " +
               count_of(s.bar.cuts, "cut", "cuts") + " a bar\n";
        std::string boxes = "  Cut:";
        for (long long b = s.first_bar; b <= last; ++b) {
            if (boxes.size() > 70) {
                out += boxes + "\n";
                boxes = "      ";
            }
            boxes += " [ ] " + str(b);
        }
        out += boxes + "\n";
    }
    return out;
}

std::string cuts_csv(const task_facts& task, const plan_figures& f, const item_labels& labels) {
    const auto len = [&](long long steps) { return length_words(steps, task.units); };
    std::string out = csv_row({"bar", "stock_length", "cut", "position", "piece_length", "label"});
    for (const sheet_block& s : f.sheets)
        for (long long bar = s.first_bar; bar < s.first_bar + s.count; ++bar) {
            long long cut = 0;
            for (const bar_piece& p : s.bar.pieces)
                out += csv_row({str(bar), len(s.stock_length), p.cut ? str(++cut) : "",
                                len(p.cut ? p.position : s.stock_length), len(p.length),
                                label_name(labels, p.length, p.label)});
        }
    return out;
}
