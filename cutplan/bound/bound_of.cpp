// The bounds of a task read for cutplan: the facts of the task turned into what the relaxation
// takes, and the report's bound on the pieces of one stock length offered beside it.
#include "cutplan/bound/bound.h"

bound_task bound_task_of(const task_facts& task) {
    bound_task b;
    b.cut_loss = task.cut_loss;
    for (const int len : task.offered) {
        const bool unlimited = task.unlimited.count(len) > 0;
        b.stock.push_back({len, unlimited, unlimited ? 0 : available_pieces(task, len)});
    }
    for (const auto& [len, count] : task.wanted)
        if (count > 0) b.wanted[len] = count;
    return b;
}

task_bounds bounds_of(const task_facts& task, const bound_options& options) {
    bound_options o = options;
    if (task.offered.size() == 1) {
        const std::optional<long long> simple =
            classical_lower_bound(task.wanted, *task.offered.begin(), task.cut_loss);
        if (simple && (!o.simple_pieces || *simple > *o.simple_pieces)) o.simple_pieces = simple;
    }
    return compute_bounds(bound_task_of(task), o);
}
