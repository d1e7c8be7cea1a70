// What an incomplete plan lacks: the stock that would cut the item pieces it leaves, planned by
// the simple rule that ZELORlp starts from, on unlimited stock of every length the task offers,
// so that a planner knows how many more pieces of which length to order.
#include <map>

#include "cutplan/report/report.h"
#include "planning/planning.h"

namespace {

// Beyond this many pieces not cut, the list of stock to add is not worked out: the plan is far
// from complete, and the simple rule's plan would take long to make.
constexpr long long shortfall_limit = 1000000;

}  // namespace

void add_stock_to_add(const task_facts& task, plan_figures& f) {
    f.stock_to_add.clear();
    f.uncuttable = 0;
    if (f.complete || f.unplaced > shortfall_limit || task.offered.empty()) return;
    lp_task left;
    left.cut_loss = task.cut_loss;
    left.unlimited = task.offered;
    const int longest = *task.offered.rbegin();
    for (const uncut_items& u : f.uncut) {
        if (u.length > longest) {
            f.uncuttable += u.count;
            continue;
        }
        left.wanted[u.length] += u.count;
        left.item_pieces += u.count;
    }
    if (left.item_pieces == 0) return;
    const lp_plan plan = simple_rule(left);
    f.uncuttable += plan.unplaced;
    std::map<int, long long> per_length;
    for (const lp_piece& p : plan.pieces) ++per_length[p.stock_length];
    for (auto it = per_length.rbegin(); it != per_length.rend(); ++it)
        f.stock_to_add.push_back({it->first, it->second});
}
