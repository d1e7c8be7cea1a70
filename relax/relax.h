// The linear relaxation of the pattern model of a cutting task and the lower bounds it proves: a
// pattern is a multiset of items one stock length holds; the relaxation covers every item's
// demand with patterns at least cost. The pricing knapsack, the column-generation driver over
// Clp, the exact proof by weak duality and the bounds of a task are separate steps; cutplan and
// the planner that rounds the relaxation call them. Nothing here touches the solver's state.
#pragma once

#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "instance/instance.h"

// ---- work.cpp ----

// The work of a bound, counted in units that each take about the same processor time: nodes of
// the pricing knapsacks' search, cells of their tables, the items they sort, and Clp's
// iterations weighted by the size of the model. Counted, never timed, so that the same task ends
// at the same place, with the same bound, on any machine and under any load.
struct work_meter {
    long long limit = LLONG_MAX;  // units: the work ends once spent reaches it
    long long spent = 0;          // units so far
    std::function<bool()> stop;   // asked now and then; true ends the work at once; empty: never
    bool stopped = false;         // the stop test asked to end (kept once true)

    long long left() const { return spent < limit ? limit - spent : 0; }
    bool ended() const { return stopped || spent >= limit; }
    // Adds units (0 or more); true when the work must end: the limit reached or a stop asked.
    bool count(long long units);
    // Asks the stop test; true once it has asked to end.
    bool ask_stop();
};

// Units per node of a knapsack's branch and bound, per item a knapsack walks or sorts (times
// the bits of their number), per row or column of the model in one iteration of Clp, and cells
// of a knapsack's table per unit: a unit takes about a nanosecond here.
constexpr long long node_units = 16;
constexpr long long item_units = 4;
constexpr long long clp_units = 20;
constexpr long long cells_per_unit = 2;

// ---- knapsack.cpp ----

// The items a pattern may hold, with the cut loss folded in: an item's size is its length plus
// the cut loss, a stock length's capacity its length plus the cut loss, so that k items fit when
// their sizes add up to the capacity at most.
struct pattern_items {
    std::vector<long long> sizes;   // folded sizes, each > 0
    std::vector<long long> counts;  // the most copies of each item a pattern may hold (demands)
};

// Copies of items on one stock length.
struct pattern {
    int stock = 0;                                 // index of the stock length
    std::vector<std::pair<int, long long>> items;  // (item index, copies > 0), ascending index
};

// The most valuable pattern the pricing found.
struct priced_pattern {
    std::vector<std::pair<int, long long>> items;  // as in pattern
    double value = 0.0;                            // the sum of copies times values
    bool exact = true;  // the search finished: no pattern is worth more (up to rounding)
    double bound = 0.0;  // no pattern is worth more (up to rounding): value where exact, else
                         // the fractional bound, infinite where the work had ended before
    std::vector<std::vector<std::pair<int, long long>>> earlier;  // the search's bests before the
                                                                  // last, worth less, latest first
};

// Searches nodes of branch and bound before the search gives up; the table needs none.
constexpr long long default_knapsack_nodes = 2000000;
// Nodes of a search between two questions to the stop test; a table asks after each item.
constexpr long long stop_poll_nodes = 4096;

// The pattern of greatest value that fits capacity, values in floating point (items of value 0
// or below are left out). A table over the capacity where it is small, otherwise branch and
// bound with the fractional bound (always, without table); when node_limit or the work stops the
// search, the best pattern found so far with exact false. With work, the knapsack counts its
// units there, builds no table larger than the work left and stops where the work ends. With
// more, the table also reads back the best pattern holding each item, and large capacities are
// searched by a branch and bound over a coarse table first.
priced_pattern best_pattern(const pattern_items& items, const std::vector<double>& values,
                            long long capacity, long long node_limit, bool table = true,
                            work_meter* work = nullptr, bool more = false);

// An upper bound on the value of every pattern that fits capacity, for integer values of 0 or
// more, in exact arithmetic: the optimum where the table or the search finishes (exact true),
// otherwise the fractional bound. Values must stay below 2^62 and values times counts, summed,
// below 2^124. Work as in best_pattern; where it has ended, only the fractional bound is
// computed. Where the fractional bound is at most enough, it is the answer (exact true: the
// caller needs no more than that no pattern is worth more than enough). With order (of
// density_order for these values), the items are not sorted again.
__int128 pattern_value_bound(const pattern_items& items, const std::vector<__int128>& values,
                             long long capacity, long long node_limit, bool& exact,
                             work_meter* work = nullptr, __int128 enough = -1,
                             const std::vector<int>* order = nullptr);
// The items of value and size above 0 with copies wanted, densest first as the knapsacks take
// them (of equal density the smaller first; item sizes must differ): the order of every capacity.
std::vector<int> density_order(const pattern_items& items, const std::vector<__int128>& values);

// ---- lp.cpp ----

// One stock length of the relaxation.
struct lp_stock {
    long long capacity = 0;  // folded: length plus cut loss, > 0
    long long cost = 0;     // of one piece: its length, 1 for pieces, 0 in a proof of infeasibility
    long long supply = -1;  // pieces available; -1 for unlimited supply
};

// The relaxation: cover every item's demand (items.counts) with patterns of the stock lengths,
// using no more pieces of a finite length than its supply, at least cost.
struct lp_model {
    pattern_items items;
    std::vector<lp_stock> stock;
};

enum class lp_end {
    solved,         // no pattern prices out: the relaxation's optimum
    round_limit,    // the round limit came first
    work_limit,     // the work ran out
    stopped,        // the stop test asked to end
    pricing_limit,  // a pricing knapsack hit its node limit, or the short search alone was
                    // asked for, with no improving pattern found
    infeasible,     // no combination of patterns covers the demand within the supply
    proven          // the Lagrangian bound of bound_duals, rounded up and raised, reached the
                    // restricted relaxation's value rounded up: no round can raise it
};

// What the driver ends with; the duals are those of the last solved restricted relaxation.
struct lp_solution {
    lp_end end = lp_end::solved;
    std::vector<pattern> columns;       // every column of the last relaxation
    std::vector<double> values;         // their primal values
    std::vector<double> item_duals;     // per item, of its cover row (0 or more when solved)
    std::vector<double> supply_duals;   // per stock length, of its supply row (0 or below; 0 when
                                        // unlimited)
    std::vector<double> farkas_items;   // when infeasible with Clp's ray: per item, 0 or more
    std::vector<double> farkas_supply;  // and per stock length, 0 or more (empty otherwise)
    double objective = 0.0;             // of the last relaxation solved
    bool feasible = false;  // the last restricted relaxation was solved: its values cover the
                            // demand within the supply
    int rounds = 0;         // pricing rounds made
    double work = 0.0;      // Clp's iterations, each times the model's rows and columns, summed
    // The item duals of the largest Lagrangian bound found, and that bound in floating point
    // (-HUGE_VAL where none was found): the duals to prove a bound from.
    std::vector<double> bound_duals;
    double lagrangian = -HUGE_VAL;
    long long ceiling = 0;  // when proven: the bound reached, rounded up and raised
};

// Limits of a solve: a round is one pricing over every stock length and one re-solve.
struct lp_limits {
    int rounds = 1000;
    long long knapsack_nodes = default_knapsack_nodes;
    std::function<bool()> stop;  // checked between rounds and during Clp's iterations; empty: never
    // Counts the solve's work (its stop test then joins stop) and ends the solve where the work
    // runs out, inside Clp's iterations and the pricing knapsacks too; null: not counted.
    work_meter* work = nullptr;
    // Columns of cost 0 that let a larger item's place hold the next smaller item: they keep the
    // duals ordered by size and cut the rounds, but the primal values of the patterns alone then
    // need not cover every demand (their values are not returned), so a planner leaves them off.
    bool exchanges = false;
    // Above twice this many patterns, the model drops the idle ones of largest reduced cost down
    // to this many, which speeds the solves of a long generation; 0 keeps every pattern.
    size_t keep_columns = 0;
    // Where the short search finds no pattern, the exact one decides; without it the solve ends
    // there (pricing_limit), cheaper and near the optimum.
    bool exact_pricing = true;
    // The least cost a plan can have at or above a whole value that a bound proves (the value
    // itself counting pieces; a sum of stock lengths). With it, the solve ends as soon as the
    // Lagrangian bound, rounded up and raised, reaches the restricted relaxation's value
    // rounded up (proven); empty: it ends when no pattern prices out.
    std::function<long long(long long)> round_up;
    // Stabilised pricing: each round prices at duals smoothed towards those of the largest
    // Lagrangian bound so far (starting from duals by size), with the exact search too while it
    // stays within a quarter of the work, and the knapsack's extra patterns; the solve starts from
    // first-fit plans where it is given no columns. Without it, rounds price at the mean of the
    // last priced duals and the relaxation's, the short search alone, as a planner's blocks
    // were made.
    bool stabilised = false;
};

struct lp_master;  // Clp's model of a relaxation and the columns in it

// A column generation whose restricted relaxation lives on between solves, so that a planner can
// lower the demand and the supply and solve again from the last basis with every pattern found.
class relaxation {
public:
    // The relaxation over the start columns (each must fit its stock length) and, for every item
    // they leave uncovered that fits some length, a column of that item alone. With a penalty
    // above 0, a stand-in column per item covers one copy at that cost, so that every restricted
    // relaxation has a solution; one that uses a stand-in is not feasible.
    relaxation(const lp_model& task, const std::vector<pattern>& start, bool exchanges,
               double penalty = 0);
    ~relaxation();
    relaxation(const relaxation&) = delete;
    relaxation& operator=(const relaxation&) = delete;

    // Column generation from the model as it stands, as solve_relaxation describes (the
    // exchanges of limits aside: the constructor's decide).
    lp_solution solve(const lp_limits& limits);
    void set_demand(int item, long long count);   // for the next solve; patterns keep their copies
    void set_supply(int stock, long long count);  // of a length of finite supply
    // Every pattern's copies of an item cut down to the item's demand, as a planner trims what
    // it takes; a pattern left without items, or equal to another, leaves the model.
    void trim_columns();

private:
    std::unique_ptr<lp_master> m_;
};

// Column generation from the start columns (each must fit its stock length; more are made so that
// every item that fits some length is covered): solves the restricted relaxation with Clp, prices
// a pattern per stock length with best_pattern, adds those whose reduced cost is negative and
// solves again, until none does or a limit ends it. A restricted relaxation that is infeasible is
// priced with Clp's Farkas ray until no pattern can mend it. Clp prints nothing.
lp_solution solve_relaxation(const lp_model& task, const std::vector<pattern>& start,
                             const lp_limits& limits);

// Start columns: per stock length of the few cheapest per unit of capacity (the cheapest unlimited
// one always among them; none without an unlimited length), the patterns of a plan of every item
// that fits it, each piece filled with the longest items that still fit until one item, or two,
// fill the room exactly, and repeated while the demand holds it. A stabilised solve_relaxation
// starts from them beside the columns it is given.
std::vector<pattern> first_fit_patterns(const lp_model& task);

// ---- proof.cpp ----

// A value proven by weak duality, exactly: numerator / 2^shift. Not ok when the duals could not
// be turned into a proof (no finite dual, magnitudes beyond the exact arithmetic).
struct dual_proof {
    bool ok = false;
    __int128 numerator = 0;
    int shift = 0;
    bool exact_knapsacks = true;  // every knapsack finished, or showed that no pattern of its
                                  // length counts (else its fractional bound was used)
};

// From any item duals y (negative and NaN taken as 0, scaled to integers over 2^shift and
// rounded down): K_L, an upper bound on every pattern's dual value per stock length; one factor
// a = min(1, cost / K_L over the unlimited lengths) applied to y, rounded down; each finite length
// charged w_L = max(0, a K_L - cost); the value sum d_i y_i - sum supply_L w_L. Weak duality makes
// it a lower bound on the relaxation's optimum for every y. With every cost 0, a value above 0
// proves that no combination of patterns covers the demand (y is then a Farkas ray). The
// knapsacks count on work and, where it has ended, take their fractional bounds.
dual_proof prove_from_duals(const lp_model& task, const std::vector<double>& item_duals,
                            long long knapsack_nodes, work_meter* work = nullptr);
// The least integer at or above the proven value, and never below 0.
long long proven_ceiling(const dual_proof& p);
// The proven value is above 0.
bool proves_positive(const dual_proof& p);

// ---- bound.cpp ----

// A task as the bound sees it: the wanted items and the stock the solver programs' expansion makes
// available.
struct bound_stock {
    int length = 0;
    bool unlimited = false;   // an unlimited line for the length (a finite one beside it too)
    long long available = 0;  // finite: the pieces the expansion makes available
};
struct bound_task {
    int cut_loss = 0;
    std::map<int, long long> wanted;  // item length -> pieces wanted, each > 0
    std::vector<bound_stock> stock;   // every length offered, ascending
};

// The task of the lines as the solver programs expand them with their unlimited marker.
bound_task bound_task_of(const task_file& task, const expanded_task& x);

enum class bound_method {
    lp,        // the relaxation solved
    lp_limit,  // the relaxation stopped early (work limit, round limit, stop test, knapsack
               // node limit), or its proof could not finish a knapsack
    simple,    // the simple bounds only
    none       // no bound proven
};
enum class infeasibility {
    none,
    item_too_long,  // an item longer than every piece available
    relaxation,     // the relaxation is infeasible: a Farkas ray checked exactly
    stock_sums      // no sum of stock lengths the supply allows reaches the stock-length bound
};

struct task_bounds {
    std::optional<long long> pieces;        // least stock pieces of a complete plan
    std::optional<long long> stock_length;  // least total stock length of a complete plan
    bound_method pieces_method = bound_method::none;
    bound_method stock_length_method = bound_method::none;
    infeasibility infeasible = infeasibility::none;  // when not none, both bounds are empty
    int rounds_pieces = 0;                           // pricing rounds of each relaxation
    int rounds_stock_length = 0;
    long long work = 0;  // units of work spent, as work_meter counts them
};

// The work limit of a task's bounds: enough for every published benchmark file and every task
// of several lengths the project measures, and small enough that the largest tasks end within
// seconds.
constexpr long long default_bound_work = 5000000000;
// By default the limit grows with the pieces wanted, at this many units a piece up to the most:
// the first relaxation of a task of a hundred thousand pieces alone takes ten billion units,
// while tasks of a few thousand pieces keep the limit above.
constexpr long long bound_work_per_piece = 150000;
constexpr long long most_bound_work = 30000000000;

struct bound_options {
    // Of both relaxations and their proofs together: the pieces' relaxation may take up to
    // 11/16 of it (15/16 where no relaxation of the stock length follows), its proof up to 3/4,
    // the stock length's relaxation up to 15/16, its proof the rest; what one leaves, the next
    // may take.
    long long work = default_bound_work;
    // The limit is work, or more for a task of many pieces (bound_work_limit); false where work
    // is the limit wanted.
    bool work_grows = true;
    int rounds = INT_MAX;  // pricing rounds per relaxation: a second guard
    long long knapsack_nodes = default_knapsack_nodes;
    std::function<bool()> stop;              // asked between rounds, in Clp and in the knapsacks
    std::optional<long long> simple_pieces;  // a pieces bound found otherwise, taken if larger
    bool relaxation = true;                  // false: the simple bounds only, no relaxation
};

// The work limit of a task's bounds: options.work, and where it grows, bound_work_per_piece
// units for each piece wanted, up to most_bound_work, where that is more.
long long bound_work_limit(const bound_task& task, const bound_options& options);

// The version of what compute_bounds proves, kept beside every bound a working folder stores:
// raise it with any change that can change a bound, so that stored bounds are proven again.
constexpr int bound_version = 5;

// Both bounds of a task, each the largest of what the relaxation proves and the simple bounds
// (the total item length for the stock length when the cut loss is 0 or more; the fewest pieces
// that reach the stock-length bound), the stock length raised to a sum of stock lengths. The
// relaxation is not attempted where an item's length or folded size is 0 or below. Ends within
// options.work: a relaxation cut short proves a weaker bound, still a bound.
task_bounds compute_bounds(const bound_task& task, const bound_options& options);

// What a piece of a stock length costs, where that is not its length: stock length -> cost.
using stock_costs = std::map<int, long long>;
// The most a piece may cost: as much as the longest stock length a task file holds, so that a
// plan's cost adds up within 64 bits as its stock length does, and the exact proof keeps the bits
// it has for lengths.
constexpr long long max_piece_cost = INT_MAX;
// The cost of a piece of the length: its cost where costs names it, otherwise its length.
inline long long piece_cost(const stock_costs& costs, int length) {
    const auto it = costs.find(length);
    return it == costs.end() ? length : it->second;
}

// Whether a stock length can hold an item as short as shortest_item: it has pieces (or an
// unlimited supply) and is that long at least.
bool usable(const bound_stock& s, int shortest_item);

// What every bound first asks of a task's wanted items (at least one): whether the longest fits
// a usable stock length (no complete plan exists otherwise), whether every item and its length
// plus the cut loss are above 0 (the relaxation is attempted only then), and their total length.
struct wanted_facts {
    bool fits = false;
    bool positive = true;
    long long item_length = 0;
};
wanted_facts wanted_facts_of(const bound_task& task);

// The fewest usable stock pieces (as in least_stock_sum) whose lengths add up to at least
// length: the longest first, each within its supply; empty when all of them fall short.
std::optional<long long> fewest_pieces_reaching(const bound_task& task, long long length);

// The least sum of usable stock lengths (unlimited ones, finite ones with pieces that hold the
// shortest item) at or above at_least: always a multiple of their greatest common divisor, and
// where a table up to at_least plus the longest length has fewer than 10^7 entries (and is made
// in fewer than 5 * 10^7 shifts of its words), a sum the supply allows; empty when the table shows
// that the supply allows none. Every usable length must be positive.
std::optional<long long> least_stock_sum(const bound_task& task, long long at_least);
// The same for the costs of the usable pieces (piece_cost, each from 0 to max_piece_cost): the
// least sum of costs the supply allows at or above at_least, a multiple of the greatest common
// divisor of the costs above 0 (the pieces of cost 0 add nothing); at_least itself where every
// usable length costs 0.
std::optional<long long> least_cost_sum(const bound_task& task, const stock_costs& costs,
                                        long long at_least);

// ---- cost_bound.cpp ----

// The least cost of a complete plan where each piece costs piece_cost of its length.
struct cost_bound {
    std::optional<long long> cost;  // empty where none is proven (infeasible not none)
    bound_method method = bound_method::none;
    infeasibility infeasible = infeasibility::none;
    int rounds = 0;      // pricing rounds of the relaxation
    long long work = 0;  // units of work spent, as work_meter counts them
};

// The items' total length at the least cost per unit of length of the usable lengths of positive
// length: the least ceiling of item_length * cost / length, a bound on the cost of every complete
// plan where the cut loss is 0 or more (each piece holds no more item length than its own length);
// item_length itself without costs. 0 without a usable length.
long long least_cost_per_length(const bound_task& task, const stock_costs& costs,
                                long long item_length);

// The bound on cost of a task: the relaxation solved at the costs (each from 0 to max_piece_cost),
// proven from its duals as the stock length's is, the larger of that and least_cost_per_length,
// raised to the least sum of costs the supply allows (least_cost_sum). Infeasible for the same
// proofs as compute_bounds. Ends within options.work (the relaxation up to 15/16 of it, its proof
// the rest), asks options.stop as compute_bounds does; options.simple_pieces is not used. Without
// costs, a bound on the stock length as compute_bounds proves it.
cost_bound compute_cost_bound(const bound_task& task, const stock_costs& costs,
                              const bound_options& options);
