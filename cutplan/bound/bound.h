// cutplan bound: the proven lower bounds of a task on the pieces and the stock length a complete
// plan needs, from the relaxation of the pattern model and the simple bounds the report knows.
// Its own library, so that Clp reaches the cutplan program and not the readers the fuzz targets
// link.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cutplan/cutplan.h"
#include "cutplan/plan/plan.h"
#include "relax/relax.h"

// ---- bound_of.cpp ----

// The task as the bound sees it, from the facts a plan is checked against.
bound_task bound_task_of(const task_facts& task);
// Both bounds of a task, the report's bound on the pieces of one stock length among them.
task_bounds bounds_of(const task_facts& task, const bound_options& options);

// ---- bound_output.cpp ----

// What a bound's figures are printed with: the task and the time taken.
struct bound_source {
    std::string task_path;
    int cut_loss = 0;
    double seconds = 0.0;
};

// The method as the JSON names it: "lp", "lp-limit", "simple" or "none".
const char* method_name(bound_method m);
// The proof that no complete plan exists, as the JSON names it; "" when there is none.
const char* infeasibility_name(infeasibility i);
// The bounds for people: one line per bound with how it was found, and the time.
std::string bound_text(const bound_source& src, const task_bounds& b);
// The same as one object: lower_bound_pieces, lower_bound_stock_length (null where none is
// proven), lower_bound_method, infeasible, reason, rounds, seconds.
nlohmann::ordered_json bound_json(const bound_source& src, const task_bounds& b);
