// cutplan bound: reads a task (and the unlimited marker of a configuration) and prints the proven
// lower bounds on the pieces and the stock length of any complete plan, as text or JSON. SIGINT
// and SIGTERM end the proof at once with the bounds proven so far.
#include <CLI/CLI.hpp>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>

#include "cutplan/bound/bound.h"
#include "cutplan/report/report.h"
#include "cutplan/runner/runner.h"

namespace {

// Filled in by the option parser while the command line is read; run_bound then reads it only
// through the shared pointer that the callback captures.
struct bound_command_options {
    std::string task_path;
    std::string config_path;
    bool json = false;
    // The starting limit on work; run_bound lets bounds_of grow it with the pieces wanted
    // (work_grows) only when work_given stays false.
    long long work = default_bound_work;
    bool work_given = false;  // --work: the limit, not grown with the pieces
    // INT_MAX leaves the relaxations no round limit, so only the work limit and a stop signal can
    // end them early.
    int rounds = INT_MAX;
};

// Any nonzero status from reading the task is returned as it is, before any signal is caught.
// Otherwise the proof is timed and printed, and the status is 0 even when a signal cut the proof
// short.
int run_bound(const bound_command_options& o) {
    // Filled in by read_command_task from the configuration; -1 stands when no configuration marks
    // unlimited supply.
    int marker = -1;
    task_facts task;
    if (const int trouble = read_command_task(o.task_path, o.config_path, marker, task))
        return trouble;
    // The clock starts after the task is read, so the printed time covers the proof and not the
    // reading.
    const auto start = std::chrono::steady_clock::now();
    bound_options options;
    options.work = o.work;
    options.work_grows = !o.work_given;
    options.rounds = o.rounds;
    // bounds_of polls this, so a counted SIGINT or SIGTERM ends the proof with the bounds proven
    // so far.
    options.stop = [] { return stop_signals() > 0; };
    // Signals are caught only around the proof and released right after it, so a signal during
    // reading or printing does not stop the proof.
    catch_stop_signals();
    const task_bounds b = bounds_of(task, options);
    release_stop_signals();
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    const bound_source src{o.task_path, task.cut_loss, taken.count()};
    const std::string text = o.json ? json_text(bound_json(src, b)) : bound_text(src, b);
    // fwrite writes the bytes as they are, with no format string to interpret any '%' in the task
    // path.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

void add_bound_command(CLI::App& app, command_run& run) {
    auto o = std::make_shared<bound_command_options>();
    CLI::App* sub = app.add_subcommand(
        "bound",
        "Proves lower bounds on the stock pieces and the total stock length that any complete "
        "plan of a task needs, from the linear relaxation of the pattern model (checked in "
        "exact arithmetic) and the simple bounds. On SIGINT (Ctrl-C) or SIGTERM it ends at once "
        "with the bounds proven so far. Exit status: 0, or 2 for wrong usage or a file that "
        "cannot be read.");
    sub->add_option("TASK_FILE", o->task_path, "the task file")->required();
    sub->add_option("--config", o->config_path,
                    "a solver configuration file whose inf_stock_input marks unlimited supply "
                    "(-1 without it)")
        ->type_name("FILE");
    sub->add_flag("--json", o->json, "print the same figures as one JSON object instead of text");
    CLI::Option* work =
        sub->add_option("--work", o->work,
                        "units of work of both relaxations and their proofs together (pricing "
                        "knapsack nodes, Clp iterations), after which they stop early with a "
                        "weaker, still proven bound (default " +
                            std::to_string(default_bound_work) + ", or " +
                            std::to_string(bound_work_per_piece) +
                            " per piece wanted where that is more, at most " +
                            std::to_string(most_bound_work) + ")")
            ->check(CLI::NonNegativeNumber)
            ->type_name("N");
    sub->add_option("--rounds", o->rounds,
                    "also stop each relaxation early after N pricing rounds (default: no limit "
                    "but the work)")
        ->check(CLI::NonNegativeNumber)
        ->type_name("N");
    // The callback runs only when this subcommand was chosen and parsed; it decides work_given and
    // sets the function that main dispatches.
    sub->callback([o, work, &run] {
        // The count tells whether --work was written at all, which the value cannot: "--work"
        // given equal to the default still fixes the limit.
        o->work_given = work->count() > 0;
        run = [o] { return run_bound(*o); };
    });
}
