// The pure core of cutplan: a result file read into blocks, a task read into the facts a plan is
// checked against, the check itself, and the figures of a plan (totals, leftovers, lower bound,
// grouped cutting list). Every subcommand prints these figures; none computes them again.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "instance/instance.h"
#include "relax/relax.h"

// ---- plan.cpp ----

// One line of a result block: a stock piece and the items cut from it, in cutting order.
struct plan_piece {
    int stock_length = 0;
    std::vector<int> items;  // never empty
    int line = 0;            // line of the result file, counted from 1
};

// One run's block: the marker line "##########" and the piece lines after it. A block that holds
// a line which is not a piece line is damaged (a write cut short by a full disk, say): it keeps
// its place and number among the blocks, and the pieces before that line, but no plan is read
// from it.
struct plan_block {
    int line = 0;  // line of the marker
    std::vector<plan_piece> pieces;
    int damaged_line = 0;  // the block's first line that is not a piece line; 0: the block is whole
    std::string damage;    // what is wrong with that line
    bool damaged() const { return damaged_line > 0; }
};

// A fault that keeps a file from being read at all, or a block from being used: where and what.
struct file_error {
    int line = 0;  // 0 when the fault is the whole file (no block, cannot be opened)
    std::string what;
};

// Reads the text of a result file: blocks, each a marker line followed by lines of a length, a
// tab and items each followed by "+". Empty lines and a carriage return before a line end are
// passed over. Any other line (a number beyond 32 bits included) damages its block and no other.
// A line that ends with the marker is a line cut short with the next run's marker glued to it: it
// damages the block it ends and starts the next. A line of number signs other than the marker is
// a marker cut short: a damaged block of its own. False, with the line, only on text before the
// first marker and on a file with no block.
bool parse_result_text(const std::string& text, std::vector<plan_block>& blocks, file_error& err);
// The blocks parse_result_text finds in the text (one per run that began to write one, whole or
// damaged), counted without reading them.
int count_result_blocks(const std::string& text);
// Picks block `wanted` of a file's blocks (1 = the first, 0 = the last) into index (from 0).
// False when there is no such block ("has 3 blocks, no block 5", line 0) or when it is damaged:
// "block 3 of 3 is damaged: <what>; the file holds 2 good blocks", at the damaged line. The
// message goes after the file's path, as "path:line: what".
bool pick_block(const std::vector<plan_block>& blocks, size_t wanted, size_t& index,
                file_error& err);
// The blocks that are not damaged.
size_t good_blocks(const std::vector<plan_block>& blocks);
// Reads a whole file into text; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text);

// ---- plan_check.cpp ----

// What a plan is checked against: the task as the solver programs read and expand it.
struct task_facts {
    int seconds = 0;
    int cut_loss = 0;
    int gd_cut = 0;
    std::set<int> offered;                   // every length on a stock line
    std::set<int> unlimited;                 // lengths with unlimited supply
    std::map<int, long long> finite_pieces;  // finite length -> its pieces in the solver's stock
    std::map<int, long long> wanted;         // item length -> pieces wanted (all its lines)
    long long item_pieces = 0;               // pieces wanted in all
    long long item_length = 0;               // their total length
};

// The most pieces cutplan expands a task into, so that a mistyped count is refused, not built.
constexpr long long cutplan_max_pieces = 1LL << 27;

// Reads and expands a task file with the given unlimited-supply marker. The problem of a refused
// file names its line, as the solver programs' does.
read_result read_task_facts(const std::string& path, int inf_marker, task_facts& out);
task_facts task_facts_of(const task_file& task, const expanded_task& x);
// A refused task or configuration as a file error: the line of "line N: what" and the what.
file_error task_error(const read_result& r);
// The pieces of a finite length that the task makes available; 0 for a length it does not offer.
long long available_pieces(const task_facts& task, int length);

// One group of the cutting list: identical pieces (same length, same items in any order).
struct plan_group {
    long long count = 0;
    int stock_length = 0;
    std::vector<int> items;  // longest first
    long long leftover = 0;  // of one piece
    bool bad = false;        // leftover above the threshold
};

// Per stock length: pieces used, pieces available, their total length.
struct stock_use {
    int length = 0;
    long long used = 0;
    std::optional<long long> available;  // empty: unlimited
    long long total_length = 0;          // used * length
};

// Everything a report says about one block.
struct plan_figures {
    bool valid = true;
    bool complete = true;
    long long unplaced = 0;                     // item pieces wanted but not cut
    std::vector<std::string> violations;        // "line N: what"
    long long pieces = 0;                       // stock pieces used
    long long stock_length = 0;                 // their total length
    long long item_pieces = 0;                  // item pieces cut
    long long item_length = 0;                  // their total length
    long long cut_loss_total = 0;               // cut loss between consecutive items, all pieces
    long long leftover = 0;                     // stock_length - item_length - cut_loss_total
    double waste_percent = 0.0;                 // leftover / stock_length * 100; 0 with no stock
    double utilisation_percent = 0.0;           // item_length / stock_length * 100; 0 with no stock
    long long bad_count = 0;                    // pieces whose leftover is above the threshold
    long long bad_total = 0;                    // their leftover
    long long good_count = 0;                   // the other pieces
    long long good_total = 0;                   // their leftover
    std::vector<stock_use> stock;               // every offered length, ascending
    std::optional<long long> continuous_bound;  // one stock length only: items over capacity
    std::optional<long long> lower_bound;       // least pieces of a complete plan: the strongest
                                                // bound known
    std::optional<long long> stock_length_bound;  // least total stock length of a complete plan
    bound_method lower_bound_method = bound_method::none;  // how each bound was found
    bound_method stock_length_bound_method = bound_method::none;
    infeasibility infeasible = infeasibility::none;  // no complete plan exists: both bounds empty
    std::vector<plan_group> groups;                  // in order of first use
};

// Checks a block against the task and computes its figures; of the bounds, only the simple one on
// the pieces of a task of one stock length.
plan_figures check_plan(const task_facts& task, const plan_block& block);
// Puts the proven bounds of the block's task on its figures, in place of the simple one.
void set_bounds(plan_figures& f, const task_bounds& b);
// The plan's pieces and stock length above the bounds; empty unless the plan is valid and
// complete and the bound is known.
std::optional<long long> gap_pieces(const plan_figures& f);
std::optional<long long> gap_stock_length(const plan_figures& f);

// Lower bounds on the pieces of one stock length that the wanted items need, with the cut loss
// folded in (each item counts its length plus the cut loss, the piece its length plus the cut
// loss). Empty when an item cannot fit a piece at all or the folded capacity is not positive.
std::optional<long long> continuous_lower_bound(const std::map<int, long long>& wanted,
                                                int stock_length, int cut_loss);
// The stronger classical bound that counts the items longer than half a piece apart.
std::optional<long long> classical_lower_bound(const std::map<int, long long>& wanted,
                                               int stock_length, int cut_loss);
