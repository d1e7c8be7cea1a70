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

// ---- units.cpp ----

// The units an order's lengths may be written in.
enum class length_unit { mm, cm, m, in };
// "mm", "cm", "m", "in".
const char* unit_name(length_unit u);
// The unit in a sentence: "mm", "cm", "m", "inches".
const char* unit_words(length_unit u);
// The unit of a name as written above, letter case aside; false for any other.
bool unit_of_name(const std::string& name, length_unit& u);

// How an order's lengths read: every length of its task (stock, items, cut loss, threshold) is a
// whole number of steps, and a step is step_num / step_den of the order's unit. A task without a
// unit side file is an older one: millimetres, step 1.
struct order_units {
    length_unit unit = length_unit::mm;
    long long step_num = 1;      // units per step, a reduced fraction whose denominator is
    long long step_den = 1;      // 2^a * 5^b with a, b <= 9 (decimals and fractions of an inch)
    bool decimal_comma = false;  // numbers are written with a decimal comma
    bool fractions = false;      // inches are written as whole numbers and fractions (47 1/2)
    bool declared = false;       // read from the task's unit side file
};

// The greatest power of 2 and of 5 that a step's denominator may hold.
constexpr int units_max_exponent = 9;

// A number of steps in the order's unit and precision, without the unit: "1215.5", "1215,5",
// "47 1/2", "3/8", "6000" (decimals that are 0 are left off), "-2.5". Exact for any 64-bit count.
std::string length_words(long long steps, const order_units& u);
// A percentage with two decimals and the order's decimal mark: "2.26", "2,26".
std::string percent_words(double percent, const order_units& u);
// The step as a number of units, for programs: 0.5, 0.125, 1.
double step_value(const order_units& u);
// The length with its unit where the task declares one: "2.5 mm", "47 1/2 in"; else as
// length_words.
std::string length_with_unit(long long steps, const order_units& u);

// ---- labels.cpp ----

// One item row of an order as the label side file keeps it: its label and how many pieces of
// the length it wants. count -1: an older side file, which named the labels of a length without
// their counts; every piece of such a length carries all of its labels.
struct label_row {
    std::string label;  // "" for a row without one, beside labelled rows of the same length
    long long count = -1;
};
inline bool operator==(const label_row& a, const label_row& b) {
    return a.label == b.label && a.count == b.count;
}
// Item length -> its rows, in the order of the table.
using item_labels = std::map<int, std::vector<label_row>>;

// The label of one item piece: the index of its row among labels[length], -1 for none.
// Every piece of a length: walk the plan's pieces of stock in the order they are written and each
// piece's items in cutting order, and give the items of a length the labels of its rows in table
// order, each label as many times as its row's count; the pieces beyond the counts have none.
// Returns, per piece of stock and per item, its row.
std::vector<std::vector<int>> label_items(const std::vector<std::vector<int>>& pieces,
                                          const item_labels& labels);
// The name of row k of the labels of length: its label, all labels of the length joined by " / "
// for a row of an older side file, "" for k = -1.
std::string label_name(const item_labels& labels, int length, int k);
// The rows that a number of cut pieces of a length leaves: the rows in table order, each less the
// pieces the rule above gave it; (row, pieces) with pieces above 0, row -1 for pieces beyond every
// count. want: the pieces of the length wanted.
std::vector<std::pair<int, long long>> rows_left(const item_labels& labels, int length,
                                                 long long want, long long cut);

// ---- sheets.cpp ----

// One piece of a bar as the saw frees it, in cutting order.
struct bar_piece {
    int length = 0;
    int label = -1;          // its row among the labels of its length; -1: none
    long long position = 0;  // from the bar's start to the cut that frees it: the pieces before
                             // it, the cut loss of every cut before it, and its own length
    bool cut = true;         // false: the last piece of a bar used to its end, which the bar's
                             // end frees without a cut
};

// How one bar is cut: its pieces with their cuts, and what is left at its end.
struct bar_cuts {
    std::vector<bar_piece> pieces;
    long long leftover = 0;  // beyond the last piece, the last cut's loss not taken (as the
                             // plan's leftover)
    long long offcut = 0;    // the piece the last cut frees, when it is an offcut (offcut_of)
    long long scrap = 0;     // the leftover, when it is not an offcut
    long long cuts = 0;      // saw cuts: one per piece, less one when the bar is used to its end
};

// The cuts of a bar of the given length: its pieces in cutting order with the label row of each
// (labels may be shorter, or empty: none), one cut loss taken by every cut. A bar whose pieces
// and the cut loss between them reach its end exactly (or beyond, in a plan that is not valid)
// needs no last cut and leaves nothing.
bar_cuts cut_bar(long long bar_length, int cut_loss, int threshold, const std::vector<int>& items,
                 const std::vector<int>& labels = {});

// One block of the workshop sheets: bars of one stock length cut alike (the same pieces with the
// same labels, as a group of the cutting list), all in the cutting order of the first of them.
struct sheet_block {
    int stock_length = 0;
    std::string origin;       // where the stock comes from; "": a new bar
    long long count = 0;      // bars cut so
    long long first_bar = 0;  // the number of its first bar; a block's bars are numbered on
                              // from the block before, from 1
    bar_cuts bar;             // how each is cut
};

// ---- plan_check.cpp ----

// What a plan is checked against: the task as the solver programs read and expand it.
struct task_facts {
    int seconds = 0;
    int cut_loss = 0;
    int gd_cut = 0;
    std::set<int> offered;                   // every length on a stock line
    std::set<int> unlimited;                 // lengths with unlimited supply
    std::map<int, long long> finite_pieces;  // finite length -> its pieces in the solver's stock
    std::map<int, long long> entered;        // finite length -> the count of its stock line
    order_units units;                       // from the task's unit side file, when it has one
    std::map<int, std::string> origins;      // stock length -> where its pieces come from, for
                                             // the sheets; a length not named: new bars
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

// One group of the cutting list: identical pieces (same length, same items with the same labels,
// in any order).
struct plan_group {
    long long count = 0;
    int stock_length = 0;
    std::vector<int> items;   // longest first, those of one length in the order of their rows
    std::vector<int> labels;  // of each item, its row among the labels of its length; -1: none
    long long leftover = 0;   // of one piece
    bool bad = false;         // leftover above the threshold
    long long offcut = 0;     // the piece the saw frees from the leftover, when it is an offcut
};

// The piece the saw frees from a leftover, when it is an offcut: the leftover less one cut loss
// (the last cut is not in the plan's leftover), when that is longer than the threshold; else 0,
// and the leftover is scrap. The threshold keeps its own meaning for the search (bad).
long long offcut_of(long long leftover, int cut_loss, int threshold);

// Per stock length: pieces used, pieces available, their total length.
struct stock_use {
    int length = 0;
    long long used = 0;
    std::optional<long long> available;  // empty: unlimited
    std::optional<long long> entered;    // a finite length: the count of its stock line, which
                                         // may exceed what is available (the items let in fewer)
    long long total_length = 0;          // used * length
};

// Item pieces wanted but not cut: a length, a row of its labels (-1: none) and their number.
struct uncut_items {
    int length = 0;
    int label = -1;
    long long count = 0;
};

// Stock pieces of one length to add, so that the pieces not cut would be cut.
struct stock_need {
    int length = 0;
    long long count = 0;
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
    long long offcut_count = 0;                 // pieces whose leftover frees an offcut
    long long offcut_total = 0;                 // the offcuts' length
    long long scrap_count = 0;                  // pieces whose leftover is scrap (above 0)
    long long scrap_total = 0;                  // their leftover
    long long cuts = 0;                         // saw cuts, a last cut wherever a bar is not
                                                // used to its end
    std::vector<stock_use> stock;               // every offered length, ascending
    std::optional<long long> continuous_bound;  // one stock length only: items over capacity
    std::optional<long long> lower_bound;       // least pieces of a complete plan: the strongest
                                                // bound known
    std::optional<long long> stock_length_bound;  // least total stock length of a complete plan
    bound_method lower_bound_method = bound_method::none;  // how each bound was found
    bound_method stock_length_bound_method = bound_method::none;
    infeasibility infeasible = infeasibility::none;  // no complete plan exists: both bounds empty
    std::vector<plan_group> groups;                  // in order of first use
    std::vector<uncut_items> uncut;  // the pieces wanted but not cut: longest first, a length's
                                     // rows in table order
    std::vector<stock_need> stock_to_add;  // more stock that would cut them (add_stock_to_add):
                                           // longest first
    long long uncuttable = 0;              // pieces not cut that no stock length holds
    std::vector<sheet_block> sheets;       // the workshop sheets, in order of first use
};

// Checks a block against the task and computes its figures; of the bounds, only the simple one on
// the pieces of a task of one stock length. Its items carry the labels of their rows.
plan_figures check_plan(const task_facts& task, const plan_block& block,
                        const item_labels& labels = {});
// The workshop sheets of a block: its pieces of stock grouped into blocks of bars cut alike (one
// per group of the cutting list, in the same order), each block's bars in the cutting order of
// its first; rows: the label row of each item, per piece (label_items), or empty.
std::vector<sheet_block> sheet_blocks(const task_facts& task, const plan_block& block,
                                      const std::vector<std::vector<int>>& rows);
// Puts the proven bounds of the block's task on its figures, in place of the simple one.
void set_bounds(plan_figures& f, const task_bounds& b);
// The plan's pieces and stock length above the bounds; empty unless the plan is valid and
// complete and the bound is known.
std::optional<long long> gap_pieces(const plan_figures& f);
std::optional<long long> gap_stock_length(const plan_figures& f);
// Whether no plan can beat this one: valid, complete, and at both proven bounds, the pieces and
// the stock length. A run may end as soon as one of its plans is.
bool at_proven_bounds(const plan_figures& f);

// Lower bounds on the pieces of one stock length that the wanted items need, with the cut loss
// folded in (each item counts its length plus the cut loss, the piece its length plus the cut
// loss). Empty when an item cannot fit a piece at all or the folded capacity is not positive.
std::optional<long long> continuous_lower_bound(const std::map<int, long long>& wanted,
                                                int stock_length, int cut_loss);
// The stronger classical bound that counts the items longer than half a piece apart.
std::optional<long long> classical_lower_bound(const std::map<int, long long>& wanted,
                                               int stock_length, int cut_loss);
