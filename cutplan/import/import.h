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
// whose fields are all blank are dropped. False, naming the line, on a quote that is never closed, text after a closing
// quote and a quote inside a field that is not quoted.
bool parse_csv(const std::string& text, std::vector<csv_record>& records, file_error& err);

// A field read as a decimal integer of 32 bits (blanks around it allowed). False with what is
// wrong, naming the field by what: "length \"12.5\" is not a whole number".
bool csv_integer(const std::string& field, const std::string& what, int& value,
                 std::string& problem);
// The field without the blanks around it.
std::string csv_trimmed(const std::string& field);

// Finds named columns in a table whose first record may be a header. Each entry of names lists
// the header words a column may have (compared without case); the first record is a header
// when none of its fields begins like a number. Without a header, the columns stand
// in the order of names. index gets the column of each entry (-1: absent); required ones must be
// found. The records after the header are left in data.
bool csv_columns(const std::vector<csv_record>& records,
                 const std::vector<std::vector<std::string>>& names,
                 const std::vector<bool>& required, bool header_required, std::vector<int>& index,
                 std::vector<csv_record>& data, file_error& err);

// ---- order.cpp ----

// A task about to be written: the header's three numbers and its lines, repeated lengths added up.
struct imported_task {
    int seconds = 10;
    int cut_loss = 0;
    int gd_cut = 0;
    std::vector<task_line> stock;  // count -1: unlimited supply; in order of first appearance
    std::vector<task_line> items;  // in order of first appearance
    std::map<int, std::vector<std::string>> labels;  // item length -> its labels, first seen first
};

// Reads a stock table (columns length and quantity; an empty quantity, -1 or "unlimited" is
// unlimited supply) into stock. A length that repeats is added to its first row (a finite
// quantity plus an unlimited one is unlimited) and noted in notes. False, naming the line, on a
// missing column or field, text in a number, a length of 0 or below, a negative quantity, numbers
// or sums beyond 32 bits, and a table with no row.
bool read_stock_csv(const std::string& text, std::vector<task_line>& stock,
                    std::vector<file_error>& notes, file_error& err);
// Reads an item table (columns length and quantity, an optional label) the same way; labels of
// one length are gathered in labels. Refuses also an empty quantity and a total of pieces beyond
// 32 bits.
bool read_items_csv(const std::string& text, std::vector<task_line>& items,
                    std::map<int, std::vector<std::string>>& labels, std::vector<file_error>& notes,
                    file_error& err);

// The cells of a stock table (length, quantity) or an items table (length, quantity, label) in
// that order, blanks around them taken off, the header dropped and the columns found as the two
// readers above find them; a missing cell is empty. The numbers are not checked: the page fills
// its tables with the cells, and the readers check them when the order is sent.
bool read_table_cells(const std::string& text, bool items, std::vector<csv_record>& rows,
                      file_error& err);

// The task file of t: header, stock lines, a separator line, item lines.
std::string task_text(const imported_task& t);

// The label side file of a task: a header "length,labels", then per labelled item length a row
// of the length and each of its labels as a field. Empty when no item has a label.
std::string labels_text(const imported_task& t);
// Reads a label side file back: item length -> its labels. False, naming the line, on a row
// whose first field is not a length.
bool read_labels(const std::string& text, std::map<int, std::vector<std::string>>& labels,
                 file_error& err);
// The side file beside a task file: "a/order17.in" -> "a/order17.labels.csv".
std::string labels_path(const std::string& task_path);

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
