// The entry point of ZELORlp: reads its configuration and the task as the other two programs do,
// and the task's cost file where there is one, plans the task without search and appends the
// plan. Every message goes to standard error; the exit status is always 0. Deterministic: no
// random stream is drawn from.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "instance/instance.h"
#include "planning/planning.h"
#include "run/run.h"

namespace {

// Names the configuration and result files, as al_name does for the other two.
const char* const lp_name = "ZELORlp";

// A configuration valid for ZELORuzLS is valid for ZELORlp: it is read with that program's keys
// and built-in values, from the core this program links.
static_assert(with_local_search, "ZELORlp reads its configuration as ZELORuzLS does");

// Memory per item or stock piece of a task: the expansion's 4 bytes, then per item its place in
// the plan, its share of a piece and of the search for room, with the lists' growth. Generous.
constexpr long long lp_bytes_per_piece = 64;

// The most item and stock pieces ZELORlp takes, so that a mistyped count is refused before it
// is expanded.
long long lp_pieces_that_fit() {
    const long long memory =
        static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
    const long long fit = memory / lp_bytes_per_piece;
    return fit < lp_max_item_pieces ? fit : lp_max_item_pieces;
}

// Prints the message of a cost file that is refused; true when there is one.
bool report_cost_failure(const std::string& path, const cost_file_result& r) {
    if (r.status == cost_file_status::cannot_open) {
        std::fprintf(stderr, "\nCould not open %s. Exiting ...\n", path.c_str());
    } else if (r.status == cost_file_status::malformed) {
        // As a compiler names a line: the path, the line and what is wrong with it.
        std::fprintf(stderr, "\n%s:%lld: %s. Exiting ...\n", path.c_str(), r.line, r.what.c_str());
    } else {
        return false;
    }
    return true;
}

// The plan to write: the simple rule's plan of the whole task, which the plan built from the
// relaxation must beat (better_plan) to replace. At budget 0 it is written as it stands.
lp_plan plan_task(const lp_task& task, long long start_tick) {
    lp_plan plan = simple_rule(task);
    if (!relaxation_allowed(task.seconds) || !relaxation_applies(task)) return plan;
    plan_limits limits;
    const long long budget = static_cast<long long>(task.seconds) * CLOCKS_PER_SEC;
    limits.stop = [&] {
        return interrupt_requested() || budget_spent(start_tick, std::clock(), budget);
    };
    return relaxation_plan(task, limits, plan);
}

void run(long long start_tick) {
    // The configuration comes first so that its inf_stock_input governs the task file. Only
    // the marker has an effect on the plan; the search's keys are read and checked, no more.
    config_values values = current_config();
    const std::string folder = algoritmi_folder;
    const read_result config = read_config_file(folder + lp_name + ".conf", values);
    // A refused configuration ends the run after the reads; until then the task is read with
    // the built-in marker.
    if (config.status != read_status::ok) values = current_config();
    lp_task task;
    const read_result read = read_lp_task(folder + task_name + ".in", values.inf_stock_input,
                                          lp_pieces_that_fit(), task);
    if (report_read_failures(read, config, lp_name)) return;
    // The costs come last: they must name stock lengths of the task.
    const std::string costs_path = cost_file_path(folder, task_name);
    const cost_file_result costs = read_cost_file(costs_path, task.stock_lengths, task.costs);
    if (report_cost_failure(costs_path, costs)) return;

    // From here on SIGINT and SIGTERM end the planning where it stands, as the budget would.
    catch_interrupts();
    const lp_plan plan = plan_task(task, start_tick);
    const bool stopped = interrupt_requested();
    hold_interrupts();

    if (plan.unplaced > 0)
        std::fprintf(stderr,
                     "\n%lld of the %lld item pieces of %s could not be cut: the stock ran out.\n",
                     plan.unplaced, task.item_pieces, task_name);
    const std::string result = std::string(rjesenja_folder) + lp_name + "_" + task_name + ".out";
    if (!write_lp_plan(result, plan)) {
        std::fprintf(stderr, "\nCould not write result to %s. Exiting ...\n", result.c_str());
    } else if (stopped) {
        report_interrupted(result);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The budget covers reading too, so the clock is read first.
    const long long start_tick = std::clock();
    if (argc != 2) {
        std::fputs("\nInvalid arguments, expected only the output file name. Exiting ...\n",
                   stderr);
        return 0;
    }
    task_name = argv[1];
    try {
        run(start_tick);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "\nNot enough memory for task %s. Exiting ...\n", task_name);
    }
    return 0;
}
