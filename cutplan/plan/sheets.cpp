// The workshop sheets: a plan as a saw operator cuts it, bar by bar, the bars cut alike together.
// Each piece is freed by a cut at its end, measured from the bar's start with the cut loss of every
// cut before it; the last cut frees the leftover too, and a bar used to its end needs none.
#include <algorithm>
#include <map>
#include <utility>

#include "cutplan/plan/plan.h"

bar_cuts cut_bar(long long bar_length, int cut_loss, int threshold, const std::vector<int>& items,
                 const std::vector<int>& labels) {
    bar_cuts b;
    long long at = 0;  // where the next piece starts
    for (size_t k = 0; k < items.size(); ++k) {
        bar_piece p;
        p.length = items[k];
        p.label = k < labels.size() ? labels[k] : -1;
        p.position = at + items[k];
        at = p.position + cut_loss;
        b.pieces.push_back(p);
    }
    if (b.pieces.empty()) return b;
    // The plan's leftover: the cut loss between pieces taken, the last cut's not.
    b.leftover = bar_length - (b.pieces.back().position);
    if (b.leftover <= 0) {
        // Used to its end (or beyond, in a plan that is not valid): the bar's end frees the last
        // piece and nothing is left to cut off.
        b.pieces.back().cut = false;
        b.leftover = 0;
    } else {
        b.offcut = offcut_of(b.leftover, cut_loss, threshold);
        if (b.offcut == 0) b.scrap = b.leftover;
    }
    for (const bar_piece& p : b.pieces) b.cuts += p.cut ? 1 : 0;
    return b;
}

std::vector<sheet_block> sheet_blocks(const task_facts& task, const plan_block& block,
                                      const std::vector<std::vector<int>>& rows) {
    std::vector<sheet_block> out;
    // A block: the stock length and its pieces with their label rows, in any order, as the
    // cutting list groups them. Any order cuts a bar alike, so a block's bars are all cut in the
    // order of its first bar: the operator sets the saw once per block.
    using pattern = std::pair<int, std::vector<std::pair<int, int>>>;
    std::map<pattern, size_t> block_of;
    for (size_t at = 0; at < block.pieces.size(); ++at) {
        const plan_piece& p = block.pieces[at];
        const std::vector<int> none;
        const std::vector<int>& labels = at < rows.size() ? rows[at] : none;
        pattern key{p.stock_length, {}};
        for (size_t k = 0; k < p.items.size(); ++k)
            key.second.push_back({p.items[k], k < labels.size() ? labels[k] : -1});
        std::sort(key.second.begin(), key.second.end());
        const auto found = block_of.find(key);
        if (found != block_of.end()) {
            ++out[found->second].count;
            continue;
        }
        sheet_block s;
        s.stock_length = p.stock_length;
        const auto origin = task.origins.find(p.stock_length);
        if (origin != task.origins.end()) s.origin = origin->second;
        s.count = 1;
        s.bar = cut_bar(p.stock_length, task.cut_loss, task.gd_cut, p.items, labels);
        block_of.emplace(std::move(key), out.size());
        out.push_back(std::move(s));
    }
    long long next = 1;
    for (sheet_block& s : out) {
        s.first_bar = next;
        next += s.count;
    }
    return out;
}
