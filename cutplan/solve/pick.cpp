// The plans of a run side by side: each program's block read back from its result file and
// checked against the task, the best of them picked (a sound plan before a short one), and the
// plan that lets a run end early, being at both proven bounds.
#include <tuple>

#include "cutplan/solve/solve.h"

const char* plan_status_name(plan_status s) {
    switch (s) {
        case plan_status::ok:
            return "ok";
        case plan_status::incomplete:
            return "incomplete";
        case plan_status::invalid:
            return "invalid";
        case plan_status::failed:
            return "failed";
        case plan_status::not_run:
            return "not run";
        case plan_status::stopped:
            return "stopped";
    }
    return "failed";
}

program_plan plan_of_job(const std::string& program, const run_job& job, const job_status& s,
                         const std::string& task_path, const task_facts& task,
                         const item_labels& labels) {
    program_plan p;
    p.program = program;
    if (s.state != job_state::ended) return p;
    p.message = s.outcome.message;
    p.status = plan_status::failed;
    if (s.outcome.failed) return p;
    p.source.task_path = task_path;
    p.source.result_path = result_path(job);
    std::string text;
    std::vector<plan_block> blocks;
    file_error err;
    if (!read_whole_file(p.source.result_path, text)) {
        p.message = p.source.result_path + ": cannot be read";
        return p;
    }
    // The run appended a block (judge_run saw to it), so the last block is its own; an earlier
    // run's damaged block is no matter.
    size_t last = 0;
    if (!parse_result_text(text, blocks, err) || !pick_block(blocks, 0, last, err)) {
        p.message = p.source.result_path + (err.line > 0 ? ":" + std::to_string(err.line) : "") +
                    ": " + err.what;
        return p;
    }
    p.source.blocks = blocks.size();
    p.source.block = last + 1;
    p.source.line = blocks[last].line;
    p.figures = check_plan(task, blocks[last], labels);
    add_stock_to_add(task, p.figures);
    p.status = !p.figures.valid      ? plan_status::invalid
               : !p.figures.complete ? plan_status::incomplete
                                     : plan_status::ok;
    return p;
}

size_t best_plan(const std::vector<program_plan>& plans, const std::set<int>& offcuts) {
    // Lower is better: valid and complete, valid, invalid.
    const auto rank = [](const program_plan& p) {
        return p.status == plan_status::ok ? 0 : p.status == plan_status::incomplete ? 1 : 2;
    };
    size_t best = plans.size();
    for (size_t k = 0; k < plans.size(); ++k) {
        const program_plan& p = plans[k];
        if (p.status == plan_status::failed || p.status == plan_status::not_run ||
            p.status == plan_status::stopped)
            continue;
        if (best == plans.size()) {
            best = k;
            continue;
        }
        const program_plan& b = plans[best];
        // Strictly better only, so that of equal plans the program named first stays.
        // Of two incomplete plans, the one that cuts more: less stock for fewer items is no gain.
        const auto key = [&](const program_plan& x) {
            return std::make_tuple(rank(x), rank(x) == 1 ? x.figures.unplaced : 0,
                                   new_stock_length(x.figures, offcuts), x.figures.stock_length,
                                   x.figures.pieces);
        };
        if (key(p) < key(b)) best = k;
    }
    return best;
}

void mark_stopped_early(std::vector<program_plan>& plans, const std::vector<bool>& early) {
    for (size_t k = 0; k < plans.size() && k < early.size(); ++k) {
        if (!early[k]) continue;
        program_plan& p = plans[k];
        p.stopped_early = true;
        // Stopped while still reading its task or building its population: no plan, no fault.
        if (p.status == plan_status::failed) p.status = plan_status::stopped;
    }
}

size_t optimal_plan(const std::vector<program_plan>& plans, const task_bounds& bounds) {
    for (size_t k = 0; k < plans.size(); ++k) {
        if (plans[k].status != plan_status::ok) continue;
        plan_figures f = plans[k].figures;
        set_bounds(f, bounds);
        if (at_proven_bounds(f)) return k;
    }
    return plans.size();
}
