// cutplan report: reads a task and one block of its result file, checks the plan against the
// task and prints whether it is valid and complete, its totals, its gap to the task's proven lower
// bounds and its grouped cutting list, or a summary row per block; writes the cutting list as CSV
// and the cutting diagram as SVG on request.
#include "cutplan/report/report.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cutplan/bound/bound.h"
#include "cutplan/cutplan.h"
#include "cutplan/import/import.h"
#include "cutplan/output/output.h"
#include "cutplan/plan/plan.h"
#include "run/run.h"

namespace {

struct report_options {
    std::string task_path;
    std::string result_path;
    std::string config_path;
    int block = 0;  // 1 = first; 0 = the last
    bool all = false;
    bool json = false;
    std::string csv_path;
    std::string svg_path;
    std::string sheets_path;  // the workshop sheets as text
    std::string cuts_path;    // the cuts as CSV for a saw
    bool no_bound = false;    // the simple bounds only
};

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int run_report(const report_options& o) {
    int marker = -1;
    task_facts task;
    if (const int trouble = read_command_task(o.task_path, o.config_path, marker, task))
        return trouble;

    std::string text;
    if (!read_whole_file(o.result_path, text))
        return report_trouble(o.result_path, 0, "cannot be read");
    std::vector<plan_block> blocks;
    file_error err;
    if (!parse_result_text(text, blocks, err))
        return report_trouble(o.result_path, err.line, err.what);
    text.clear();
    text.shrink_to_fit();

    // The label side file an import left beside the task names its items; without it, lengths.
    // Every file is read before the bound, which can take a while for a large task.
    item_labels labels;
    const std::string side = labels_path(o.task_path);
    if (read_whole_file(side, text) && !read_labels(text, labels, err))
        return report_trouble(side, err.line, err.what);
    // So does the unit side file, which says what the task's whole steps are.
    if (!read_units_beside(o.task_path, task.units, err))
        return report_trouble(units_path(o.task_path), err.line, err.what);
    // The block asked for, unless the whole file is listed: one that is missing or damaged ends
    // the report before the bound is proven.
    size_t index = 0;
    if (!o.all && !pick_block(blocks, static_cast<size_t>(o.block), index, err)) {
        if (err.line > 0 && good_blocks(blocks) > 0)
            err.what += " (--all lists the blocks, --block N checks one)";
        return report_trouble(o.result_path, err.line, err.what);
    }
    bound_request request;
    request.relaxation = !o.no_bound && !(o.all && !o.json);  // --all's table shows no bound
    const task_bounds bounds = bounds_for_report(
        o.task_path, task, marker, request,
        "proving the lower bounds of " + o.task_path + " (--no-bound skips the relaxation)");

    report_source src{o.task_path, o.result_path, 0, blocks.size(), 0, ""};
    if (o.all) {
        // A damaged block has no figures: its row says where it is damaged.
        std::vector<plan_figures> figures(blocks.size());
        bool sound = true;
        for (size_t k = 0; k < blocks.size(); ++k) {
            if (blocks[k].damaged()) continue;
            figures[k] = check_plan(task, blocks[k], labels);
            set_bounds(figures[k], bounds);
            sound = sound && figures[k].valid && figures[k].complete;
        }
        print(o.json ? json_text(summary_json(src, blocks, figures))
                     : summary_text(src, task, blocks, figures));
        return good_blocks(blocks) < blocks.size() ? 2 : sound ? 0 : 1;
    }

    src.block = index + 1;
    const plan_block& block = blocks[index];
    src.line = block.line;
    plan_figures f = check_plan(task, block, labels);
    add_stock_to_add(task, f);
    set_bounds(f, bounds);

    // The files first: when one cannot be written, nothing is reported as if all went well.
    std::string reason;
    if (!o.csv_path.empty() &&
        !write_file_atomically(o.csv_path, report_csv(task, f, labels), reason))
        return report_trouble(o.csv_path, 0, "cannot be written: " + reason);
    if (!o.svg_path.empty() &&
        !write_file_atomically(o.svg_path, report_svg(src, task, f, labels), reason))
        return report_trouble(o.svg_path, 0, "cannot be written: " + reason);
    if (!o.sheets_path.empty() &&
        !write_file_atomically(o.sheets_path, sheets_text(src, task, f, labels), reason))
        return report_trouble(o.sheets_path, 0, "cannot be written: " + reason);
    if (!o.cuts_path.empty() &&
        !write_file_atomically(o.cuts_path, cuts_csv(task, f, labels), reason))
        return report_trouble(o.cuts_path, 0, "cannot be written: " + reason);
    print(o.json ? json_text(report_json(src, task, f, labels))
                 : report_text(src, task, f, labels));
    return f.valid && f.complete ? 0 : 1;
}

}  // namespace

int read_command_task(const std::string& task_path, const std::string& config_path, int& marker,
                      task_facts& task) {
    marker = -1;
    if (!config_path.empty()) {
        // Keys the file leaves out keep the solver's built-in values, which cutplan never changes;
        // only the unlimited marker is used.
        config_values v = current_config();
        const read_result r = read_config_file(config_path, v);
        if (r.status != read_status::ok) {
            const file_error e = task_error(r);
            return report_trouble(config_path, e.line, e.what);
        }
        marker = v.inf_stock_input;
    }
    const read_result t = read_task_facts(task_path, marker, task);
    if (t.status != read_status::ok) {
        const file_error e = task_error(t);
        return report_trouble(task_path, e.line, e.what);
    }
    return 0;
}

void add_report_command(CLI::App& app, command_run& run) {
    auto o = std::make_shared<report_options>();
    CLI::App* sub = app.add_subcommand(
        "report",
        "Checks a block of a result file against its task (stock lengths the task offers and "
        "their available pieces, items it wants, items and cut loss within each piece), sums "
        "it up and prints its grouped cutting list. Exit status: 0 valid and complete, 1 "
        "invalid or incomplete (the report is still printed), 2 wrong usage, a file that "
        "cannot be read, parsed or written, or a damaged block (a line that is not a piece "
        "line: the other blocks still read).");
    sub->add_option("TASK_FILE", o->task_path, "the task file the plan was made for")->required();
    sub->add_option("RESULT_FILE", o->result_path, "a result file of one block per run")
        ->required();
    sub->add_option("--config", o->config_path,
                    "a solver configuration file whose inf_stock_input marks unlimited supply "
                    "(-1 without it)")
        ->type_name("FILE");
    CLI::Option* block =
        sub->add_option("--block", o->block, "the block to check, 1 = first (default: the last)")
            ->check(CLI::PositiveNumber)
            ->type_name("N");
    CLI::Option* all = sub->add_flag(
        "--all", o->all,
        "one summary row per block instead, the best marked (fewest pieces, then least "
        "leftover, among the valid and complete blocks), a damaged block named with its line; "
        "exit status 0 only when every block is valid and complete, 2 when one is damaged");
    sub->add_flag("--json", o->json, "print the same figures as one JSON object instead of text");
    CLI::Option* csv =
        sub->add_option("--csv", o->csv_path, "write the grouped cutting list to this CSV file")
            ->type_name("FILE");
    CLI::Option* svg =
        sub->add_option("--svg", o->svg_path,
                        "write the cutting diagram to this SVG file (any browser shows it)")
            ->type_name("FILE");
    CLI::Option* sheets =
        sub->add_option("--sheets", o->sheets_path,
                        "write the workshop sheets (a block per bar pattern: the cuts along the "
                        "bar, a box to tick per bar) to this text file")
            ->type_name("FILE");
    CLI::Option* cuts = sub->add_option("--cuts-csv", o->cuts_path,
                                        "write the cuts to this CSV file for a saw: a row per cut "
                                        "(bar, stock_length, cut, position, piece_length, label)")
                            ->type_name("FILE");
    sub->add_flag("--no-bound", o->no_bound,
                  "the simple lower bounds only, without the relaxation (which can take a minute "
                  "for a task of many item lengths)");
    all->excludes(block)->excludes(csv)->excludes(svg)->excludes(sheets)->excludes(cuts);
    sub->callback([o, &run] { run = [o] { return run_report(*o); }; });
}
