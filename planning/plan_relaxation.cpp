// Planning from the relaxation: the residual rounding, and the improvement of a plan above the
// proven bound by the local search, by an integer program over the relaxation's patterns and by
// the exact step, each of less cost (without costs, of less stock length). ZELORlp's main calls
// it once per task with a budget above 0.
#include "planning/planning.h"

lp_plan relaxation_plan(const lp_task& task, const plan_limits& limits, const lp_plan& simple) {
    const pattern_task t = pattern_task_of(task);
    const auto stopped = [&] { return limits.stop && limits.stop(); };
    const auto cost_of = [&](const lp_plan& p) { return plan_cost(task, p); };
    round_limits rl = limits.rounding;
    rl.stop = limits.stop;
    std::optional<long long> enough;
    if (simple.unplaced == 0) enough = cost_of(simple);
    const rounding r = residual_rounding(t, rl, enough);

    lp_plan plan = completed_plan(task, t, r.cuts);
    if (better_plan(task, simple, plan)) plan = simple;
    // A complete plan at the bound on cost cannot be beaten (in cost: its stock length and its
    // pieces may still be more than needed); an incomplete one is not improved.
    const auto done = [&](const lp_plan& p) {
        return p.unplaced > 0 || stopped() || (r.bound && cost_of(p) <= *r.bound);
    };
    if (done(plan)) return plan;
    plan = repack_pairs(task, std::move(plan), limits.repack_work);
    if (done(plan)) return plan;

    integer_limits il;
    il.nodes = limits.nodes;
    il.work = limits.work - r.work;
    il.stop = limits.stop;
    if (r.complete && il.nodes > 0 && il.work > 0) {
        const std::optional<std::vector<pattern_copies>> better =
            integer_plan(t, r.columns, r.cuts, r.bound ? *r.bound : 0, il);
        if (better) {
            lp_plan improved = completed_plan(task, t, *better);
            if (!done(improved))
                improved = repack_pairs(task, std::move(improved), limits.repack_work);
            if (better_plan(task, improved, plan)) plan = std::move(improved);
        }
    }
    if (done(plan) || !r.bound || r.root_duals.empty() || limits.exact.nodes <= 0) return plan;

    long long bound = *r.bound;
    if (t.items.size() <= limits.exact.most_items) {
        // The exact step wants the duals of a solved relaxation; solved again, they may prove
        // more.
        exact_limits el = limits.exact;
        el.stop = limits.stop;
        std::vector<double> duals = r.root_duals;
        if (r.root_end != lp_end::solved) {
            duals = relaxation_duals(t, r.columns, el);
            const std::optional<long long> b = proven_cost(t, duals, el.knapsack_nodes);
            if (b && *b > bound) bound = *b;
            if (stopped() || cost_of(plan) <= bound) return plan;
        }
        const std::optional<std::vector<pattern_copies>> exact =
            exact_plan(t, t.cost, duals, bound, cost_of(plan), el);
        if (exact) {
            lp_plan found = completed_plan(task, t, *exact);
            if (better_plan(task, found, plan)) plan = std::move(found);
        }
        if (stopped() || cost_of(plan) <= bound) return plan;
    }
    // Where the whole task's search found no better plan, parts of the plan are planned anew.
    part_limits pl = limits.parts;
    pl.stop = limits.stop;
    return improve_parts(task, std::move(plan), bound, pl);
}
