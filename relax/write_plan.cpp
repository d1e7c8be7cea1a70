// Writes ZELORlp's plan as one block of the result file, in the format the solver programs
// write and cutplan reads; main calls it once, at the end of the run.
#include <charconv>

#include "relax/plan_lp.h"
#include "solution/solution.h"

namespace {

// Appends x in decimal, as "%d" writes it, then the character after.
void append_number(std::string& out, int x, char after) {
    char buf[16];
    char* const end = std::to_chars(buf, buf + sizeof buf - 1, x).ptr;
    *end = after;
    out.append(buf, end + 1);
}

}  // namespace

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
