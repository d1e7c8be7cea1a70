// ZELORlp's planning: the task as it plans it, the simple rule that plans a whole task without
// search, the choice between two plans and the plan's writer. Pure functions but for the writer;
// no process-wide state of the search is read or written.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "instance/instance.h"

// ---- lp_task.cpp ----

// A task as ZELORlp plans it: the item lengths with their demand and the stock that may be cut.
struct lp_task {
    int seconds = 0;                  // budget in seconds of processor time
    int cut_loss = 0;                 // charged between two consecutive items on a piece
    std::map<int, long long> wanted;  // item length -> pieces wanted, all its lines; never 0
    std::map<int, long long> finite;  // finite length -> pieces the expansion makes available
    std::set<int> unlimited;          // lengths with unlimited supply, also where a finite
                                      // line names them too
    long long item_pieces = 0;        // pieces wanted in all
};

// The task of the lines as the solver programs expand them: a finite length offers the pieces
// that enter the template's stock (none when no item fits it), an unlimited length any number.
lp_task lp_task_of(const task_file& task, const expanded_task& x);
// Reads and expands a task file with the unlimited-supply marker into out. Refuses what
// read_task and expand_task refuse (of two faults, the one on the earlier line), and a task of
// more than max_pieces item and stock pieces, in ZELORlp's own words.
read_result read_lp_task(const std::string& path, int inf_marker, long long max_pieces,
                         lp_task& out);

// ---- simple_rule.cpp ----

// One piece of a plan: a stock length and the items cut from it, in cutting order.
struct lp_piece {
    int stock_length = 0;
    std::vector<int> items;  // never empty
};

// A plan: the pieces in the order they are written, and the item pieces it leaves uncut.
struct lp_plan {
    std::vector<lp_piece> pieces;
    long long unplaced = 0;
};

// The most item pieces a task may have for the simple rule, so that every sum of a piece's items
// and cut loss stays within 64 bits whatever the signs of the lengths and the cut loss.
constexpr long long lp_max_item_pieces = 1LL << 30;

// Whether a piece of this length holds items of total length item_sum, k of them (k >= 1):
// item_sum + (k - 1) * cut_loss <= length, in 64 bits, the test the plan check applies.
bool piece_holds(long long length, long long item_sum, long long k, int cut_loss);

// The simple rule: first fit decreasing over the items, opening a piece of the longest length
// with supply left when no open piece has room; then each piece, in the order opened, is cut
// down to the shortest length with supply left that holds its contents. An item that no open
// piece has room for and that the longest length left cannot hold is left uncut. Complete
// whenever an unlimited length holds every item on its own.
lp_plan simple_rule(const lp_task& task);

// ---- plan_choice.cpp ----

long long plan_stock_length(const lp_plan& plan);  // the sum of its pieces' lengths
// Whether a is the better plan to write: fewer items left uncut (a complete plan first), then
// less stock length, then fewer pieces. False for plans equal in all three.
bool better_plan(const lp_plan& a, const lp_plan& b);
// The relaxation is worth solving: a budget above 0. At 0 the simple rule's plan is written.
bool relaxation_allowed(int seconds);

// ---- write_plan.cpp ----

// The result block of a plan: the marker line, then a line per piece, the stock length, a tab,
// and each item followed by "+".
std::string format_lp_plan(const lp_plan& plan);
// Appends the plan's block to the result file at path in one write; false when it did not
// get there.
bool write_lp_plan(const std::string& path, const lp_plan& plan);
