// cutplan summary: the table and chart of a working folder's results as they stand, the last
// block of every result file checked against its task, so that runs made elsewhere (by hand, by
// GNU parallel, on a cluster) are summed up the same way as a batch. Also the folder reading
// that batch shares.
#include <fnmatch.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "cutplan/batch/batch.h"
#include "cutplan/cutplan.h"
#include "cutplan/import/import.h"
#include "cutplan/output/output.h"
#include "run/run.h"

namespace fs = std::filesystem;

namespace {

// The parsed command line of summary, held through a shared_ptr so that the callback's closure
// keeps it alive after add_summary_command returns.
struct summary_options {
    std::string dir;
    std::string program;  // empty: every program with results
    // Path of the optima CSV; empty means no optima are loaded and no row gets an optimum.
    std::string optima;
    // Matched by list_tasks against both the task name and its file name; empty takes every task.
    std::string glob;
    // True sets request.relaxation to false in run_summary, leaving only the simple bounds.
    bool no_bound = false;
};

std::string in_folder(const std::string& dir, const std::string& relative) {
    return (fs::path(dir) / relative).string();
}

// A line of 0 means the error belongs to the whole file: "t.in: what" rather than "t.in:4: what".
std::string at_line(const std::string& path, const file_error& e) {
    return e.line > 0 ? path + ":" + std::to_string(e.line) + ": " + e.what : path + ": " + e.what;
}

// The programs that have a result file for one of the tasks: a file "<program>_<task>.out",
// the longest task name deciding where the program's name ends.
std::vector<std::string> programs_with_results(const std::string& dir,
                                               const std::vector<std::string>& tasks) {
    // A set sorts the programs and merges the many result files of one program into a single
    // entry.
    std::set<std::string> programs;
    // With the error_code overload a missing rjesenja/ folder ends the loop at once, giving no
    // programs instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(in_folder(dir, "rjesenja"), ec)) {
        if (entry.path().extension() != ".out") continue;
        const std::string name = entry.path().stem().string();
        // Longest matching task wins: with tasks "b" and "a_b", the stem "x_a_b" matches "b" (best
        // 1) and then "a_b" (best 3), so the program is "x", not "x_a".
        size_t best = 0;
        for (const std::string& t : tasks) {
            // The size test leaves at least one character of program name before the underscore,
            // so "_b" alone names no program.
            if (t.size() + 1 < name.size() && t.size() > best &&
                name.compare(name.size() - t.size(), t.size(), t) == 0 &&
                name[name.size() - t.size() - 1] == '_')
                best = t.size();
        }
        // best stays 0 when no task ends the stem after an underscore; such a file names no
        // program and is skipped.
        if (best > 0) programs.insert(name.substr(0, name.size() - best - 1));
    }
    return {programs.begin(), programs.end()};
}

// Returns 2 when the optima file fails, report_trouble's value for a folder without tasks, else
// finish_summary's 0 or 1.
int run_summary(const summary_options& o) {
    if (!fs::is_directory(in_folder(o.dir, "algoritmi")))
        return report_trouble(o.dir, 0, "holds no algoritmi/ folder of tasks");
    std::map<std::string, long long> optima;
    // The optima are loaded before any task is read, so a bad optima file stops the run before
    // rows are built.
    if (!o.optima.empty() && !load_optima(o.optima, optima)) return 2;
    const std::vector<std::string> tasks = list_tasks(o.dir, o.glob);
    if (tasks.empty())
        return report_trouble(
            in_folder(o.dir, "algoritmi"), 0,
            o.glob.empty() ? "holds no task file (*.in)" : "holds no task matching " + o.glob);
    // With --program only its file name is kept, so "bin/greedy" reads rjesenja/greedy_<task>.out;
    // that program gets rows even with no result files.
    const std::vector<std::string> programs =
        o.program.empty() ? programs_with_results(o.dir, tasks)
                          : std::vector<std::string>{fs::path(o.program).filename().string()};
    // Each program's marker is read once, from algoritmi/<program>.conf, and passed to every
    // result_row of that program.
    std::map<std::string, int> marker;
    for (const std::string& p : programs) marker[p] = marker_of(o.dir, p);

    // A row per task and program with results; a task without any gets a row per program all
    // the same, saying why (its file refused, or no result file), so that no task goes missing.
    std::vector<summary_row> rows;
    // Rows follow list_tasks' task_order, and within a task the sorted program list or the single
    // --program.
    for (const std::string& task : tasks) {
        std::vector<std::string> with_results;
        for (const std::string& p : programs)
            if (fs::exists(in_folder(o.dir, "rjesenja/" + p + "_" + task + ".out")))
                with_results.push_back(p);
        // When no program has this task's file, every program gets a row anyway, and result_row's
        // message says why.
        for (const std::string& p : with_results.empty() ? programs : with_results)
            rows.push_back(result_row(o.dir, task, p, marker[p]));
        // With no program at all the loop above adds nothing, so this bare row keeps the task in
        // the table.
        if (programs.empty()) {
            summary_row r;
            r.task = task;
            r.message = "no result file in rjesenja/";
            rows.push_back(r);
        }
    }
    // compute keeps its default of true: relaxations not kept in bounds.csv are solved here.
    bound_request request;
    request.relaxation = !o.no_bound;
    return finish_summary(o.dir, rows, optima, request);
}

}  // namespace

std::vector<std::string> list_tasks(const std::string& dir, const std::string& glob) {
    std::vector<std::string> tasks;
    std::error_code ec;
    // A missing algoritmi/ folder sets ec and yields no tasks rather than throwing.
    for (const auto& entry : fs::directory_iterator(in_folder(dir, "algoritmi"), ec)) {
        const std::string file = entry.path().filename().string();
        // The size test keeps the task name that follows non-empty.
        if (entry.path().extension() != ".in" || file.size() <= 3 || !entry.is_regular_file(ec))
            continue;
        const std::string task = file.substr(0, file.size() - 3);
        // Trying both forms lets "t*" and "*.in" select the same tasks; fnmatch returns 0 on a
        // match.
        if (glob.empty() || fnmatch(glob.c_str(), task.c_str(), 0) == 0 ||
            fnmatch(glob.c_str(), file.c_str(), 0) == 0)
            tasks.push_back(task);
    }
    std::sort(tasks.begin(), tasks.end(), task_order);
    return tasks;
}

// The checks run in order (task file, result file, blocks, unit side file); the first failure
// returns a row holding only task, program and message.
summary_row result_row(const std::string& dir, const std::string& task, const std::string& program,
                       int inf_marker) {
    summary_row r;
    r.task = task;
    r.program = program;
    const std::string task_file = "algoritmi/" + task + ".in";
    task_facts facts;
    // The task is read with the program's own marker, so one task file can read differently for
    // two programs.
    const read_result t = read_task_facts(in_folder(dir, task_file), inf_marker, facts);
    if (t.status != read_status::ok) {
        r.message = at_line(task_file, task_error(t));
        return r;
    }
    const std::string out = "rjesenja/" + program + "_" + task + ".out";
    std::string text;
    if (!read_whole_file(in_folder(dir, out), text)) {
        r.message = "no result file " + out;
        return r;
    }
    std::vector<plan_block> blocks;
    file_error err;
    size_t last = 0;
    // A damaged last block fails its row with the reason; an earlier damaged block is no matter.
    if (!parse_result_text(text, blocks, err) || !pick_block(blocks, 0, last, err)) {
        r.message = at_line(out, err);
        return r;
    }
    // The unit side file an order left beside its task says what the task's steps are.
    if (!read_units_beside(in_folder(dir, task_file), facts.units, err)) {
        // The message names the units file beside the relative task path, matching the other
        // messages in the row.
        r.message = at_line(units_path(task_file), err);
        return r;
    }
    // Only the chosen block, blocks[last], is checked against the task's facts.
    return row_of_plan(task, program, facts, blocks[last]);
}

int marker_of(const std::string& dir, const std::string& program) {
    // Starting from current_config means fields the .conf leaves out keep their current values.
    config_values v = current_config();
    const read_result r = read_config_file(in_folder(dir, "algoritmi/" + program + ".conf"), v);
    // -1 when the .conf is missing or refused; a read config supplies its inf_stock_input.
    return r.status == read_status::ok ? v.inf_stock_input : -1;
}

// Reports its own trouble with path and line, so a caller only maps false to an exit status.
bool load_optima(const std::string& path, std::map<std::string, long long>& optima) {
    std::string text;
    if (!read_whole_file(path, text)) {
        report_trouble(path, 0, "cannot be read");
        return false;
    }
    file_error err;
    if (!read_optima(text, optima, err)) {
        report_trouble(path, err.line, err.what);
        return false;
    }
    return true;
}

// Bounds are put into rows first, then optima, then the table, CSV and SVG; rows is modified in
// place by both steps.
int finish_summary(const std::string& dir, std::vector<summary_row>& rows,
                   const std::map<std::string, long long>& optima, const bound_request& request) {
    // Ctrl-C or SIGTERM while the bounds are proven ends the proving, not the summary.
    bound_request r = request;
    // Signals are caught only around put_task_bounds and released before any output is written.
    catch_stop_signals();
    r.stop = [] { return stop_signals() > 0; };
    const rows_bounds_outcome bounds = put_task_bounds(dir, rows, r);
    release_stop_signals();
    for (const std::string& n : bounds.notes) std::fprintf(stderr, "%s\n", n.c_str());
    // Printed only when some bounds were proven in this run; bounds already kept in bounds.csv add
    // nothing here.
    if (bounds.proven > 0)
        std::fprintf(stderr, "proved the lower bounds of %zu %s in %.1f s, kept in %s\n",
                     bounds.proven, bounds.proven == 1 ? "task" : "tasks", bounds.seconds,
                     in_folder(dir, "bounds.csv").c_str());
    if (bounds.stopped)
        std::fputs("stopped proving lower bounds: the tasks left have weaker ones, not kept\n",
                   stderr);
    std::set<std::string> tasks, programs;
    bool trouble = false;
    // One pass sets each row's optimum, gathers the distinct tasks and programs for the title, and
    // notes any failed or invalid row for exit status 1.
    for (summary_row& r : rows) {
        const auto o = optima.find(r.task);
        if (o != optima.end()) r.optimum = o->second;
        tasks.insert(r.task);
        if (!r.program.empty()) programs.insert(r.program);
        trouble = trouble || r.status == row_status::failed || r.status == row_status::invalid;
    }
    // Flushed before the files are written so the table stands on standard output even if a write
    // below fails.
    std::fputs(summary_table(rows).c_str(), stdout);
    std::fflush(stdout);

    fs::path whole = fs::absolute(dir).lexically_normal();
    if (whole.filename().empty()) whole = whole.parent_path();  // "work/" and "." end in "/"
    const std::string folder = whole.filename().string();
    // For example "work: 3 tasks, a and b".
    std::string title =
        folder + ": " + std::to_string(tasks.size()) + (tasks.size() == 1 ? " task" : " tasks");
    if (!programs.empty()) {
        title += ", ";
        // Every program after the first is preceded by " and ": {a, b, c} gives "a and b and c".
        for (const std::string& p : programs) title += (p == *programs.begin() ? "" : " and ") + p;
    }
    std::string reason;
    const std::string csv = in_folder(dir, "summary.csv"), svg = in_folder(dir, "summary.svg");
    // The CSV is written first; if it fails, the SVG is not attempted.
    if (!write_file_atomically(csv, summary_csv(rows), reason))
        return report_trouble(csv, 0, "cannot be written: " + reason);
    if (!write_file_atomically(svg, summary_chart(rows, title), reason))
        return report_trouble(svg, 0, "cannot be written: " + reason);
    std::fprintf(stderr, "wrote %s and %s\n", csv.c_str(), svg.c_str());
    // 1 only for a failed or invalid row; write failures returned above.
    return trouble ? 1 : 0;
}

// Binds the three options into the caller's variables; they are set only when the command line is
// parsed.
void add_optima_and_tasks_options(CLI::App& sub, std::string& optima, std::string& glob,
                                  bool& no_bound) {
    sub.add_option("--optima", optima,
                   "a CSV of known optima: a header naming a \"task\" or \"file\" column and an "
                   "\"optimum\" column")
        ->type_name("FILE");
    sub.add_option("--tasks", glob, "only the tasks whose name matches this pattern")
        ->type_name("GLOB");
    sub.add_flag("--no-bound", no_bound,
                 "the simple lower bounds only, without the relaxation of the tasks whose bounds "
                 "DIR/bounds.csv does not keep yet");
}

// The callback only stores a closure in run; run_summary is called later by whoever invokes run,
// with o kept alive by the captured shared_ptr.
void add_summary_command(CLI::App& app, command_run& run) {
    auto o = std::make_shared<summary_options>();
    CLI::App* sub = app.add_subcommand(
        "summary",
        "The table and chart of the results already in a working folder (the last block of "
        "each rjesenja/<program>_<task>.out, checked against algoritmi/<task>.in), with each "
        "task's proven lower bounds (kept in DIR/bounds.csv, so that each is proven once): the "
        "table on standard output, DIR/summary.csv and DIR/summary.svg. Exit status: 0, 1 when a "
        "task has no usable result or an invalid plan, 2 trouble.");
    sub->add_option("DIR", o->dir, "the working folder (algoritmi/, rjesenja/)")
        ->required()
        ->type_name("DIR");
    sub->add_option("--program", o->program,
                    "the program whose results to read (default: every program with results)")
        ->type_name("PROGRAM");
    add_optima_and_tasks_options(*sub, o->optima, o->glob, o->no_bound);
    sub->callback([o, &run] { run = [o] { return run_summary(*o); }; });
}
