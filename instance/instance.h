// The problem instance: the values read from the task file and the reader that expands stock
// and item counts into the template's two sequences.
#pragma once

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Outcome of reading a task or configuration file; only main turns it into a message.
enum class read_status { ok, cannot_open, malformed };
struct read_result {
    read_status status = read_status::ok;
    std::string problem;  // when malformed: where and what, e.g. "line 3: expected two integers"
};

// ---- read_task.cpp ----

// One stock or item line of a task file: its two numbers as written, and where it stands.
struct task_line {
    int length;
    int count;  // pieces; for a stock line, a count equal to the unlimited marker means unlimited
    int line;   // line of the file, counted from 1

    bool operator==(const task_line& o) const {
        return length == o.length && count == o.count && line == o.line;
    }
};

// A task file as written, before its counts are expanded: no process-wide state involved.
struct task_file {
    int seconds = 0;   // time budget in seconds of processor time
    int cut_loss = 0;  // material lost per cut between two consecutive items on a piece
    int gd_cut = 0;    // leftover threshold
    std::vector<task_line> stock_lines;  // in file order, repeated lengths included
    std::vector<task_line> item_lines;   // in file order
};

// Reads one integer like fscanf's "%d" (white space skipped, optional sign, digits) and returns
// what fscanf returns (1, 0 on text, EOF); a number outside the 32-bit range counts as text
// instead of wrapping silently.
int scan_int(FILE* f, int& value);

// Reads a task file from the start of f with the reader's byte-exact peeks and seeks: the header,
// the stock lines up to the separator and the item lines after it. Refuses a header that is not
// three integers on its line, a line one number short, text where a number belongs and a negative
// item count, naming the line; the lines read before a refused one are kept in out. A stream
// that cannot be read (a folder) is cannot_open.
read_result read_task(FILE* f, task_file& out);
read_result read_task_file(const std::string& path, task_file& out);  // opens path, then as above

// ---- expand_task.cpp ----

// Unlimited length -> (finite pieces of that length in the template's stock, usage counter).
using inf_stock_table = std::map<int, std::pair<int, int>>;

// The template's two sequences and the counters that go with them.
struct expanded_task {
    std::vector<int> items;  // every item piece, in file order
    std::vector<int> stock;  // per item line, the finite pieces that qualify, then the unlimited
    inf_stock_table inf_stock;
    int n_item = 0;
    int n_stock = 0;
    int n_inf_stock = -1;  // stock pieces from unlimited supply; -1 when none, never 0
};

// Expands the lines of a task into the template's sequences. A stock line whose count equals
// inf_marker is unlimited supply; the first line of a length wins. Refuses, naming the item line,
// a negative item count, totals beyond the 32-bit counters and a template of more than max_pieces
// item and stock pieces together, before allocating for them.
read_result expand_task(const task_file& task, int inf_marker, long long max_pieces,
                        expanded_task& out);

// ---- load_input.cpp ----

extern long long length_clocks;  // run budget in processor-clock ticks (seconds x 1000000)
extern int cut_loss;             // material lost per cut between two consecutive items on a piece
extern int gd_cut;               // leftover threshold: a leftover above it is a bad leftover
extern int n_item;               // item pieces in the template
extern int n_stock;              // stock pieces in the template
extern int n_inf_stock;      // template stock pieces from unlimited supply; -1 when none, never 0
extern int inf_stock_input;  // the stock count that marks unlimited supply (configurable)

// Reads algoritmi/<task>.in into the instance values, e and inf_stock, which must be empty, with
// the unlimited marker inf_stock_input. Refuses what read_task and expand_task refuse; of two
// faults, the one on the earlier line is named.
read_result load_input(long long max_pieces = 2LL * INT_MAX);
