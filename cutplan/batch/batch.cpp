// cutplan batch: runs a solver program on every task of a working folder, as many processes at
// a time as asked, shows progress, and ends with the summary of the runs. A run that fails is a
// row with its message; the batch goes on and its exit status says that something failed. Stopped
// by SIGINT or SIGTERM, it waits for the running programs' plans and sums up what it has.
#include "cutplan/batch/batch.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cutplan/cutplan.h"
#include "instance/instance.h"
#include "run/run.h"

namespace fs = std::filesystem;

namespace {

// Filled by the command line in add_batch_command and read only by run_batch. An empty optima path
// means no table of optima, an empty glob means every task, and no_bound turns off the relaxation
// bound in the final summary.
struct batch_options {
    std::string dir;
    std::string program;
    int jobs = 0;  // 0: one per processor
    std::string optima;
    std::string glob;
    bool print_commands = false;
    bool no_bound = false;
};

// A word as a POSIX shell reads it back unchanged.
std::string shell_quoted(const std::string& word) {
    // An empty word is never plain, so it becomes '' and still stands as an argument instead of
    // vanishing from the command line.
    bool plain = !word.empty();
    for (const char c : word)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::strchr("_-+=.,:/@%", c) != nullptr);
    if (plain) return word;
    std::string q = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The one-line account of a finished task for the progress output. The optimum and bound appear
// only when the row has them, and only an incomplete row adds its message after the figures.
std::string row_brief(const summary_row& r) {
    if (r.status == row_status::failed) return "failed: " + r.message;
    if (r.status == row_status::invalid) return "invalid plan: " + r.message;
    std::string text = (r.status == row_status::ok ? "ok, " : "incomplete, ") +
                       std::to_string(r.pieces) + " pieces";
    if (r.optimum) text += ", optimum " + std::to_string(*r.optimum);
    if (r.bound) text += ", bound " + std::to_string(*r.bound);
    if (r.status == row_status::incomplete) text += ": " + r.message;
    return text;
}

// Checks the folder, program, configuration, optima, task list and rjesenja/ in that order. Any
// trouble returns before a process starts, so a refused batch leaves nothing half run.
int run_batch(const batch_options& o) {
    const std::string dir = fs::absolute(o.dir).lexically_normal().string();
    if (!fs::is_directory(fs::path(dir) / "algoritmi"))
        return report_trouble(o.dir, 0,
                              "holds no algoritmi/ folder (a working folder holds algoritmi/ "
                              "with the tasks and the program's configuration)");

    // A program without a slash is looked up beside cutplan; this only picks the wording of the
    // error.
    const bool named = o.program.find('/') == std::string::npos;
    const std::string program = program_path(o.program);
    const std::string name = fs::path(o.program).filename().string();
    if (name.empty() || access(program.c_str(), X_OK) != 0)
        return report_trouble(
            program, 0,
            std::string(named ? "not found beside cutplan: " : "cannot be run: ") +
                std::strerror(errno));

    const std::string conf = (fs::path(o.dir) / "algoritmi" / (name + ".conf")).string();
    // A refused configuration is left to the program, which names its fault in every row.
    config_values config = current_config();
    // The values read are not used here; only a file that cannot be opened stops the batch.
    if (read_config_file(conf, config).status == read_status::cannot_open)
        return report_trouble(conf, 0,
                              "missing, and " + name +
                                  " reads its parameters from it: nothing was run (an empty file "
                                  "keeps the built-in values)");

    std::map<std::string, long long> optima;
    // A table of optima that cannot be loaded has already printed its message; the batch ends with
    // 2.
    if (!o.optima.empty() && !load_optima(o.optima, optima)) return 2;
    const std::vector<std::string> tasks = list_tasks(o.dir, o.glob);
    if (tasks.empty())
        return report_trouble(
            (fs::path(o.dir) / "algoritmi").string(), 0,
            o.glob.empty() ? "holds no task file (*.in)" : "holds no task matching " + o.glob);
    std::error_code ec;
    // With the error code, an rjesenja/ that already exists is not a failure; only a real error
    // stops the batch.
    fs::create_directory(fs::path(dir) / "rjesenja", ec);
    if (ec) return report_trouble((fs::path(o.dir) / "rjesenja").string(), 0, ec.message());

    // Each printed line changes into the absolute folder, so it works from any directory. Nothing
    // is run and no summary follows.
    if (o.print_commands) {
        for (const std::string& t : tasks)
            std::printf("cd %s && %s %s\n", shell_quoted(dir).c_str(),
                        shell_quoted(program).c_str(), shell_quoted(t).c_str());
        return 0;
    }

    const auto result_path = [&](const std::string& task) {
        return (fs::path(dir) / "rjesenja" / (name + "_" + task + ".out")).string();
    };
    // Gathered before any process starts: each task's budget in seconds, or 0 when the file gives
    // none, for the time estimate. Also the number of blocks already in its result file, so
    // judge_run can tell whether the run added one.
    std::vector<double> budgets;
    std::vector<int> blocks_before;
    for (const std::string& t : tasks) {
        task_file file;
        read_task_file((fs::path(dir) / "algoritmi" / (t + ".in")).string(), file);
        budgets.push_back(file.seconds > 0 ? file.seconds : 0);
        std::string text;
        read_whole_file(result_path(t), text);
        blocks_before.push_back(count_blocks(text));
    }

    // On a terminal the progress line is redrawn in place with \r and the clear-line escape;
    // otherwise every finished task gets its own line.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    std::vector<summary_row> rows(tasks.size());
    size_t finished = 0;
    // Called as process k ends. A row starts as failed, so a failed run only needs its names and
    // message. Otherwise result_row rebuilds the whole row from the newest block of the result
    // file.
    const auto done = [&](size_t k, const pool_result& result) {
        std::string text;
        read_whole_file(result_path(tasks[k]), text);
        const run_outcome outcome =
            judge_run(result.output, result.wait_status, blocks_before[k], count_blocks(text));
        summary_row& r = rows[k];
        if (outcome.failed) {
            r.task = tasks[k];
            r.program = name;
            r.message = outcome.message;
        } else {
            r = result_row(o.dir, tasks[k], name, marker_of(o.dir, name));
            // The row's own words say what the plan lacks; other output of a run is kept.
            if (r.message.empty()) r.message = outcome.message;
        }
        const auto opt = optima.find(r.task);
        if (opt != optima.end()) r.optimum = opt->second;
        ++finished;
        const std::string line = "[" + std::to_string(finished) + "/" +
                                 std::to_string(tasks.size()) + "] " + r.task + ": " + row_brief(r);
        // On a terminal only failures and invalid plans are kept on screen; the other tasks show
        // only in the redrawn progress line.
        if (!terminal) {
            std::fprintf(stderr, "%s\n", line.c_str());
        } else if (r.status == row_status::failed || r.status == row_status::invalid) {
            std::fprintf(stderr, "\r\033[K%s\n", line.c_str());
        }
    };
    bool told_stopping = false;
    const auto tick = [&](const pool_progress& p) {
        // The stopping notice is printed once, and only while processes are still running to write
        // their plans.
        if (p.stopping && p.running > 0 && !told_stopping) {
            told_stopping = true;
            std::fprintf(stderr,
                         "%sstopping: no new task starts; waiting for the %zu running to write "
                         "their plans (a second signal ends them at once, without a plan)\n",
                         terminal ? "\r\033[K" : "", p.running);
        }
        if (terminal) std::fprintf(stderr, "\r\033[K%s", progress_text(p).c_str());
    };
    // Signals are caught only around the pool; stop_signals gives run_pool the number of stop
    // requests so far.
    catch_stop_signals();
    const pool_end end =
        run_pool(dir, program, tasks, budgets, o.jobs > 0 ? o.jobs : processor_count(), done, tick,
                 stop_signals);
    release_stop_signals();
    if (terminal) std::fputs("\r\033[K", stderr);
    // A second signal ends cutplan here, with no summary.
    if (end.killed) die_of_stop_signal();
    // Tasks from end.started onward never began. The started ones all got rows from done, since
    // the pool waited for them.
    for (size_t k = end.started; k < tasks.size(); ++k) {
        rows[k].task = tasks[k];
        rows[k].program = name;
        rows[k].status = row_status::not_run;
        rows[k].message = "the batch was stopped before this task began";
    }
    // A stopped batch sums up at once: the bounds the folder keeps, else the simple ones.
    bound_request request;
    request.relaxation = !o.no_bound;
    // After a stop no new bound is proven; the summary takes the bounds kept in the folder, else
    // the simple ones.
    request.compute = !end.stopped;
    const int status = finish_summary(o.dir, rows, optima, request);
    // A stopped batch whose summary was otherwise clean exits with 1; a status of 1 or 2 from the
    // summary is kept.
    return end.stopped && status == 0 ? 1 : status;
}

}  // namespace

void add_batch_command(CLI::App& app, command_run& run) {
    // The shared pointer keeps the options alive after this function returns. The callback only
    // sets run, so run_batch runs after parsing has finished.
    auto o = std::make_shared<batch_options>();
    CLI::App* sub = app.add_subcommand(
        "batch",
        "Runs a solver program once on every task of a working folder (algoritmi/<task>.in, "
        "with algoritmi/<program>.conf), each as its own process, N at a time, with progress on "
        "standard error; then proves each task's lower bounds (kept in DIR/bounds.csv), prints "
        "the summary table and writes DIR/summary.csv and DIR/summary.svg. On SIGINT (Ctrl-C) or "
        "SIGTERM no new task starts, the running ones write the plans found so far, the others "
        "are \"not run\", and the summary follows with the bounds already kept; a "
        "second signal ends them and cutplan at once. Exit status: 0, 1 when a run failed or "
        "wrote an invalid plan or the batch was stopped, 2 trouble (nothing was run).");
    sub->add_option("DIR", o->dir, "the working folder (algoritmi/, rjesenja/)")
        ->required()
        ->type_name("DIR");
    sub->add_option("--program", o->program,
                    "ZELOR, ZELORuzLS or ZELORlp (found beside cutplan), or a path to a solver "
                    "program")
        ->required()
        ->type_name("PROGRAM");
    sub->add_option("-j,--jobs", o->jobs, "processes at a time (default: one per processor)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    add_optima_and_tasks_options(*sub, o->optima, o->glob, o->no_bound);
    sub->add_flag("--print-commands", o->print_commands,
                  "print the command line of each task instead of running it, one per line, for "
                  "GNU parallel or a cluster's job array");
    sub->callback([o, &run] { run = [o] { return run_batch(*o); }; });
}
