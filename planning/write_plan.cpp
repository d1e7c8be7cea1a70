// Writes ZELORlp's plan as one block of the result file, in the format the solver programs
// write and cutplan reads; main calls it once, at the end of the run.
#include "planning/planning.h"
#include "solution/solution.h"

std::string format_lp_plan(const lp_plan& plan) {
    std::string block = "##########";
    for (const lp_piece& p : plan.pieces) {
        block += '\n';
        append_number(block, p.stock_length, '\t');
        for (const int item : p.items) append_number(block, item, '+');
    }
    block += "\n";
    return block;
}

bool write_lp_plan(const std::string& path, const lp_plan& plan) {
    return append_block(path, format_lp_plan(plan));
}
