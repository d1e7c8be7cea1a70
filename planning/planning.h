// ZELORlp's planning: the task as it plans it, the simple rule that plans a whole task without
// search, the plans rounded from the relaxation and improved by an integer program over its
// patterns, the choice between two plans and the plan's writer. Pure functions but for the
// writer; no process-wide state of the search is read or written.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "instance/instance.h"
#include "relax/relax.h"

// ---- cost_file.cpp ----

enum class cost_file_status {
    ok,
    absent,       // no file: every piece costs its length
    cannot_open,  // the file is there but cannot be read (a folder, no permission)
    malformed
};
struct cost_file_result {
    cost_file_status status = cost_file_status::ok;
    long long line = 0;  // when malformed: the line at fault, counted from 1
    std::string what;    // and what is wrong with it
};

// Reads the text of a cost file: a header "length,cost" (the first line that is not blank; a
// byte-order mark before it, letter case and blanks around cells are taken), then a row per stock
// length: its length, a comma and its cost, a whole number from 0 to max_piece_cost. Blank lines
// are skipped, a carriage return before a line feed too. Refuses, naming the first line at fault: a
// missing header, a row of other than two cells, text in a cell, a length that is not one of
// lengths, a length given twice, a cost below 0 or above max_piece_cost. out is set only when the
// file is accepted.
cost_file_result parse_cost_file(const std::string& text, const std::set<int>& lengths,
                                 stock_costs& out);
// Reads the cost file at path as above; absent when there is none.
cost_file_result read_cost_file(const std::string& path, const std::set<int>& lengths,
                                stock_costs& out);
// The text of a cost file that parse_cost_file reads back as costs.
std::string cost_file_text(const stock_costs& costs);
// The cost side file of a task in a folder of tasks ("algoritmi/"): "<folder><task>.costs.csv".
std::string cost_file_path(const std::string& folder, const std::string& task);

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
    std::set<int> stock_lengths;      // every length a stock line names, with pieces or without
    stock_costs costs;                // from the cost file; a length it does not name costs its
                                      // length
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
// down to the cheapest length with supply left that holds its contents (of equal costs the
// shortest; without costs the shortest). An item that no open piece has room for and that the
// longest length left cannot hold is left uncut. Complete whenever an unlimited length holds
// every item on its own.
lp_plan simple_rule(const lp_task& task);

// ---- pattern_plan.cpp ----

// The part of a task that the relaxation plans, by index: the items that some available piece
// holds and the stock lengths with supply that hold the shortest of them.
struct pattern_task {
    int cut_loss = 0;
    std::vector<int> items;         // item lengths, ascending
    std::vector<long long> demand;  // pieces wanted of each item, each > 0
    std::vector<int> stock;         // stock lengths, ascending
    std::vector<long long> supply;  // pieces available of each, > 0, or -1 for unlimited
    std::vector<long long> cost;    // of a piece of each (its length where the task has no costs)
};

// Copies of one pattern in a plan.
struct pattern_copies {
    pattern cut;  // a stock length and items, by index into the pattern_task
    long long copies = 0;
};

// The relaxation of what a partial plan leaves, at the cost of each piece: a row per item with
// demand left, the lengths with supply left that hold the shortest of those items.
struct residual_model {
    lp_model model;
    std::vector<int> items;  // per row, its item in the pattern_task
    std::vector<int> stock;  // per stock of the model, its length in the pattern_task
};

// The relaxation can be attempted: every item wanted has a length and a length plus the cut loss
// above 0, so that every pattern's items have positive sizes.
bool relaxation_applies(const lp_task& task);
// The items of the task that a length with supply holds on its own, and those lengths.
pattern_task pattern_task_of(const lp_task& task);
// The relaxation of the demand left over the supply left (per item and length of t).
residual_model residual_of(const pattern_task& t, const std::vector<long long>& demand,
                           const std::vector<long long>& supply);
// The length a pattern's items need: their lengths and the cut loss between them.
long long pattern_need(const pattern_task& t, const pattern& p);
// The plan of the cuts, each copy cut down (in the order of the cuts) to the cheapest length (of
// equal costs the shortest) that holds its items with supply left once the cuts are taken, its
// own length given back first; the task's items that the cuts leave are cut by the simple rule
// from the supply that remains. The cuts must hold no more of an item than it wants nor more
// pieces of a length than it offers.
lp_plan completed_plan(const lp_task& task, const pattern_task& t,
                       const std::vector<pattern_copies>& cuts);

// The copies with the items beyond each demand dropped, from the last copies back, so that the
// patterns found first keep their items; a copy that loses items becomes a pattern of its own.
std::vector<pattern_copies> trimmed_cuts(const pattern_task& t,
                                         const std::vector<pattern_copies>& cuts);

// ---- residual_round.cpp ----

// The least cost of a complete plan of t that the item duals prove (or, where the cut loss is 0
// or more and that is more, the items' total length at the least cost per unit of length: without
// costs, their total length), raised to the least sum of costs the supply allows; empty where the
// supply allows none. Without costs, the least stock length.
std::optional<long long> proven_cost(const pattern_task& t, const std::vector<double>& item_duals,
                                     long long knapsack_nodes);

// Limits of the rounding: every relaxation it solves ends on its round limit or earlier.
struct round_limits {
    int first_rounds = 200;   // pricing rounds of the whole task's relaxation, with exchanges
    int second_rounds = 100;  // and then without them
    int rest_rounds = 200;    // of each later relaxation, priced by the short search alone
    long long knapsack_nodes = default_knapsack_nodes;
    std::function<bool()> stop;  // ends the rounding where it stands; empty: never
};

struct rounding {
    std::vector<pattern_copies> cuts;  // the patterns taken, in the order taken
    bool complete = false;         // the cuts hold every item: the rounding was neither stopped nor
                                   // left without a rounding that keeps the rest feasible
    std::vector<pattern> columns;  // the patterns of the whole task's relaxations and those in
                                   // use in a later one, once each
    std::optional<long long> bound;     // the least cost of a complete plan, proven by the
                                        // whole task's relaxations (proven_cost)
    lp_end root_end = lp_end::stopped;  // how the last of them ended
    std::vector<double> root_duals;     // its item duals, per item of t
    int solves = 0;                     // relaxations solved
    double work = 0.0;                  // their work, as lp_solution counts it
};

// Residual rounding: solves the relaxation of what is left and takes the whole part of every
// pattern's value; where none is 1 or more, one copy of the pattern of largest fraction whose
// length has supply left (the next one where the rest then has no feasible relaxation). Each
// copy is trimmed to the demand left and sent to the cheapest length (without costs, the
// shortest) that holds it with supply left beyond what the relaxation still uses. Repeats on the
// same model, its patterns trimmed to the demand left, until nothing is left, the stop test asks
// or no rounding keeps the rest feasible. With enough, the cost of a complete plan at hand: where
// the bound that the whole task's relaxations prove reaches it, the rounding ends there,
// incomplete.
rounding residual_rounding(const pattern_task& t, const round_limits& limits,
                           std::optional<long long> enough = std::nullopt);

// ---- integer_plan.cpp ----

// Limits of the integer program over patterns: Cbc on one thread with a fixed seed, ended by
// its work limits, never by time.
struct integer_limits {
    long long nodes = 0;         // of the branch and bound
    double work = 0.0;           // Clp's iterations times the program's rows and columns
    std::function<bool()> stop;  // checked at every node and during Clp's iterations
};

// Price-and-branch: the integer program over the columns (each fitting its length, no more copies
// of an item than t wants), a whole number of each, covering every item within the supply at least
// cost, searched from the incumbent (complete cuts) for a plan of less cost; it ends at a plan of
// target cost or less. The better cuts, the surplus copies of items dropped, or empty where none
// was found.
std::optional<std::vector<pattern_copies>> integer_plan(
    const pattern_task& t, const std::vector<pattern>& columns,
    const std::vector<pattern_copies>& incumbent, long long target, const integer_limits& limits);

// ---- enumerate_patterns.cpp ----

// Appends to out every maximal pattern of the stock length (no item below its count has room
// left) whose value at the values (negative ones taken as 0) is min_value or more: patterns of
// one stock length within capacity, at most counts copies of each item, depth first over the
// densest items first with the fractional bound. False when out passes most patterns or the
// search passes node_limit nodes (nodes counts them); out then holds some of them.
bool enumerate_patterns(const pattern_items& items, const std::vector<double>& values,
                        long long capacity, int stock, double min_value, size_t most,
                        long long node_limit, long long& nodes, std::vector<pattern>& out);

// ---- cover_search.cpp ----

// Limits of the search over a fixed set of patterns.
struct cover_limits {
    long long nodes = 0;         // of the branch and bound
    double work = 0.0;           // Clp's iterations times the relaxation's rows and columns
    std::function<bool()> stop;  // checked at every node and during Clp's iterations
};

enum class cover_end {
    found,  // a plan of the target cost at most
    none,   // every node was shown, in floating point, to hold no such plan
    limit   // a limit or the stop test ended the search first
};

struct cover_result {
    cover_end end = cover_end::limit;
    std::vector<pattern_copies> cuts;  // when found: copies of the columns, surplus items kept
    long long nodes = 0;
    double work = 0.0;
};

// A plan of the columns (each fitting its length of t), a whole number of copies of each, that
// covers every item's demand within the supply at a total cost of target at most, each copy
// costing its stock length's cost: branch and bound over Clp's relaxation of the columns, each
// node taking one more copy of a column that holds the uncovered item with the fewest columns
// left, the columns the relaxation uses most first.
cover_result cover_search(const pattern_task& t, const std::vector<long long>& stock_cost,
                          const std::vector<pattern>& columns, long long target,
                          const cover_limits& limits);

// ---- exact_step.cpp ----

// Limits of the exact step: each ends it where it stands, the plan found so far kept.
struct exact_limits {
    size_t patterns = 100000;  // enumerated for one target
    int halvings = 4;  // where they are more, the gap is halved up to this many times and the
                       // patterns within it searched
    long long enumeration_nodes = 20000000;  // of the enumerations together
    long long nodes = 20000;                 // of the searches together
    double work = 3e8;                       // their Clp work, as cover_limits counts it
    double bound_share = 0.6;  // of nodes and work, the most the search at the bound may take
    long long knapsack_nodes = default_knapsack_nodes;  // of the pricing of the duals
    int rounds = 1000;  // of the whole task's relaxation, solved again where the rounding's ended
                        // early
    size_t most_items = 1000;  // item lengths of a task whose whole relaxation is searched; above,
                               // the parts of its plan only
    std::function<bool()> stop;
};

// What the exact step did, for the benchmark and the tests.
struct exact_report {
    int targets = 0;             // searched
    bool none_at_bound = false;  // the search at the bound showed, in floating point, that no
                                 // plan reaches it
    long long patterns = 0;      // enumerated for the last target searched
    int halvings = 0;            // times its gap was halved for them to fit the limit
    long long enumeration_nodes = 0;
    long long nodes = 0;
    double work = 0.0;
};

// The item duals of the whole task's relaxation solved from the columns, with the exchanges, in
// at most limits.rounds pricing rounds: the exact step's duals where the rounding's relaxation
// ended early.
std::vector<double> relaxation_duals(const pattern_task& t, const std::vector<pattern>& columns,
                                     const exact_limits& limits);

// A plan of t of less cost than incumbent (each piece costing its stock length's cost): targets
// from bound up in steps of the costs' greatest common divisor, each searched over every maximal
// pattern whose reduced cost at the item duals (made feasible first) leaves room for a plan of
// that target (where those are too many, over the patterns within a smaller gap, and no higher
// target after it); the first plan found, its surplus items dropped. Empty where none was found
// within the limits. The duals must be those of a relaxation of t at these costs.
std::optional<std::vector<pattern_copies>> exact_plan(const pattern_task& t,
                                                      const std::vector<long long>& stock_cost,
                                                      const std::vector<double>& item_duals,
                                                      long long bound, long long incumbent,
                                                      const exact_limits& limits,
                                                      exact_report* report = nullptr);

// ---- part_search.cpp ----

// The limits of the exact step on one part of a plan: a part is small, and many are tried.
inline exact_limits part_exact_limits() {
    exact_limits l;
    l.patterns = 20000;
    l.enumeration_nodes = 2000000;
    l.nodes = 600;
    l.work = 1e7;
    return l;
}

// Limits of the exact step on parts of a plan.
struct part_limits {
    size_t anchors = 4;     // the most wasteful pieces, each tried with others as parts
    long long parts = 200;  // parts planned anew, in all
    int rounds = 200;       // pricing rounds of a part's relaxation
    double work = 6e7;      // the relaxations' and searches' Clp work, in all
    long long enumeration_nodes = 20000000;    // of the parts' enumerations, in all
    exact_limits exact = part_exact_limits();  // of each part's exact step
    std::function<bool()> stop;
};

struct part_report {
    long long parts = 0;         // parts planned anew
    long long improvements = 0;  // parts replaced by a plan of less cost
    double work = 0.0;
    long long enumeration_nodes = 0;
};

// The plan with parts of it planned anew: the most wasteful pieces, each with the next most
// wasteful ones or with the most wasteful pieces of each stock length, their items planned by the
// exact step on those pieces and the stock the plan leaves, a part replaced where that costs less;
// until the plan's cost reaches bound, no part improves or a limit ends it. The plan must be
// complete and respect the task's supply.
lp_plan improve_parts(const lp_task& task, lp_plan plan, long long bound, const part_limits& limits,
                      part_report* report = nullptr);

// ---- repack.cpp ----

// The local search: two pieces at a time, the most wasteful first against every other, their
// items shared out anew in every way (at most 16 items between them) over the lengths with supply
// left, where that costs less, or as much in less stock length, or as much in one piece fewer
// (each part on the cheapest length that holds it); passes until none improves or the work (ways
// of sharing tried, times their items) runs out. The plan's pieces must respect the task's
// supply.
lp_plan repack_pairs(const lp_task& task, lp_plan plan, long long work);

// ---- plan_relaxation.cpp ----

// Limits of planning from the relaxation: every phase ends on its own work limit; the stop test
// (the budget, a signal) only cuts it short.
struct plan_limits {
    round_limits rounding;   // its stop test is the one below
    long long nodes = 1000;  // of the integer program over the relaxation's patterns; 0: none
    // The work of the rounding and the integer program together, as lp_solution counts it: the
    // integer program has what the rounding leaves, none where it leaves none.
    double work = 4e7;
    long long repack_work = 30000000;  // of the local search, as repack_pairs counts it
    exact_limits exact;  // of the exact step, none where its nodes are 0; its stop test is below
    part_limits parts;   // of the exact step on parts of the plan; the same
    std::function<bool()> stop;
};

// The better of the simple rule's plan and the plan rounded from the relaxation of the task, the
// better improved where it is complete and its cost lies above the proven bound on cost (the local
// search, the integer program, the exact step); every step minimises the task's costs (without
// them, the stock length). The rounding's plan is complete where the relaxation is feasible and
// no stop came, and what it leaves is cut by the simple rule. The task's relaxation must apply
// (relaxation_applies).
lp_plan relaxation_plan(const lp_task& task, const plan_limits& limits, const lp_plan& simple);

// ---- plan_choice.cpp ----

long long plan_stock_length(const lp_plan& plan);  // the sum of its pieces' lengths
// The sum of its pieces' costs (piece_cost of the task's costs): its stock length without them.
long long plan_cost(const lp_task& task, const lp_plan& plan);
// Whether a is the better plan of the task to write: fewer items left uncut (a complete plan
// first), then less cost, then less stock length, then fewer pieces. False for plans equal in all.
bool better_plan(const lp_task& task, const lp_plan& a, const lp_plan& b);
// The relaxation is worth solving: a budget above 0. At 0 the simple rule's plan is written.
bool relaxation_allowed(int seconds);

// ---- write_plan.cpp ----

// The result block of a plan: the marker line, then a line per piece, the stock length, a tab,
// and each item followed by "+".
std::string format_lp_plan(const lp_plan& plan);
// Appends the plan's block to the result file at path in one write; false when it did not
// get there.
bool write_lp_plan(const std::string& path, const lp_plan& plan);
