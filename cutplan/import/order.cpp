// A production order read from its stock and item tables and turned into a task: lengths and
// quantities checked row by row as planners write them, every length put in whole steps of one
// scale, repeated lengths added up (the task file keeps only the first stock line of a length),
// and the item rows' labels and counts kept aside for the report.
#include <cctype>
#include <climits>

#include "cutplan/import/import.h"
#include "cutplan/output/output.h"

namespace {

// The header names each column may go by. A quantity column is found under any of four words.
const std::vector<std::string> length_names{"length"};
const std::vector<std::string> quantity_names{"quantity", "qty", "count", "pieces"};
const std::vector<std::string> label_names{"label", "name"};

// A count of -1 means unlimited supply everywhere in this file, and is worded that way in notes.
std::string quantity_text(long long count) {
    return count == -1 ? "unlimited" : std::to_string(count);
}

// Matches the whole word regardless of case: "Unlimited" and "UNLIMITED" pass, "unlimit" does not.
// The caller trims the cell first.
bool is_unlimited(const std::string& word) {
    const std::string u = "unlimited";
    if (word.size() != u.size()) return false;
    for (size_t k = 0; k < u.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(word[k])) != u[k]) return false;
    return true;
}

// The field of column col, false when the row is too short to have it.
bool field_at(const csv_record& r, int col, std::string& field) {
    // A negative col is an optional column the header lacks, so it reads as absent, the same as a
    // short row.
    if (col < 0 || static_cast<size_t>(col) >= r.fields.size()) return false;
    field = r.fields[static_cast<size_t>(col)];
    return true;
}

// Message wording: "1 field", "3 fields".
std::string fields_text(size_t n) {
    return std::to_string(n) + (n == 1 ? " field" : " fields");
}

std::string fields_text(const csv_record& r) {
    return fields_text(r.fields.size());
}

// The length of a row: present, a number as planners write it, above 0.
bool row_length(const csv_record& r, int col, const number_format& f, order_row& row,
                file_error& err) {
    std::string field, problem;
    if (!field_at(r, col, field)) {
        err = {r.line, "no length (the row has " + fields_text(r) + ")"};
        return false;
    }
    // written is set only after the cell reads as a length, and is trimmed, so later messages and
    // scale refusals quote the length as the planner typed it.
    if (!read_length_cell(field, "length", f, row.length, problem)) {
        err = {r.line, problem};
        return false;
    }
    row.written = csv_trimmed(field);
    if (row.length.num <= 0) {
        err = {r.line, "length " + row.written + ": a length must be above 0"};
        return false;
    }
    return true;
}

// The records of a table and its columns. In a comma-separated table a number written with a
// comma ("6,000", or "1215,5" in an order of decimal commas) must be quoted: a row with more
// fields than the header, or than the table's columns when it has none, the extra ones not blank,
// is refused rather than read with a number cut in two.
bool table_of(const std::string& text, const number_format& f,
              const std::vector<std::vector<std::string>>& names, const std::vector<bool>& required,
              std::vector<int>& index, std::vector<csv_record>& data, file_error& err) {
    std::vector<csv_record> records;
    char sep = ',';
    // parse_csv reports the separator it used in sep.
    if (!parse_csv(text, f.decimal_comma, records, sep, err)) return false;
    if (!csv_columns(records, names, required, false, index, data, err)) return false;
    // Only a comma can split a number into two fields, so semicolon and tab tables skip the check
    // below.
    if (sep != ',') return true;
    // If data is shorter than records, the first record was a header and its field count is the
    // limit; otherwise the limit is the number of named columns. Example: header "length,quantity"
    // and row "6,000,5" give 3 fields with a non-blank third, which is refused.
    const size_t columns =
        data.size() < records.size() ? records.front().fields.size() : names.size();
    for (const csv_record& r : data)
        for (size_t k = columns; k < r.fields.size(); ++k)
            if (!csv_trimmed(r.fields[k]).empty()) {
                err = {r.line, "the row has " + fields_text(r) + ", the " +
                                   (data.size() < records.size() ? "header " : "table ") +
                                   std::to_string(columns) +
                                   ": a number written with a comma must be quoted in a "
                                   "comma-separated table (\"" +
                                   (f.decimal_comma ? "1215,5" : "6,000") +
                                   "\"), or the table separated by semicolons or tabs"};
                return false;
            }
    return true;
}

// The steps of a length as written, for notes: "1215.5".
std::string length_note(long long steps, const order_units& u) {
    return length_words(steps, u);
}

// Adds a row to lines, or its quantity to the row of the same length already there (-1, unlimited,
// absorbs every other quantity).
bool add_row(std::vector<task_line>& lines, std::map<int, size_t>& row_of, const task_line& row,
             order_part part, const order_units& u, std::vector<order_message>& notes,
             order_message& fault) {
    // row_of maps a length in steps to its index in lines. Only the first row of each length
    // enters lines, and its line number is the one kept.
    const auto found = row_of.find(row.length);
    if (found == row_of.end()) {
        row_of.emplace(row.length, lines.size());
        lines.push_back(row);
        return true;
    }
    task_line& first = lines[found->second];
    // Unlimited on either side makes the merged line unlimited.
    if (first.count == -1 || row.count == -1) {
        first.count = -1;
    } else {
        // The sum is taken in 64 bits so overflow is caught before narrowing: 2000000000 +
        // 200000000 is refused rather than wrapped.
        const long long sum = static_cast<long long>(first.count) + row.count;
        if (sum > INT_MAX) {
            fault = {part, row.line,
                     "the quantities of length " + length_note(row.length, u) +
                         " (here and on line " + std::to_string(first.line) +
                         ") add up beyond 2147483647"};
            return false;
        }
        first.count = static_cast<int>(sum);
    }
    // Every merged stock repeat leaves a note, whether or not the count changed.
    notes.push_back({part, row.line,
                     "length " + length_note(row.length, u) + " repeats line " +
                         std::to_string(first.line) + ": the quantities are added up (now " +
                         quantity_text(first.count) + ")"});
    return true;
}

}  // namespace

// The quantity column must exist, but its cell may be empty, "unlimited" or -1, all of which leave
// count at -1. On failure, rows keeps the rows read before the bad one.
bool read_stock_rows(const std::string& text, const number_format& f, std::vector<order_row>& rows,
                     file_error& err) {
    rows.clear();
    std::vector<int> col;
    std::vector<csv_record> data;
    if (!table_of(text, f, {length_names, quantity_names}, {true, true}, col, data, err))
        return false;
    if (data.empty()) {
        err = {0, "holds no stock length"};
        return false;
    }
    for (const csv_record& r : data) {
        order_row row;
        row.line = r.line;
        // Starts as unlimited so that an empty or "unlimited" cell needs no further step.
        row.count = -1;
        if (!row_length(r, col[0], f, row, err)) return false;
        std::string field, problem;
        if (!field_at(r, col[1], field)) {
            err = {r.line, "no quantity (the row has " + fields_text(r) +
                               "; an empty quantity means unlimited supply)"};
            return false;
        }
        const std::string q = csv_trimmed(field);
        if (!q.empty() && !is_unlimited(q)) {
            if (!read_whole_cell(q, "quantity", f, row.count, problem)) {
                err = {r.line, problem +
                                   " (an empty quantity, -1 or \"unlimited\" means "
                                   "unlimited supply)"};
                return false;
            }
            // A written -1 is accepted as unlimited; anything lower is refused.
            if (row.count < -1) {
                err = {r.line, "quantity " + std::to_string(row.count) +
                                   " is negative (an empty quantity, -1 or \"unlimited\" means "
                                   "unlimited supply)"};
                return false;
            }
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// The label column is optional. Every quantity must be 0 or more, and the quantities of all rows
// together must fit in an int.
bool read_item_rows(const std::string& text, const number_format& f, std::vector<order_row>& rows,
                    file_error& err) {
    rows.clear();
    std::vector<int> col;
    std::vector<csv_record> data;
    if (!table_of(text, f, {length_names, quantity_names, label_names}, {true, true, false}, col,
                  data, err))
        return false;
    if (data.empty()) {
        err = {0, "holds no item"};
        return false;
    }
    // Running total in 64 bits, checked on each row. This keeps any sum of item counts within an
    // int, which task_of_order relies on when it adds counts of one length.
    long long pieces = 0;
    for (const csv_record& r : data) {
        order_row row;
        row.line = r.line;
        if (!row_length(r, col[0], f, row, err)) return false;
        std::string field, problem;
        if (!field_at(r, col[1], field)) {
            err = {r.line, "no quantity (the row has " + fields_text(r) + ")"};
            return false;
        }
        if (!read_whole_cell(field, "quantity", f, row.count, problem)) {
            err = {r.line, problem};
            return false;
        }
        if (row.count < 0) {
            err = {r.line, "quantity " + std::to_string(row.count) + " is negative"};
            return false;
        }
        pieces += row.count;
        if (pieces > INT_MAX) {
            err = {r.line, "the item quantities add up beyond 2147483647 pieces"};
            return false;
        }
        // The label stays empty when there is no label column or the row ends before it.
        if (field_at(r, col[2], field)) row.label = csv_trimmed(field);
        rows.push_back(std::move(row));
    }
    return true;
}

// Puts every length, then the cut loss and the threshold, through scale_lengths, so all of them
// become whole steps of one scale. The order of values (stock, items, cut loss, threshold) is what
// the indices below rely on, including the refusal lookup and the steps read by position. On
// failure, t may be partly rewritten.
bool task_of_order(const std::vector<order_row>& stock, const std::vector<order_row>& items,
                   const written_length& cut_loss, const written_length& threshold,
                   const number_format& f, imported_task& t, order_message& fault,
                   std::vector<order_message>& notes) {
    std::vector<written_length> values;
    values.reserve(stock.size() + items.size() + 2);
    for (const order_row& r : stock) values.push_back(r.length);
    for (const order_row& r : items) values.push_back(r.length);
    values.push_back(cut_loss);
    values.push_back(threshold);
    t.units = order_units{};
    t.units.unit = f.unit;
    t.units.decimal_comma = f.decimal_comma;
    std::vector<long long> steps;
    scale_refusal refusal;
    // On refusal, refusal.longest and refusal.finest are indices into values, which where turns
    // back into a table line or a setting.
    if (!scale_lengths(values, t.units, steps, refusal)) {
        // Where each value stands: a row of a table, or the cut loss or the threshold.
        const auto where = [&](size_t k, order_part& part, int& line, std::string& what,
                               std::string& text) {
            line = 0;
            if (k < stock.size()) {
                part = order_part::stock, line = stock[k].line, what = "length";
                text = stock[k].written;
            } else if (k < stock.size() + items.size()) {
                part = order_part::items, line = items[k - stock.size()].line, what = "length";
                text = items[k - stock.size()].written;
            } else {
                // The last two indices are the settings, which have no line, so line stays 0.
                // Their text is rebuilt from the value with its own denominator, since they have
                // no written text.
                const bool loss = k == stock.size() + items.size();
                part = loss ? order_part::cut_loss : order_part::threshold;
                what = loss ? "cut loss" : "threshold";
                order_units exact;
                exact.unit = f.unit;
                exact.decimal_comma = f.decimal_comma;
                exact.step_den = values[k].den;
                exact.fractions = values[k].fraction;
                text = length_words(values[k].num, exact);
            }
        };
        order_part part, finest_part;
        int line = 0, finest_line = 0;
        std::string what, text, finest_what, finest_text;
        where(refusal.longest, part, line, what, text);
        where(refusal.finest, finest_part, finest_line, finest_what, finest_text);
        // The finest value is quoted separately only when it is a different value from the
        // longest.
        fault = {part, line,
                 scale_problem(refusal, what, text,
                               refusal.finest == refusal.longest ? "" : finest_text)};
        return false;
    }
    t.cut_loss = static_cast<int>(steps[stock.size() + items.size()]);
    // The threshold is stored as gd_cut.
    t.gd_cut = static_cast<int>(steps[stock.size() + items.size() + 1]);
    t.stock.clear();
    t.items.clear();
    t.labels.clear();
    std::map<int, size_t> stock_of;
    // Stock rows of one length merge through add_row; an overflow there ends the whole conversion
    // with fault set.
    for (size_t k = 0; k < stock.size(); ++k) {
        const task_line row{static_cast<int>(steps[k]), static_cast<int>(stock[k].count),
                            stock[k].line};
        if (!add_row(t.stock, stock_of, row, order_part::stock, t.units, notes, fault))
            return false;
    }
    // Items of one length are one line of the task; their rows stay apart in the labels, and a
    // repeat is noted only where it is one row of the table written twice (the same label).
    std::map<int, size_t> item_of;
    std::map<int, std::vector<label_row>> rows_of;
    std::map<int, int> first_line;
    for (size_t k = 0; k < items.size(); ++k) {
        const order_row& r = items[k];
        const int length = static_cast<int>(steps[stock.size() + k]);
        // rows_of groups label rows by length, merging rows whose labels are equal. Two 500 rows
        // labelled "A" with 3 and 2 become one label row A 5 and give a note. Rows labelled "A"
        // and "B" stay two label rows with no note, though the task line still totals 5. Two
        // unlabelled rows count as the same label.
        std::vector<label_row>& rows = rows_of[length];
        bool same = false;
        for (label_row& l : rows)
            if (l.label == r.label) {
                l.count += r.count;
                same = true;
            }
        if (!same) rows.push_back({r.label, r.count});
        const auto found = item_of.find(length);
        if (found == item_of.end()) {
            item_of.emplace(length, t.items.size());
            t.items.push_back({length, static_cast<int>(r.count), r.line});
            continue;
        }
        task_line& first = t.items[found->second];
        first.count = static_cast<int>(first.count + r.count);  // the table's total is in 32 bits
        if (same)
            notes.push_back(
                {order_part::items, r.line,
                 "length " + length_note(length, t.units) + " repeats line " +
                     std::to_string(first.line) + (r.label.empty() ? "" : " with the same label") +
                     ": the quantities are added up (now " + quantity_text(first.count) + ")"});
    }
    // A length is kept in t.labels only if at least one of its rows has a label; a length with
    // only unlabelled rows gets no entry.
    for (auto& [length, rows] : rows_of) {
        bool labelled = false;
        for (const label_row& l : rows) labelled = labelled || !l.label.empty();
        if (labelled) t.labels[length] = std::move(rows);
    }
    return true;
}

// Reads all four inputs before stopping, so faults gets one message per failing part rather than
// only the first. before allows faults to arrive already holding earlier messages. Conversion runs
// only when no part failed.
bool import_order(const std::string& stock_text, const std::string& items_text,
                  const std::string& cut_loss, const std::string& threshold, const number_format& f,
                  imported_task& t, std::vector<order_message>& faults,
                  std::vector<order_message>& notes) {
    std::vector<order_row> stock, items;
    written_length loss, gd;
    file_error err;
    std::string problem;
    const size_t before = faults.size();
    if (!read_stock_rows(stock_text, f, stock, err))
        faults.push_back({order_part::stock, err.line, err.what});
    if (!read_item_rows(items_text, f, items, err))
        faults.push_back({order_part::items, err.line, err.what});
    if (!read_setting_length(cut_loss, "cut loss", f, loss, problem))
        faults.push_back({order_part::cut_loss, 0, problem});
    if (!read_setting_length(threshold, "threshold", f, gd, problem))
        faults.push_back({order_part::threshold, 0, problem});
    if (faults.size() > before) return false;
    order_message fault;
    if (task_of_order(stock, items, loss, gd, f, t, fault, notes)) return true;
    faults.push_back(fault);
    return false;
}

// Returns each data row reduced to the columns found, in the order length, quantity and, for
// items, label, each cell trimmed. A column the header lacks, or a row too short, gives an empty
// cell. Only decimal_comma is taken from outside; the rest of the number format is the default.
bool read_table_cells(const std::string& text, bool items, std::vector<csv_record>& rows,
                      file_error& err, bool decimal_comma) {
    rows.clear();
    std::vector<int> col;
    std::vector<csv_record> data;
    number_format f;
    f.decimal_comma = decimal_comma;
    const bool found =
        items ? table_of(text, f, {length_names, quantity_names, label_names}, {true, true, false},
                         col, data, err)
              : table_of(text, f, {length_names, quantity_names}, {true, true}, col, data, err);
    if (!found) return false;
    for (const csv_record& r : data) {
        csv_record cells{r.line, {}};
        for (const int c : col) {
            std::string field;
            cells.fields.push_back(field_at(r, c, field) ? csv_trimmed(field) : std::string());
        }
        rows.push_back(std::move(cells));
    }
    return true;
}

// First line: seconds, cut loss, threshold. Then one "length count" line per stock length, the
// "-----" separator, and the item lines. Unlimited stock is written as -1.
std::string task_text(const imported_task& t) {
    std::string text = std::to_string(t.seconds) + " " + std::to_string(t.cut_loss) + " " +
                       std::to_string(t.gd_cut) + "\n";
    for (const task_line& s : t.stock)
        text += std::to_string(s.length) + " " + std::to_string(s.count) + "\n";
    text += "-----\n";
    for (const task_line& i : t.items)
        text += std::to_string(i.length) + " " + std::to_string(i.count) + "\n";
    return text;
}

// Follows the task's item order, one CSV row per label row, skipping lengths without labels. The
// header is added only when at least one row was written, so a task without labels gives an empty
// string.
std::string labels_text(const imported_task& t) {
    std::string text;
    for (const task_line& i : t.items) {
        const auto l = t.labels.find(i.length);
        if (l == t.labels.end()) continue;
        for (const label_row& r : l->second)
            text += csv_row({std::to_string(i.length), std::to_string(r.count), r.label});
    }
    return text.empty() ? text : csv_row({"length", "quantity", "label"}) + text;
}

// Reads what labels_text writes. Lengths are read as plain integers (steps), not through a number
// format. Rows of one length append to the same list.
bool read_labels(const std::string& text, item_labels& labels, file_error& err) {
    labels.clear();
    std::vector<csv_record> records;
    if (!parse_csv(text, records, err)) return false;
    std::vector<int> col;
    std::vector<csv_record> data;
    if (!csv_columns(records, {length_names, quantity_names, label_names}, {true, false, false},
                     false, col, data, err))
        return false;
    // Without a quantity column, a file of the older form: a length and its labels, no counts.
    const bool counted = col[1] >= 0;
    for (const csv_record& r : data) {
        int length = 0;
        std::string field, problem;
        if (!field_at(r, col[0], field)) {
            err = {r.line, "no length (the row has " + fields_text(r) + ")"};
            return false;
        }
        if (!csv_integer(field, "length", length, problem)) {
            err = {r.line, problem};
            return false;
        }
        // The entry is created before the row is checked. The older form erases it again below if
        // the row gave no label.
        std::vector<label_row>& rows = labels[length];
        if (counted) {
            int count = 0;
            if (!field_at(r, col[1], field) || !csv_integer(field, "quantity", count, problem) ||
                count < 0) {
                // A missing cell, or a count below 0 after a good read, leaves problem empty, so
                // the general message is used.
                err = {r.line, problem.empty() ? "no quantity of 0 or more" : problem};
                return false;
            }
            rows.push_back(
                {col[2] >= 0 && field_at(r, col[2], field) ? csv_trimmed(field) : "", count});
            continue;
        }
        // Older form: every non-blank cell other than the length is a label with count -1, so
        // "500,A,B" gives A and B.
        for (size_t k = 0; k < r.fields.size(); ++k) {
            const std::string label = csv_trimmed(r.fields[k]);
            if (static_cast<int>(k) != col[0] && !label.empty()) rows.push_back({label, -1});
        }
        // Erased only while the length has no labels at all; labels from an earlier row of the
        // same length keep the entry.
        if (rows.empty()) labels.erase(length);
    }
    return true;
}

// "cut.in" gives "cut.labels.csv"; any other name keeps its extension: "cut.txt" gives
// "cut.txt.labels.csv". A path that is exactly ".in" is not stripped, because the path must be
// longer than the extension.
std::string labels_path(const std::string& task_path) {
    const std::string ext = ".in";
    const bool has_ext = task_path.size() > ext.size() &&
                         task_path.compare(task_path.size() - ext.size(), ext.size(), ext) == 0;
    return (has_ext ? task_path.substr(0, task_path.size() - ext.size()) : task_path) +
           ".labels.csv";
}
