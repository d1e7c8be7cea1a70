// The problem instance: the values read from the task file and the reader that expands stock
// and item counts into the template's two sequences.
#pragma once

#include <climits>
#include <cstdio>
#include <string>

// Outcome of reading a task or configuration file; only main turns it into a message.
enum class read_status { ok, cannot_open, malformed };
struct read_result {
    read_status status = read_status::ok;
    std::string problem;  // when malformed: where and what, e.g. "line 3: expected two integers"
};

// ---- load_input.cpp ----

// Reads one integer like fscanf's "%d" (white space skipped, optional sign, digits) and returns
// what fscanf returns (1, 0 on text, EOF); a number outside the 32-bit range counts as text
// instead of wrapping silently.
int scan_int(FILE* f, int& value);

extern long long length_clocks;  // run budget in processor-clock ticks (seconds x 1000000)
extern int cut_loss;             // material lost per cut between two consecutive items on a piece
extern int gd_cut;               // leftover threshold: a leftover above it is a bad leftover
extern int n_item;               // item pieces in the template
extern int n_stock;              // stock pieces in the template
extern int n_inf_stock;      // template stock pieces from unlimited supply; -1 when none, never 0
extern int inf_stock_input;  // the stock count that marks unlimited supply (configurable)

// Reads algoritmi/<task>.in into the instance values, e and inf_stock, which must be empty.
// Refuses a header that is not three integers, a line one number short, text where a number
// belongs, a negative item count, totals beyond the 32-bit counters and a template of more than
// max_pieces item and stock pieces together, naming the line.
read_result load_input(long long max_pieces = 2LL * INT_MAX);
