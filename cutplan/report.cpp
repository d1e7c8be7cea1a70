// cutplan report: reads a task and one block of its result file, checks the plan against the
// task and prints whether it is valid and complete, its totals and its grouped cutting list.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cutplan/cutplan.h"
#include "cutplan/plan.h"
#include "run/run.h"

namespace {

// Filled by the command-line parser in add_report_command and read by run_report; it is held
// through a shared pointer so the closure stored in run still owns it after add_report_command
// returns.
struct report_options {
    std::string task_path;
    std::string result_path;
    std::string config_path;
    // The --block option only accepts positive numbers, so 0 remains only when the option is not
    // given.
    int block = 0;  // 1 = first; 0 = the last
};

// The items of a group, equal lengths written once with their count: "2150 x 2 + 615".
std::string items_text(const std::vector<int>& items) {
    std::string text;
    // Only adjacent equal lengths are merged into one "x n" entry. check_plan sorts each group's
    // items longest first, so equal lengths arrive together. For {2150, 2150, 615}, the run at k =
    // 0 ends at same = 2, which writes "2150 x 2" and then "+ 615".
    for (size_t k = 0; k < items.size();) {
        size_t same = k;
        while (same < items.size() && items[same] == items[k]) ++same;
        if (!text.empty()) text += " + ";
        text += std::to_string(items[k]);
        if (same - k > 1) text += " x " + std::to_string(same - k);
        k = same;
    }
    return text;
}

// Writes the report to standard output. The cut count is task.item_pieces minus f.unplaced: with
// 40 wanted and 3 not cut, it shows "37 of 40".
void print_text(const report_options& o, const task_facts& task, const plan_figures& f,
                size_t block, size_t blocks) {
    std::printf("Plan: block %zu of %zu in %s\n", block, blocks, o.result_path.c_str());
    std::printf("Task: %s (cut loss %d, leftover threshold %d)\n", o.task_path.c_str(),
                task.cut_loss, task.gd_cut);
    std::printf("Valid: %s\n", f.valid ? "yes" : "no");
    for (const std::string& v : f.violations) std::printf("  %s\n", v.c_str());
    std::printf("Complete: %s (%lld of %lld item pieces cut, %lld not cut)\n",
                f.complete ? "yes" : "no", task.item_pieces - f.unplaced, task.item_pieces,
                f.unplaced);
    std::printf("\n%-12s %10s %12s %16s\n", "stock", "used", "available", "total length");
    for (const stock_use& s : f.stock) {
        // An empty available means the length has unlimited supply, because check_plan leaves it
        // unset for those lengths.
        const std::string available =
            s.available ? std::to_string(*s.available) : std::string("unlimited");
        std::printf("%-12d %10lld %12s %16lld\n", s.length, s.used, available.c_str(),
                    s.total_length);
    }
    std::printf("%-12s %10lld %12s %16lld\n", "all", f.pieces, "", f.stock_length);
    std::printf("\nItems cut:      %lld pieces, %lld in length\n", f.item_pieces, f.item_length);
    std::printf("Cut loss:       %lld\n", f.cut_loss_total);
    std::printf("Leftover:       %lld (%.2f %% of the stock used); utilisation %.2f %%\n",
                f.leftover, f.waste_percent, f.utilisation_percent);
    std::printf(
        "Bad leftovers:  %lld pieces, %lld in all (above %d); the others: %lld pieces, "
        "%lld in all\n",
        f.bad_count, f.bad_total, task.gd_cut, f.good_count, f.good_total);
    // check_plan sets a lower bound only when the task offers exactly one stock length and the
    // folded sizes admit one. Otherwise this line is skipped.
    if (f.lower_bound) {
        std::printf("Lower bound:    %lld pieces (continuous %lld); gap %lld pieces\n",
                    *f.lower_bound, f.continuous_bound.value_or(0), f.pieces - *f.lower_bound);
    }
    std::printf("\nCutting list\n%8s %10s %10s  %s\n", "count", "stock", "leftover", "items");
    // The "!" after the leftover marks a group whose leftover is above the task's leftover
    // threshold (gd_cut).
    for (const plan_group& g : f.groups)
        std::printf("%8lld %10d %10lld%s %s\n", g.count, g.stock_length, g.leftover,
                    g.bad ? "!" : " ", items_text(g.items).c_str());
}

int run_report(const report_options& o) {
    // Without a configuration file, -1 is passed to read_task_facts as the marker for unlimited
    // stock.
    int marker = -1;
    if (!o.config_path.empty()) {
        config_values v;
        const read_result r = read_config_file(o.config_path, v);
        if (r.status == read_status::cannot_open)
            return report_trouble(o.config_path, 0, "cannot be read");
        if (r.status == read_status::malformed) return report_trouble(o.config_path, 0, r.problem);
        marker = v.inf_stock_input;
    }
    task_facts task;
    const read_result t = read_task_facts(o.task_path, marker, task);
    if (t.status == read_status::cannot_open)
        return report_trouble(o.task_path, 0, "cannot be read");
    if (t.status == read_status::malformed) {
        // The problem begins with "line N: "; compilers write that as "path:N: ".
        const size_t colon = t.problem.find(": ");
        const int line = std::atoi(t.problem.c_str() + 5);
        return report_trouble(o.task_path, line, t.problem.substr(colon + 2));
    }

    std::string text;
    if (!read_whole_file(o.result_path, text))
        return report_trouble(o.result_path, 0, "cannot be read");
    std::vector<plan_block> blocks;
    file_error err;
    if (!parse_result_text(text, blocks, err))
        return report_trouble(o.result_path, err.line, err.what);
    // Block numbers are 1-based and 0 means the last. With three blocks, 0 gives chosen = 3 and
    // --block 2 gives 2, and blocks[chosen - 1] selects it.
    if (o.block > static_cast<int>(blocks.size()) || o.block < 0)
        return report_trouble(o.result_path, 0,
                              "has " + std::to_string(blocks.size()) + " blocks, no block " +
                                  std::to_string(o.block));
    const size_t chosen = o.block == 0 ? blocks.size() : static_cast<size_t>(o.block);
    const plan_figures f = check_plan(task, blocks[chosen - 1]);
    print_text(o, task, f, chosen, blocks.size());
    // The exit status is 0 only when the plan has no violations and every wanted item is cut.
    return f.valid && f.complete ? 0 : 1;
}

}  // namespace

// Parsing only stores a closure in run when the report subcommand is chosen. The report itself
// runs later, when the caller invokes run.
void add_report_command(CLI::App& app, command_run& run) {
    auto o = std::make_shared<report_options>();
    CLI::App* sub = app.add_subcommand(
        "report",
        "Checks a result block against its task (pieces the stock holds, items wanted, items and "
        "cut loss within each piece), sums it up and prints its grouped cutting list. Exit "
        "status: 0 valid and complete, 1 invalid or incomplete, 2 a file that cannot be read.");
    sub->add_option("TASK_FILE", o->task_path, "the task file the plan was made for")->required();
    sub->add_option("RESULT_FILE", o->result_path, "a result file of one block per run")
        ->required();
    sub->add_option("--config", o->config_path,
                    "a solver configuration file whose inf_stock_input marks unlimited supply "
                    "(-1 without it)");
    // The PositiveNumber check rejects 0 and negative values on the command line.
    sub->add_option("--block", o->block, "the block to check, 1 = first (default: the last)")
        ->check(CLI::PositiveNumber);
    sub->callback([o, &run] { run = [o] { return run_report(*o); }; });
}
