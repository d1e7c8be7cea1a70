// Which of two plans ZELORlp writes: the simple rule's plan of the whole task and the plan built
// from the relaxation are compared here, as the task's owner pays for them.
#include "planning/planning.h"

long long plan_stock_length(const lp_plan& plan) {
    long long total = 0;
    for (const lp_piece& p : plan.pieces) total += p.stock_length;
    return total;
}

long long plan_cost(const lp_task& task, const lp_plan& plan) {
    if (task.costs.empty()) return plan_stock_length(plan);
    long long total = 0;
    for (const lp_piece& p : plan.pieces) total += piece_cost(task.costs, p.stock_length);
    return total;
}

bool better_plan(const lp_task& task, const lp_plan& a, const lp_plan& b) {
    // A plan that cuts fewer items uses less stock: what it leaves uncut is judged first.
    if (a.unplaced != b.unplaced) return a.unplaced < b.unplaced;
    const long long ca = plan_cost(task, a), cb = plan_cost(task, b);
    if (ca != cb) return ca < cb;
    const long long la = plan_stock_length(a), lb = plan_stock_length(b);
    if (la != lb) return la < lb;
    return a.pieces.size() < b.pieces.size();
}

bool relaxation_allowed(int seconds) {
    return seconds > 0;
}
