// Planning from the relaxation: the residual rounding, and the improvement of a plan above the
// proven bound by the local search and by an integer program over the relaxation's patterns.
// ZELORlp's main calls it once per task with a budget above 0.
#include "planning/planning.h"

lp_plan relaxation_plan(const lp_task& task, const plan_limits& limits, const lp_plan& simple) {
    const pattern_task t = pattern_task_of(task);
    const auto stopped = [&] { return limits.stop && limits.stop(); };
    round_limits rl = limits.rounding;
    rl.stop = limits.stop;
    std::optional<long long> enough;
    if (simple.unplaced == 0) enough = plan_stock_length(simple);
    const rounding r = residual_rounding(t, rl, enough);

    lp_plan plan = completed_plan(task, t, r.cuts);
    if (better_plan(simple, plan)) plan = simple;
    // A complete plan at the bound cannot be beaten (in stock length: its pieces may still be
    // more than needed); an incomplete one is not improved.
    const auto done = [&](const lp_plan& p) {
        return p.unplaced > 0 || stopped() || (r.bound && plan_stock_length(p) <= *r.bound);
    };
    if (done(plan)) return plan;
    plan = repack_pairs(task, std::move(plan), limits.repack_work);
    if (done(plan) || !r.complete) return plan;

    integer_limits il;
    il.nodes = limits.nodes;
    il.work = limits.work - r.work;
    il.stop = limits.stop;
    if (il.nodes <= 0 || il.work <= 0) return plan;
    const std::optional<std::vector<pattern_copies>> better =
        integer_plan(t, r.columns, r.cuts, r.bound ? *r.bound : 0, il);
    if (!better) return plan;
    lp_plan improved = completed_plan(task, t, *better);
    if (!done(improved)) improved = repack_pairs(task, std::move(improved), limits.repack_work);
    return better_plan(improved, plan) ? improved : plan;
}
