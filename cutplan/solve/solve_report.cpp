// The report of a solve: the best plan's report as cutplan report writes it (text or JSON), with
// the order's name, the program that made it, every other program's status and totals, and
// whether the run was stopped or ended early at the proven bound; and the progress line while
// the programs run. The figures are check_plan's; nothing
// here computes them again.
#include <cstdio>
#include <filesystem>

#include "cutplan/solve/solve.h"

using nlohmann::ordered_json;

namespace {

// The first violation stands for all of them, with a count of the rest: three violations give
// "<first> (and 2 more)". An empty list gives "", though program_brief only asks for it on an
// invalid plan.
std::string violations_text(const plan_figures& f) {
    if (f.violations.empty()) return "";
    std::string text = f.violations.front();
    if (f.violations.size() > 1)
        text += " (and " + std::to_string(f.violations.size() - 1) + " more)";
    return text;
}

// One decimal, as the report lines and the progress line show times: 0.14 gives "0.1".
std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

}  // namespace

// The report names files as the person sees them inside the run folder. A path that lies outside
// it (its relative form starts with "..") or cannot be made relative keeps its form as given. An
// empty path stays empty. With folder "runs/order-1", "runs/order-1/rjesenja/x.out" becomes
// "rjesenja/x.out".
report_source source_in_run(const report_source& s, const solve_run& run) {
    report_source shown = s;
    shown.title = run.title;
    if (!run.folder.empty()) {
        const std::filesystem::path folder(run.folder);
        const auto within = [&](const std::string& path) {
            if (path.empty()) return path;
            const std::filesystem::path r = std::filesystem::path(path).lexically_relative(folder);
            return r.empty() || *r.begin() == ".." ? path : r.string();
        };
        shown.task_path = within(s.task_path);
        shown.result_path = within(s.result_path);
    }
    return shown;
}

// Counts the statuses whose figures hold a plan, valid or not. Each comparison adds 1 or 0.
size_t plans_made(const std::vector<program_plan>& plans) {
    size_t n = 0;
    for (const program_plan& p : plans)
        n += p.status == plan_status::ok || p.status == plan_status::incomplete ||
             p.status == plan_status::invalid;
    return n;
}

// Statuses without figures return their wording at once. Only ok and incomplete reach the totals
// line below, since invalid is told by its violations instead.
std::string program_brief(const program_plan& p, const task_facts& task) {
    const plan_figures& f = p.figures;
    switch (p.status) {
        case plan_status::failed:
            return "failed: " + p.message;
        case plan_status::not_run:
            return p.stopped_early ? "not run: another plan was proven optimal first"
                                   : "not run: it was cancelled before it started";
        case plan_status::stopped:
            return "stopped before its search began: another plan was proven optimal";
        case plan_status::invalid:
            return "invalid: " + violations_text(f);
        case plan_status::ok:
        case plan_status::incomplete:
            break;
    }
    // For example "ok, 11 pieces, 129000 in length, leftover 2917". One piece takes the singular.
    std::string text = std::string(plan_status_name(p.status)) + ", " + std::to_string(f.pieces) +
                       (f.pieces == 1 ? " piece, " : " pieces, ") +
                       length_words(f.stock_length, task.units) + " in length, leftover " +
                       length_words(f.leftover, task.units);
    if (p.status == plan_status::incomplete)
        text += ", " + std::to_string(f.unplaced) + " item pieces not cut";
    // A plan made before the early stop still counts, so its stop is only noted after the totals.
    if (p.stopped_early) text += "; stopped: another plan was proven optimal";
    return text;
}

std::string early_end_text(double seconds) {
    return "optimal: at the proven bound, finished in " + seconds_text(seconds) + " s";
}

std::string solve_text(const std::vector<program_plan>& plans, size_t best, const task_facts& task,
                       const item_labels& labels, const solve_run& run, const std::string& stock,
                       bool by_cost) {
    // best must index plans. The plans.size() that best_plan gives when no program has a plan is
    // not taken here.
    const program_plan& b = plans[best];
    std::string out;
    if (!run.title.empty()) out += "Order:         " + run.title + "\n";
    const size_t made = plans_made(plans);
    // The best plan itself is among those counted, so "the better of" appears only when some other
    // program also made a plan.
    out += "Program:       " + b.program +
           (made > 1 ? ", the better of " + std::to_string(made) + " plans" : "") + "\n";
    for (size_t k = 0; k < plans.size(); ++k)
        if (k != best)
            out +=
                "Other:         " + plans[k].program + ": " + program_brief(plans[k], task) + "\n";
    if (!stock.empty()) out += "Stock:         " + stock + "\n";
    if (run.stopped)
        out += "Stopped:       yes, by a signal: these are the plans found until then\n";
    // early_end_text's wording is reused, with its "optimal: " prefix cut off because the label
    // already says it.
    const std::string optimal = "optimal: ";
    if (run.ended_early) {
        out += "Optimal:       " + early_end_text(run.seconds).substr(optimal.size()) + "\n";
    } else if (!by_cost && at_proven_bounds(b.figures)) {
        out += "Optimal:       at the proven bound\n";
    }
    report_source src = source_in_run(b.source, run);
    // The order's title already heads this text, so report_text must not print it again.
    src.title.clear();  // named above
    return out + report_text(src, task, b.figures, labels);
}

ordered_json solve_json(const std::vector<program_plan>& plans, size_t best, const task_facts& task,
                        const item_labels& labels, const solve_run& run) {
    const program_plan& b = plans[best];
    ordered_json j;
    j["program"] = b.program;
    j["plans"] = plans_made(plans);
    j["stopped"] = run.stopped;
    j["ended_early"] = run.ended_early;  // the others stopped: this plan was proven optimal
    j["elapsed_seconds"] = run.seconds;
    const ordered_json report = report_json(source_in_run(b.source, run), task, b.figures, labels);
    // The report's keys follow the run's. A report key with the same name as one above would
    // replace that value in its first place.
    for (const auto& [key, value] : report.items()) j[key] = value;
    ordered_json others = ordered_json::array();
    for (size_t k = 0; k < plans.size(); ++k) {
        if (k == best) continue;
        const program_plan& p = plans[k];
        ordered_json o;
        o["program"] = p.program;
        o["status"] = plan_status_name(p.status);
        // Only these statuses carry figures and a result block. The others have only a status and
        // a message.
        if (p.status != plan_status::failed && p.status != plan_status::not_run &&
            p.status != plan_status::stopped) {
            const plan_figures& f = p.figures;
            o["result"] = source_in_run(p.source, run).result_path;
            o["valid"] = f.valid;
            o["complete"] = f.complete;
            o["unplaced"] = f.unplaced;
            o["pieces"] = f.pieces;
            o["stock_length"] = f.stock_length;
            o["leftover"] = f.leftover;
            o["waste_percent"] = f.waste_percent;
            o["bad_leftovers"] = {{"count", f.bad_count}, {"total", f.bad_total}};
            o["violations"] = f.violations;
        }
        o["stopped_early"] = p.stopped_early;
        // Not run and stopped take program_brief's explanation of why the program made no plan.
        // Every other status keeps the program's own message, which may be empty.
        o["message"] = p.status == plan_status::not_run || p.status == plan_status::stopped
                           ? program_brief(p, task)
                           : p.message;
        others.push_back(std::move(o));
    }
    j["others"] = std::move(others);
    return j;
}

std::string solve_progress_text(const std::vector<program_progress>& programs, double budget) {
    char budget_text[32];
    // %g drops a zero fraction: a budget of 10 shows as "10", and 2.5 as "2.5".
    std::snprintf(budget_text, sizeof budget_text, "%g", budget);
    std::string text;
    for (const program_progress& p : programs) {
        if (!text.empty()) text += ", ";
        text += p.program + " ";
        switch (p.state) {
            case job_state::waiting:
                text += "waiting";
                break;
            case job_state::running:
                // The processor time used so far against the budget, for example "3.2/10 s".
                text += seconds_text(p.cpu_seconds) + "/" + budget_text + " s";
                break;
            case job_state::ended:
                // An ended job shows only whether it failed. Its totals come from program_brief
                // once the run is over.
                text += p.failed ? "failed" : "done";
                break;
        }
    }
    return text;
}
