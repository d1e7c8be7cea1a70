// One label per item piece. The solver programs cut lengths only, so the labels of an order's
// rows are given to the plan's pieces by one deterministic rule, the same for the cutting list,
// its CSV and JSON, the diagram and the pieces left uncut.
#include <algorithm>

#include "cutplan/plan/plan.h"

namespace {

// Where the walk stands in the rows of one length: the row now being given out and how many of
// its pieces have been given.
struct row_walk {
    size_t row = 0;
    long long given = 0;
};

// The row of the next piece of a length: the rows in order, each as many times as its count; an
// older file's rows (count -1) every time; -1 once the counts are spent.
int next_row(const std::vector<label_row>& rows, row_walk& w) {
    while (w.row < rows.size()) {
        const label_row& r = rows[w.row];
        if (r.count < 0) return static_cast<int>(w.row);
        if (w.given < r.count) {
            ++w.given;
            return static_cast<int>(w.row);
        }
        ++w.row;
        w.given = 0;
    }
    return -1;
}

}  // namespace

std::vector<std::vector<int>> label_items(const std::vector<std::vector<int>>& pieces,
                                          const item_labels& labels) {
    std::vector<std::vector<int>> out(pieces.size());
    std::map<int, row_walk> walks;
    for (size_t p = 0; p < pieces.size(); ++p) {
        out[p].assign(pieces[p].size(), -1);
        if (labels.empty()) continue;
        for (size_t i = 0; i < pieces[p].size(); ++i) {
            const auto rows = labels.find(pieces[p][i]);
            if (rows != labels.end()) out[p][i] = next_row(rows->second, walks[pieces[p][i]]);
        }
    }
    return out;
}

std::string label_name(const item_labels& labels, int length, int k) {
    const auto rows = labels.find(length);
    if (k < 0 || rows == labels.end() || static_cast<size_t>(k) >= rows->second.size()) return "";
    const label_row& r = rows->second[static_cast<size_t>(k)];
    if (r.count >= 0) return r.label;
    std::string all;
    for (const label_row& o : rows->second)
        if (o.count < 0 && !o.label.empty()) all += (all.empty() ? "" : " / ") + o.label;
    return all;
}

std::vector<std::pair<int, long long>> rows_left(const item_labels& labels, int length,
                                                 long long want, long long cut) {
    std::vector<std::pair<int, long long>> left;
    if (want <= cut) return left;
    const auto rows = labels.find(length);
    long long before = 0;  // pieces of the rows before this one
    long long placed = 0;  // pieces of the want that some row names
    if (rows != labels.end()) {
        for (size_t k = 0; k < rows->second.size(); ++k) {
            const label_row& r = rows->second[k];
            if (r.count < 0) {
                // An older file: every piece carries the length's labels.
                left.push_back({static_cast<int>(k), want - cut});
                return left;
            }
            const long long end = std::min(want, before + r.count);
            const long long from = std::max(before, cut);
            if (end > from) left.push_back({static_cast<int>(k), end - from});
            before += r.count;
            placed = std::min(want, before);
            if (before >= want) break;
        }
    }
    const long long from = std::max(placed, cut);
    if (want > from) left.push_back({-1, want - from});
    return left;
}
