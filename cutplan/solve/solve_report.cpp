// The report of a solve: the best plan's report as cutplan report writes it (text or JSON), with
// the program that made it, every other program's status and totals, and whether the run was
// stopped; and the progress line while the programs run. The figures are check_plan's; nothing
// here computes them again.
#include <cstdio>

#include "cutplan/solve/solve.h"

using nlohmann::ordered_json;

namespace {

std::string violations_text(const plan_figures& f) {
    if (f.violations.empty()) return "";
    std::string text = f.violations.front();
    if (f.violations.size() > 1)
        text += " (and " + std::to_string(f.violations.size() - 1) + " more)";
    return text;
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

}  // namespace

std::string program_brief(const program_plan& p) {
    const plan_figures& f = p.figures;
    switch (p.status) {
        case plan_status::failed:
            return "failed: " + p.message;
        case plan_status::not_run:
            return "not run: the run was stopped before it began";
        case plan_status::invalid:
            return "invalid: " + violations_text(f);
        case plan_status::ok:
        case plan_status::incomplete:
            break;
    }
    std::string text = std::string(plan_status_name(p.status)) + ", " + std::to_string(f.pieces) +
                       (f.pieces == 1 ? " piece, " : " pieces, ") + std::to_string(f.stock_length) +
                       " in length, leftover " + std::to_string(f.leftover);
    if (p.status == plan_status::incomplete)
        text += ", " + std::to_string(f.unplaced) + " item pieces not cut";
    return text;
}

std::string solve_text(const std::vector<program_plan>& plans, size_t best, const task_facts& task,
                       const item_labels& labels, bool stopped) {
    const program_plan& b = plans[best];
    std::string out = "Program:       " + b.program + "\n";
    for (size_t k = 0; k < plans.size(); ++k)
        if (k != best)
            out += "Other:         " + plans[k].program + ": " + program_brief(plans[k]) + "\n";
    if (stopped) out += "Stopped:       yes, by a signal: these are the plans found until then\n";
    return out + report_text(b.source, task, b.figures, labels);
}

ordered_json solve_json(const std::vector<program_plan>& plans, size_t best, const task_facts& task,
                        const item_labels& labels, bool stopped) {
    const program_plan& b = plans[best];
    ordered_json j;
    j["program"] = b.program;
    j["stopped"] = stopped;
    const ordered_json report = report_json(b.source, task, b.figures, labels);
    for (const auto& [key, value] : report.items()) j[key] = value;
    ordered_json others = ordered_json::array();
    for (size_t k = 0; k < plans.size(); ++k) {
        if (k == best) continue;
        const program_plan& p = plans[k];
        ordered_json o;
        o["program"] = p.program;
        o["status"] = plan_status_name(p.status);
        if (p.status != plan_status::failed && p.status != plan_status::not_run) {
            const plan_figures& f = p.figures;
            o["result"] = p.source.result_path;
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
        o["message"] = p.status == plan_status::not_run ? program_brief(p) : p.message;
        others.push_back(std::move(o));
    }
    j["others"] = std::move(others);
    return j;
}

std::string solve_progress_text(const std::vector<program_progress>& programs, double budget) {
    char budget_text[32];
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
                text += seconds_text(p.cpu_seconds) + "/" + budget_text + " s";
                break;
            case job_state::ended:
                text += p.failed ? "failed" : "done";
                break;
        }
    }
    return text;
}
