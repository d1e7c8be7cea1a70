// Reads a task for ZELORlp with the same readers as the solver programs and turns the lines into
// demand per item length and supply per stock length, the pieces the plan check counts as
// available. Called once by ZELORlp's main, after the configuration is read.
#include <climits>
#include <cstddef>

#include "planning/planning.h"

lp_task lp_task_of(const task_file& task, const expanded_task& x) {
    lp_task t;
    t.seconds = task.seconds;
    t.cut_loss = task.cut_loss;
    for (const task_line& l : task.item_lines) {
        if (l.count <= 0) continue;
        t.wanted[l.length] += l.count;
        t.item_pieces += l.count;
    }
    for (const task_line& l : task.stock_lines) t.stock_lengths.insert(l.length);
    for (const auto& [len, counts] : x.inf_stock) t.unlimited.insert(len);
    // A length with an unlimited line is unlimited, whatever finite pieces of it the template has.
    for (const int len : x.stock)
        if (!t.unlimited.count(len)) ++t.finite[len];
    return t;
}

read_result read_lp_task(const std::string& path, int inf_marker, long long max_pieces,
                         lp_task& out) {
    task_file task;
    const read_result read = read_task_file(path, task);
    if (read.status == read_status::cannot_open) return read;
    // The lines before a refused line are expanded first, so that of two faults the one on the
    // earlier line is named.
    expanded_task x;
    const read_result expanded = expand_task(task, inf_marker, max_pieces, x);
    if (expanded.status != read_status::ok) {
        // The expansion names the item line where a limit was passed (a negative count, its
        // other refusal, never gets past read_task), in words about the search's population;
        // the limit here is ZELORlp's own. Either limit passed means more than the smaller one.
        const long long limit = max_pieces < INT_MAX ? max_pieces : INT_MAX;
        const std::string& p = expanded.problem;
        const size_t colon = p.find(": ");
        const std::string where = colon == std::string::npos ? "" : p.substr(0, colon + 2);
        return {read_status::malformed,
                where + "the task has more than " + std::to_string(limit) +
                    " item and stock pieces, more than ZELORlp plans on this machine"};
    }
    if (read.status != read_status::ok) return read;
    out = lp_task_of(task, x);
    return {};
}
