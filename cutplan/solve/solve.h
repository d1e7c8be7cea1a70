// From a cut list to a checked plan: the two tables of a production order (or a task file) made
// into a run folder of cutplan summary's layout, the programs run on it side by side, the best
// of their plans picked and reported with the report's own writers. Functions without a command
// line, so that the local page runs the same path as cutplan solve.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cutplan/import/import.h"
#include "cutplan/offcuts/offcuts.h"
#include "cutplan/plan/plan.h"
#include "cutplan/report/report.h"
#include "cutplan/runner/runner.h"

// ---- inputs.cpp ----

// The header of a task made from tables, and how the order writes its lengths.
struct task_settings {
    int seconds = 10;             // budget, seconds of processor time
    std::string cut_loss = "0";   // a length as the order writes it
    std::string threshold = "0";  // the leftover threshold, likewise
    number_format format;         // the unit and the decimal mark of every length
};

// Where the cut loss and the threshold stand in an input_message: they are no table.
constexpr const char* cut_loss_input = "--cut-loss";
constexpr const char* threshold_input = "--threshold";

// The task a run is made for.
struct run_task {
    std::string name;    // algoritmi/<name>.in
    std::string text;    // the task file's bytes
    std::string labels;  // the label side file; empty when no item has a label
    std::string units;   // the unit side file; empty for a task without one
    std::string costs{};  // ZELORlp's cost side file; empty: every length costs its length
};

// A refused input, or a note on one: the input as the caller names it (a file), where and what.
struct input_message {
    std::string input;
    file_error error;  // line 0: the input as a whole
};

// A name for a task and its run folder from a file's name: its stem, each byte other than a
// letter, a digit, "-", "_" and "." made "_", at most 40 bytes, never beginning with "." or "-";
// "task" when nothing is left. "order 17.csv" -> "order_17".
std::string run_name_of(const std::string& path);

// The task of a stock table and an items table, read as cutplan import csv reads them (the
// inputs named stock_input and items_input in messages, the cut loss and threshold
// cut_loss_input and threshold_input), every length in whole steps of the order's scale, with
// unlimited supply written as marker, the count that the programs' configuration reads as
// unlimited. False with a message per refused input; also when a finite stock quantity equals the
// marker, which the programs would take for unlimited supply. Notes: lengths added up, items
// longer than every stock length. The task's name is the caller's to give.
// extend, when given, sees the task before it is written (more stock lines, the costs).
using task_extension = std::function<void(imported_task&, run_task&, std::vector<input_message>&)>;
bool task_of_tables(const std::string& stock_input, const std::string& stock_text,
                    const std::string& items_input, const std::string& items_text,
                    const task_settings& settings, int marker, run_task& task,
                    std::vector<input_message>& faults, std::vector<input_message>& notes,
                    const task_extension& extend = nullptr);
// A task file taken as it is, with the label and unit side files beside it when there are; checked
// as cutplan report reads it with marker, so that a task the programs would refuse never runs. The
// task's name is the caller's to give.
bool task_of_file(const std::string& path, int marker, run_task& task,
                  std::vector<input_message>& faults);
// The configuration every program of a run gets, read from path: its text and its unlimited
// marker. False with the message when it cannot be read or is refused.
bool config_of_file(const std::string& path, std::string& text, int& marker, input_message& fault);

// ---- run_folder.cpp ----

// What a run folder holds before its programs run.
struct run_setup {
    run_task task;
    std::vector<std::string> programs;  // their names: algoritmi/<name>.conf each
    std::string config;                 // the text of every configuration file; empty: built-in
    std::vector<std::pair<std::string, std::string>> extras{};  // more files: name, text
};

// Makes a new run folder parent/<base>-<n>, n the first number from 1 whose folder does not
// exist (parent made if missing), holding algoritmi/ with the task, its label side file and a
// configuration per program, and an empty rjesenja/. It is filled under a temporary name beside
// it and renamed, so that it appears whole or not at all. False with the reason.
bool make_run_folder(const std::string& parent, const std::string& base, const run_setup& s,
                     std::string& path, std::string& reason);
// Readies the folder dir for the run: made whole when it does not exist, filled when it is empty,
// and, when it holds an earlier run of the same task (algoritmi/<task>.in of the same bytes),
// given the configurations it lacks so that the new plans are appended as one more block each.
// Refuses any other folder that is not empty, and an earlier run whose configuration of a program
// differs from this run's (its plans were made and read with it). Nothing is written before
// every check has passed; a folder made or filled is removed again when a write fails. earlier
// tells whether it held an earlier run.
bool ready_run_folder(const std::string& dir, const run_setup& s, bool& earlier,
                      std::string& reason);

// ---- pick.cpp ----

// How a program's run ended. stopped: stopped without a plan once another program's plan was
// proven optimal.
enum class plan_status { ok, incomplete, invalid, failed, not_run, stopped };
// "ok", "incomplete", "invalid", "failed", "not run", "stopped", as batch's rows say it.
const char* plan_status_name(plan_status s);

// A program's part in a run: its outcome and the block it appended, checked.
struct program_plan {
    std::string program;  // its name
    plan_status status = plan_status::not_run;
    std::string message;         // why it failed, or the run's own message ("Interrupted: ...")
    report_source source;        // where its block stands (result file, block, line)
    plan_figures figures;        // when it has a plan (ok, incomplete or invalid)
    bool stopped_early = false;  // stopped because another program's plan was proven optimal
};

// The plan of a program after its run: not run while the job waits, failed as judged, or else
// the last block of its result file checked against task, its items labelled and, when it is
// incomplete, the stock to add (failed, naming the line, when that file cannot be read).
program_plan plan_of_job(const std::string& program, const run_job& job, const job_status& s,
                         const std::string& task_path, const task_facts& task,
                         const item_labels& labels = {});
// Marks the programs that a run stopped once another plan was proven optimal: each still running
// then (early[k]); one that ended without a plan is stopped, not failed.
void mark_stopped_early(std::vector<program_plan>& plans, const std::vector<bool>& early);
// The plan that ends a run early: the first (in the programs' order) that is at both proven
// bounds once the task's bounds are on it; plans.size() when none is.
size_t optimal_plan(const std::vector<program_plan>& plans, const task_bounds& bounds);
// The best plan: valid and complete first, then valid (of incomplete plans, the one leaving
// fewer item pieces uncut), then less total stock length, then fewer pieces, then the program
// named first. plans.size() when no program has a plan. With offcuts offered (their lengths),
// the new stock length comes before the total: a plan that buys less new material is better.
size_t best_plan(const std::vector<program_plan>& plans, const std::set<int>& offcuts = {});

// ---- offcut_use.cpp ----

// The stored offcuts an order is offered, in its steps, and what a plan does with them.
struct offcut_order {
    std::string material;
    std::set<int> offered;   // the offcut lengths among the task's stock lines
    std::set<int> bars;      // the order's own stock lengths
    long long min_keep = 1;  // a freed piece at least this long goes into the store
};
// Adds the offer's lines to the task's stock (a count equal to marker, which the programs would
// read as unlimited, one less) and gives run the cost side file: an offcut costs its length, a
// new bar its length times a weight that no use of offered offcuts can outweigh where the costs
// stay within 32 bits, so that a plan buys as little new stock as it can, then uses as little
// length in all. Notes what is not offered. The offered lengths go to order.offered.
void offer_to_task(const offcut_offer& offer, int marker, imported_task& t, run_task& run,
                   offcut_order& order, std::vector<input_message>& notes,
                   const std::string& store_input);
// Where the offered offcut lengths come from, for the workshop sheets: "offcut, from" and the
// origins of the material's rows that come to that length in the order's steps.
std::map<int, std::string> offcut_origins(const std::vector<offcut_row>& rows,
                                          const std::string& material, const order_units& units,
                                          const std::set<int>& offered);
// The cost side file of a task: "length,cost", a row per stock length (ascending).
std::string costs_text(const std::map<int, long long>& costs);
// "a/order17.in" -> "a/order17.costs.csv".
std::string costs_path(const std::string& task_path);
// The stock length of a plan's new bars (those not offered as offcuts).
long long new_stock_length(const plan_figures& f, const std::set<int>& offcuts);

// The bound on cost of a run's task with offcuts offered: the costs of its cost side file, read
// as ZELORlp reads them, and the least cost of a complete plan at them, proven within the work
// limit of the other bounds (stop asked as they ask it). cost is empty where the file cannot be
// read or no bound is proven.
struct cost_proof {
    stock_costs costs;
    std::optional<long long> cost;
};
cost_proof prove_cost_bound(const std::string& task_path, const task_facts& facts,
                            const std::function<bool()>& stop);
// What a plan costs: the sum over its stock pieces of piece_cost.
long long plan_cost(const plan_figures& f, const stock_costs& costs);
// The plan that ends a run with offcuts early: the first (in the programs' order) valid and
// complete plan whose cost is the proven bound on cost; plans.size() when none is, or when no
// bound is proven.
size_t cost_optimal_plan(const std::vector<program_plan>& plans, const cost_proof& proof);

// What a plan buys, takes from the store, scraps and puts into it.
struct offcut_figures {
    long long new_bars = 0, new_length = 0;
    long long used = 0, used_length = 0;
    long long scrap = 0;  // the leftovers not kept
    long long kept = 0;   // new offcuts
    std::map<int, long long> used_by_length;  // offcut length -> pieces taken
    std::map<int, long long> freed;           // new offcut length -> pieces
};
// The figures of a plan: a leftover less one cut loss (the piece the saw frees) is kept when it is
// at least min_keep, else the leftover is scrap.
offcut_figures offcut_figures_of(const plan_figures& f, const offcut_order& order, int cut_loss);
// "new bars: 31 (186000 mm), offcuts used: 7 (9420 mm), scrap: 312 mm, new offcuts: 4".
std::string offcut_line(const offcut_figures& o, const order_units& u);
nlohmann::ordered_json offcut_json(const offcut_figures& o, const offcut_order& order);

// ---- solve_report.cpp ----

// What a report of a run says besides its plans.
struct solve_run {
    std::string title;         // the order's name: the items file's, or the page's
    std::string folder;        // the run folder, within which the files are named; "": as they are
    bool stopped = false;      // stopped by a person or a signal
    bool ended_early = false;  // the other programs were stopped: a plan was proven optimal
    double seconds = 0.0;      // the run's time on the clock, from the first start to the end
};

// A source as a report of a run names it: the task and result within the run folder, and the
// order's title.
report_source source_in_run(const report_source& s, const solve_run& run);
// Programs that have a plan (valid or not).
size_t plans_made(const std::vector<program_plan>& plans);
// A program's status and totals on one line: "ok, 11 pieces, 129000 in length, leftover 2917",
// "failed: <message>", "not run: it was cancelled before it started", lengths in the order's unit.
std::string program_brief(const program_plan& p, const task_facts& task);
// The line of a run that ended as soon as a plan was proven optimal: "optimal: at the proven
// bound, finished in 0.1 s".
std::string early_end_text(double seconds);
// The report of the best plan, as cutplan report writes it, after lines naming the order, the
// program that made it ("the better of 2 plans" when more than one program made one), a line per
// other program, and a line saying that the run was stopped, or ended early at the proven bound.
// stock: a line of its own after the programs' ("new bars: ...") when not empty. by_cost: the
// plans were priced by a cost file (offcuts offered), so that a plan at the bounds on length is
// not called optimal: only an early end at the bound on cost says so.
std::string solve_text(const std::vector<program_plan>& plans, size_t best, const task_facts& task,
                       const item_labels& labels, const solve_run& run,
                       const std::string& stock = "", bool by_cost = false);
// The same as cutplan report --json's object (the files named within the run folder) with
// "program", "plans" (how many programs made one), "stopped", "ended_early", "elapsed_seconds" and
// "others", one object per other program: its status and totals, or its message.
nlohmann::ordered_json solve_json(const std::vector<program_plan>& plans, size_t best,
                                  const task_facts& task, const item_labels& labels,
                                  const solve_run& run);

// One program's place on the progress line.
struct program_progress {
    std::string program;
    job_state state = job_state::waiting;
    double cpu_seconds = 0.0;
    bool failed = false;
};
// "ZELORuzLS 3.2/10 s, ZELORlp done"; a program waits, runs (its processor time against the
// budget), is done, or failed.
std::string solve_progress_text(const std::vector<program_progress>& programs, double budget);
