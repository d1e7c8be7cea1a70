// Many tasks at once: the solver program run as one process per task, N at a time, and the
// summary of a working folder's results, a row per task and program, as a table, a CSV file and
// a chart. The rows take their figures from check_plan; nothing here computes them again.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cutplan/bound/bound.h"
#include "cutplan/plan/plan.h"
#include "cutplan/runner/runner.h"

namespace CLI {
class App;
}

// ---- rows.cpp ----

// How a row ended; not_run: the task of a batch that was stopped before it began.
enum class row_status { ok, incomplete, invalid, failed, not_run };

// One task run by one program: its latest plan summed up, or why there is none.
struct summary_row {
    std::string task;
    std::string program;
    row_status status = row_status::failed;
    std::string message;               // the run's message, the violation, or why there is no plan
    bool has_figures = false;          // a block was checked; the figures below are its own
    long long items = 0;               // item pieces the task wants
    long long pieces = 0;              // stock pieces used
    long long stock_length = 0;        // their total length
    long long item_length = 0;         // total length of the items cut
    long long leftover = 0;            // stock length minus items minus cut loss
    double utilisation_percent = 0.0;  // as check_plan gives them
    double waste_percent = 0.0;
    long long bad = 0;               // pieces with a bad leftover
    std::optional<long long> bound;  // proven lower bound on the pieces of a complete plan
    std::optional<long long> bound_stock_length;     // and on its total stock length
    infeasibility infeasible = infeasibility::none;  // no complete plan exists (bounds empty)
    std::optional<long long> optimum;                // the known optimum, from a table of optima
    order_units units;  // of the task: the table shows its lengths in them (the CSV in steps)
};

// The row of a plan checked against its task.
summary_row row_of_plan(const std::string& task, const std::string& program,
                        const task_facts& facts, const plan_block& block);
// Pieces above the lower bound and above the optimum, stock length above its lower bound; empty
// unless the plan is valid and complete and the reference is known.
std::optional<long long> gap_to_bound(const summary_row& r);
std::optional<long long> gap_to_optimum(const summary_row& r);
std::optional<long long> stock_length_gap(const summary_row& r);
// The gap to the optimum where it is known, else to the lower bound.
std::optional<long long> gap_of(const summary_row& r);

// A task's family: its name up to the last "_" ("Falkenauer_u120_07" -> "Falkenauer_u120").
std::string family_of(const std::string& task);
// Orders task names with their numbers compared by value: "t2" before "t10".
bool task_order(const std::string& a, const std::string& b);

// The table: a row per task and program, then a row of totals per program with the count of
// tasks at their optimum or bound and the mean gap. Columns of the optimum only when one is known.
// Lengths in each task's unit and precision; a total in steps unless its tasks share their units.
std::string summary_table(const std::vector<summary_row>& rows);
// The same rows and totals as CSV, every column always present.
std::string summary_csv(const std::vector<summary_row>& rows);

// ---- chart.cpp ----

// The gap of every task as horizontal bars, a colour per program, or per family (mean gap and
// tasks at their optimum or bound) when there are many tasks; the leftover percentage instead
// when no task has a bound. A self-contained SVG document.
std::string summary_chart(const std::vector<summary_row>& rows, const std::string& title);

// ---- pool.cpp ----

// Where a batch stands, for the progress line.
struct pool_progress {
    size_t done = 0, total = 0, running = 0;
    double elapsed = 0.0;    // seconds since the first start
    double remaining = 0.0;  // estimate from the budgets of the tasks not finished
    bool stopping = false;   // asked to stop: waiting for the running processes
};
// "12/40 done, 2 running, 0:31 elapsed, about 0:45 left"; when stopping
// "stopping: 12/40 done, 2 running, 0:31 elapsed"
std::string progress_text(const pool_progress& p);

// How one process ended.
struct pool_result {
    int wait_status = 0;  // as waitpid gives it
    std::string output;   // its standard output and standard error, interleaved
};

// How a pool ended.
struct pool_end {
    size_t started = 0;    // the arguments started, from the first; the others never ran
    bool stopped = false;  // a stop was asked for
    bool killed = false;   // a second stop killed the processes still running; done was not
                           // called for them
};

// Runs "program argument" in folder dir for every argument with a runner, at most jobs at a
// time, in order. Calls done(k, result) as process k ends and tick at least every quarter of a
// second; budgets (seconds per argument) feed the estimate of the time left. stop() is the
// number of stop requests so far: after the first the pool starts nothing new and sends every
// running process one SIGTERM (a solver program then writes the plan found so far), then waits
// for them; after the second it kills them (SIGKILL), reaps them and returns at once.
pool_end run_pool(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& arguments, const std::vector<double>& budgets,
                  int jobs, const std::function<void(size_t, const pool_result&)>& done,
                  const std::function<void(const pool_progress&)>& tick,
                  const std::function<int()>& stop);

// ---- row_bounds.cpp ----

// What putting the bounds on a summary's rows came to.
struct rows_bounds_outcome {
    size_t proven = 0;               // tasks whose relaxation was solved now
    double seconds = 0.0;            // the time they took
    bool stopped = false;            // request.stop ended the proving: the rest are not proven
    std::vector<std::string> notes;  // rows of DIR/bounds.csv not taken, a file not written
};
// Puts on every row the bounds of its task read with the unlimited marker of the row's program,
// as request asks: from DIR/bounds.csv where the folder keeps them, else proven and kept there
// (the file written every few seconds while bounds are proven, and at the end). After a stop, the
// kept bounds only, else the simple ones. A row whose task cannot be read gets none.
rows_bounds_outcome put_task_bounds(const std::string& dir, std::vector<summary_row>& rows,
                                    const bound_request& request);

// ---- summary.cpp ----

// Tasks of DIR/algoritmi (the names of its *.in files), those matching glob when it is not
// empty (by name or file name), in task_order.
std::vector<std::string> list_tasks(const std::string& dir, const std::string& glob);
// The row of the last block of DIR/rjesenja/<program>_<task>.out, checked against the task read
// with the unlimited marker; a failed row naming the file and line when either is missing or
// cannot be read.
summary_row result_row(const std::string& dir, const std::string& task, const std::string& program,
                       int inf_marker);
// The unlimited marker a program reads tasks with: its configuration's, else -1.
int marker_of(const std::string& dir, const std::string& program);
// Reads the table of optima of path into optima; false after its message.
bool load_optima(const std::string& path, std::map<std::string, long long>& optima);
// Puts the optima and the tasks' bounds (as request asks) on the rows, prints the table on stdout,
// writes DIR/summary.csv and DIR/summary.svg. Returns the exit status: 2 when a file cannot be
// written, 1 when a row failed or holds an invalid plan, else 0.
int finish_summary(const std::string& dir, std::vector<summary_row>& rows,
                   const std::map<std::string, long long>& optima, const bound_request& request);
// The options batch and summary share: --optima FILE (a table of known optima), --tasks GLOB and
// --no-bound.
void add_optima_and_tasks_options(CLI::App& sub, std::string& optima, std::string& glob,
                                  bool& no_bound);
