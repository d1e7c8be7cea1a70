// The readers behind cutplan import: CSV text as spreadsheets write it, stock and item tables of
// a production order, the one-dimensional benchmark format, the task text and label side file
// they become, and the table of known optima. Pure functions over text: the subcommand reads and
// writes the files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cutplan/plan/plan.h"
#include "instance/instance.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

// ---- csv.cpp ----

// One record of a CSV file: its fields, quotes taken off, and the line where it starts.
struct csv_record {
    int line = 0;                     // counted from 1; a quoted field may span lines
    std::vector<std::string> fields;  // as written between the separators, blanks kept
};

// Reads CSV text with fields quoted and quotes doubled inside them, records ended by a line feed
// or a carriage return and a line feed. One separator per text, from the first record outside
// quotes: a tab when tabs outnumber both commas and semicolons (cells copied from a spreadsheet),
// else a semicolon when semicolons outnumber commas, else a comma. A byte-order mark at the start
// is passed over, blanks other than the separator around a quoted field are allowed, and records
// whose fields are all blank are dropped. False, naming the line, on a quote that is never closed,
// text after a closing quote and a quote inside a field that is not quoted.
bool parse_csv(const std::string& text, std::vector<csv_record>& records, file_error& err);
// The same for a table of an order with a decimal comma: a semicolon separates wherever the first
// record holds one (such tables come with semicolons), else the separator is found as above.
// separator tells which was found.
bool parse_csv(const std::string& text, bool decimal_comma, std::vector<csv_record>& records,
               char& separator, file_error& err);

// A field read as a decimal integer of 32 bits (blanks around it allowed). False with what is
// wrong, naming the field by what: "length \"12.5\" is not a whole number".
bool csv_integer(const std::string& field, const std::string& what, int& value,
                 std::string& problem);
// The field without the blanks around it.
std::string csv_trimmed(const std::string& field);
// A cell as a message quotes it: at most 40 bytes of it, a NUL byte written "\0" (a message is
// printed as a C string, which would end at the NUL).
std::string shown_cell(const std::string& field);

// Finds named columns in a table whose first record may be a header. Each entry of names lists
// the header words a column may have (compared without case); the first record is a header
// when none of its fields begins like a number. Without a header, the columns stand
// in the order of names. index gets the column of each entry (-1: absent); required ones must be
// found. The records after the header are left in data.
bool csv_columns(const std::vector<csv_record>& records,
                 const std::vector<std::vector<std::string>>& names,
                 const std::vector<bool>& required, bool header_required, std::vector<int>& index,
                 std::vector<csv_record>& data, file_error& err);

// ---- numbers.cpp ----

// How an order writes its numbers: the unit of its lengths and its decimal mark.
struct number_format {
    length_unit unit = length_unit::mm;
    bool decimal_comma = false;  // a comma marks the decimals; else a point
};

// A length as written, exactly: num / den of the order's unit, den a power of ten (decimals) or
// of two (a fraction of an inch).
struct written_length {
    long long num = 0;
    long long den = 1;
    bool fraction = false;  // written with a fraction of an inch
    bool decimals = false;  // written with decimals
};

// Reads a length as a planner writes it, blanks around it allowed: "1215", "1215.5" (or "1215,5"
// with a decimal comma), ".5", "6 000", "6'000" and "6<thin space>000" (the only thousands
// separators), "47 1/2", "47-1/2" and "3/8" in inches (halves down to 64ths), each optionally
// followed by the order's own unit ("1215 mm", "47 1/2\"", "12 in"), and a sign. False with what
// is wrong and how to write it, the field named by what: a number that could be read two ways
// ("6,000" with a decimal point, "6.000" with a decimal comma), the other decimal mark, a unit
// that is not the order's, feet, an exponent ("1e3"), a fraction in another unit than inches or
// finer than 1/64, more than 9 decimals, whole units beyond 32 bits, anything else.
bool read_length_cell(const std::string& cell, const std::string& what, const number_format& f,
                      written_length& out, std::string& problem);
// Reads a whole number (a quantity) with the same thousands separators, within 32 bits; refuses
// "1,000" and "1.000", which could be read two ways, and decimals ("is not a whole number").
bool read_whole_cell(const std::string& cell, const std::string& what, const number_format& f,
                     long long& value, std::string& problem);

// An order's cut loss or threshold: a length as read_length_cell reads it, of 0 or more; blank
// is 0.
bool read_setting_length(const std::string& text, const std::string& what, const number_format& f,
                         written_length& out, std::string& problem);

// Why an order's lengths cannot be planned in whole steps of 32 bits.
struct scale_refusal {
    size_t longest = 0;  // the value beyond 32 bits in steps: the longest
    size_t finest = 0;   // a value of the finest precision, which made the step so small
    std::string step;    // the step, with its unit: "0.001 mm"
    std::string fits;    // the finest precision that would fit, "0.01 mm"; "" when none does
};
// The step of an order and each value in whole steps: the finest precision that the values use
// (the least common multiple of their denominators), reduced by the greatest common divisor of
// all values in it, and never coarser than one unit (an order of half millimetres is planned in
// steps of 0.5 mm; one of whole millimetres in millimetres, as ever). units.unit and
// units.decimal_comma are the caller's; the step, fractions and declared are set here. False with
// the refusal when a value is beyond 32 bits in steps.
bool scale_lengths(const std::vector<written_length>& values, order_units& units,
                   std::vector<long long>& steps, scale_refusal& refusal);
// The refusal in words, the longest value named by what and its text, with the value of the
// finest precision as written ("" when it is the longest itself).
std::string scale_problem(const scale_refusal& r, const std::string& what,
                          const std::string& longest_text, const std::string& finest_text);

// ---- order.cpp ----

// A task about to be written: the header's three numbers and its lines, repeated lengths added
// up, all in whole steps of the order's unit.
struct imported_task {
    int seconds = 10;
    int cut_loss = 0;
    int gd_cut = 0;
    std::vector<task_line> stock;  // count -1: unlimited supply; in order of first appearance
    std::vector<task_line> items;  // in order of first appearance
    item_labels labels;            // item length -> its rows with a label and their counts
    order_units units;             // declared when made from an order's tables
};

// One row of an order's stock or items table, as written.
struct order_row {
    int line = 0;           // where it starts in its table
    written_length length;  // above 0
    std::string written;    // the length cell as written, for messages
    long long count = 0;    // its quantity; -1: unlimited supply (stock)
    std::string label;      // items: the label, blanks around it taken off
};

// Reads a stock table (columns length and quantity; an empty quantity, -1 or "unlimited" is
// unlimited supply) into rows, numbers as read_length_cell and read_whole_cell read them. False,
// naming the line, on a missing column or field, a number refused, a length of 0 or below, a
// negative quantity, and a table with no row; in a comma-separated table, also a row with more
// fields (not blank) than its header or, without one, the table's columns: a number written with
// a comma and left unquoted.
bool read_stock_rows(const std::string& text, const number_format& f, std::vector<order_row>& rows,
                     file_error& err);
// Reads an item table (columns length and quantity, an optional label) the same way; refuses also
// an empty quantity and a total of pieces beyond 32 bits.
bool read_item_rows(const std::string& text, const number_format& f, std::vector<order_row>& rows,
                    file_error& err);

// Which input of an order a message is about.
enum class order_part { stock, items, cut_loss, threshold };
struct order_message {
    order_part part = order_part::stock;
    int line = 0;  // of the stock or items table; 0 for the cut loss and the threshold
    std::string what;
};

// The task of an order: every length (stock, items, cut loss and threshold) in whole steps of
// one scale (scale_lengths), then the stock and items of one length in steps added up (a finite
// quantity plus an unlimited one is unlimited), each noted; item rows of one length keep their
// labels and counts apart in t.labels, those of one label added up. t.seconds is the caller's.
// False with the fault: a length beyond 32 bits in steps, stock quantities of a length that add
// up beyond 32 bits.
bool task_of_order(const std::vector<order_row>& stock, const std::vector<order_row>& items,
                   const written_length& cut_loss, const written_length& threshold,
                   const number_format& f, imported_task& t, order_message& fault,
                   std::vector<order_message>& notes);

// An order from its two tables' text and its cut loss and threshold as written: the rows read
// (read_stock_rows, read_item_rows), the cut loss and threshold (read_setting_length), then
// task_of_order. False with the faults, one per input refused (every input is read), or the one
// fault of task_of_order. t.seconds is the caller's.
bool import_order(const std::string& stock_text, const std::string& items_text,
                  const std::string& cut_loss, const std::string& threshold, const number_format& f,
                  imported_task& t, std::vector<order_message>& faults,
                  std::vector<order_message>& notes);

// The cells of a stock table (length, quantity) or an items table (length, quantity, label) in
// that order, blanks around them taken off, the header dropped and the columns found as the two
// readers above find them; a missing cell is empty. The numbers are not checked: the page fills
// its tables with the cells, and the readers check them when the order is sent.
// With a decimal comma, the separator is found as such an order's tables are read.
bool read_table_cells(const std::string& text, bool items, std::vector<csv_record>& rows,
                      file_error& err, bool decimal_comma = false);

// The task file of t: header, stock lines, a separator line, item lines.
std::string task_text(const imported_task& t);

// The label side file of a task: a header "length,quantity,label", then a row per item row of a
// length with a label (those without a label beside them too), in table order: the length in
// steps, its pieces and its label. Empty when no item has a label.
std::string labels_text(const imported_task& t);
// Reads a label side file back: item length -> its rows. A file of an older form (a header
// "length,labels", a row per length with its labels and no counts) gives rows of count -1. False,
// naming the line, on a row whose length or quantity is not a whole number.
bool read_labels(const std::string& text, item_labels& labels, file_error& err);
// The side file beside a task file: "a/order17.in" -> "a/order17.labels.csv".
std::string labels_path(const std::string& task_path);

// ---- unit_file.cpp ----

// The unit side file of a task, written wherever an order's task is: a header
// "unit,step,decimal_mark,lengths" and one row, e.g. "mm,0.5,point,decimal" or
// "in,0.125,point,fraction".
std::string units_text(const order_units& u);
// Reads it back, declared; false, naming the line, on an unknown unit, a step that is not a
// positive decimal whose denominator is 2^a 5^b (a, b at most 9), or a row missing.
bool read_units(const std::string& text, order_units& u, file_error& err);
// "a/order17.in" -> "a/order17.unit.csv".
std::string units_path(const std::string& task_path);
// The units of the task at task_path: its side file's when there is one, else an older task's
// (mm, step 1, not declared). False with the error when the side file cannot be read as units.
bool read_units_beside(const std::string& task_path, order_units& u, file_error& err);

// ---- import.cpp ----

// The options of a command that reads an order's tables (import csv, solve): --cut-loss and
// --threshold as lengths written in the order's way, --unit and --decimal-comma. Returns them.
std::vector<CLI::Option*> add_order_options(CLI::App* sub, std::string& cut_loss,
                                            std::string& threshold, std::string& unit,
                                            bool& decimal_comma);

// ---- bpplib.cpp ----

// Reads a file of the one-dimensional benchmark format: the number of item lengths, the capacity,
// then a line "length demand" per item length, numbers separated by blanks or tabs, lines ended
// by a line feed or a carriage return and a line feed, blank lines passed over. The task gets one
// unlimited stock length, the capacity. Repeated lengths are added up and noted. False, naming
// the line, on a line that does not hold its numbers, text in a number, numbers beyond 32 bits, a
// capacity or length of 0 or below, an item longer than the capacity, a negative demand, and a
// number of lines other than the first line announces.
bool read_bpplib(const std::string& text, std::vector<task_line>& stock,
                 std::vector<task_line>& items, std::vector<file_error>& notes, file_error& err);

// ---- optima.cpp ----

// Reads a table of known optima: a header naming a "task" or "file" column and an "optimum"
// column. A file name stands for the task of the same name without its extension. False, naming
// the line, on a missing column, an optimum that is not a whole number of 0 or more, and a task
// given two different optima.
bool read_optima(const std::string& text, std::map<std::string, long long>& optima,
                 file_error& err);
