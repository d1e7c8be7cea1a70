// A production order read from its stock and item tables and turned into a task: lengths and
// quantities checked row by row, repeated lengths added up (the task file keeps only the first
// stock line of a length), and item labels kept aside for the report.
#include <cctype>
#include <climits>

#include "cutplan/import/import.h"
#include "cutplan/output/output.h"

namespace {

const std::vector<std::string> length_names{"length"};
const std::vector<std::string> quantity_names{"quantity", "qty", "count", "pieces"};
const std::vector<std::string> label_names{"label", "name"};

std::string quantity_text(int count) {
    return count == -1 ? "unlimited" : std::to_string(count);
}

bool is_unlimited(const std::string& word) {
    const std::string u = "unlimited";
    if (word.size() != u.size()) return false;
    for (size_t k = 0; k < u.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(word[k])) != u[k]) return false;
    return true;
}

// Adds a row to lines, or its quantity to the row of the same length already there (-1, unlimited,
// absorbs every other quantity).
bool add_row(std::vector<task_line>& lines, std::map<int, size_t>& row_of, const task_line& row,
             std::vector<file_error>& notes, file_error& err) {
    const auto found = row_of.find(row.length);
    if (found == row_of.end()) {
        row_of.emplace(row.length, lines.size());
        lines.push_back(row);
        return true;
    }
    task_line& first = lines[found->second];
    if (first.count == -1 || row.count == -1) {
        first.count = -1;
    } else {
        const long long sum = static_cast<long long>(first.count) + row.count;
        if (sum > INT_MAX) {
            err = {row.line, "the quantities of length " + std::to_string(row.length) +
                                 " (here and on line " + std::to_string(first.line) +
                                 ") add up beyond 2147483647"};
            return false;
        }
        first.count = static_cast<int>(sum);
    }
    notes.push_back({row.line, "length " + std::to_string(row.length) + " repeats line " +
                                   std::to_string(first.line) +
                                   ": the quantities are added up (now " +
                                   quantity_text(first.count) + ")"});
    return true;
}

// The field of column col, false when the row is too short to have it.
bool field_at(const csv_record& r, int col, std::string& field) {
    if (col < 0 || static_cast<size_t>(col) >= r.fields.size()) return false;
    field = r.fields[static_cast<size_t>(col)];
    return true;
}

std::string fields_text(const csv_record& r) {
    return std::to_string(r.fields.size()) + (r.fields.size() == 1 ? " field" : " fields");
}

// The length of a row: present, a whole number, above 0.
bool row_length(const csv_record& r, int col, int& length, file_error& err) {
    std::string field, problem;
    if (!field_at(r, col, field)) {
        err = {r.line, "no length (the row has " + fields_text(r) + ")"};
        return false;
    }
    if (!csv_integer(field, "length", length, problem)) {
        err = {r.line, problem};
        return false;
    }
    if (length <= 0) {
        err = {r.line, "length " + std::to_string(length) + ": a length must be above 0"};
        return false;
    }
    return true;
}

bool table_of(const std::string& text, const std::vector<std::vector<std::string>>& names,
              const std::vector<bool>& required, std::vector<int>& index,
              std::vector<csv_record>& data, file_error& err) {
    std::vector<csv_record> records;
    if (!parse_csv(text, records, err)) return false;
    return csv_columns(records, names, required, false, index, data, err);
}

}  // namespace

bool read_stock_csv(const std::string& text, std::vector<task_line>& stock,
                    std::vector<file_error>& notes, file_error& err) {
    stock.clear();
    std::vector<int> col;
    std::vector<csv_record> data;
    if (!table_of(text, {length_names, quantity_names}, {true, true}, col, data, err)) return false;
    if (data.empty()) {
        err = {0, "holds no stock length"};
        return false;
    }
    std::map<int, size_t> row_of;
    for (const csv_record& r : data) {
        task_line row{0, -1, r.line};
        if (!row_length(r, col[0], row.length, err)) return false;
        std::string field, problem;
        if (!field_at(r, col[1], field)) {
            err = {r.line, "no quantity (the row has " + fields_text(r) +
                               "; an empty quantity means unlimited supply)"};
            return false;
        }
        const std::string q = csv_trimmed(field);
        if (!q.empty() && !is_unlimited(q)) {
            if (!csv_integer(q, "quantity", row.count, problem)) {
                err = {r.line, problem +
                                   " (an empty quantity, -1 or \"unlimited\" means "
                                   "unlimited supply)"};
                return false;
            }
            if (row.count < -1) {
                err = {r.line, "quantity " + std::to_string(row.count) +
                                   " is negative (an empty quantity, -1 or \"unlimited\" means "
                                   "unlimited supply)"};
                return false;
            }
        }
        if (!add_row(stock, row_of, row, notes, err)) return false;
    }
    return true;
}

bool read_items_csv(const std::string& text, std::vector<task_line>& items,
                    std::map<int, std::vector<std::string>>& labels, std::vector<file_error>& notes,
                    file_error& err) {
    items.clear();
    labels.clear();
    std::vector<int> col;
    std::vector<csv_record> data;
    if (!table_of(text, {length_names, quantity_names, label_names}, {true, true, false}, col, data,
                  err))
        return false;
    if (data.empty()) {
        err = {0, "holds no item"};
        return false;
    }
    std::map<int, size_t> row_of;
    long long pieces = 0;
    for (const csv_record& r : data) {
        task_line row{0, 0, r.line};
        if (!row_length(r, col[0], row.length, err)) return false;
        std::string field, problem;
        if (!field_at(r, col[1], field)) {
            err = {r.line, "no quantity (the row has " + fields_text(r) + ")"};
            return false;
        }
        if (!csv_integer(field, "quantity", row.count, problem)) {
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
        if (!add_row(items, row_of, row, notes, err)) return false;
        if (field_at(r, col[2], field) && !csv_trimmed(field).empty()) {
            std::vector<std::string>& of_length = labels[row.length];
            const std::string label = csv_trimmed(field);
            bool known = false;
            for (const std::string& l : of_length) known = known || l == label;
            if (!known) of_length.push_back(label);
        }
    }
    return true;
}

bool read_table_cells(const std::string& text, bool items, std::vector<csv_record>& rows,
                      file_error& err) {
    rows.clear();
    std::vector<int> col;
    std::vector<csv_record> data;
    const bool found =
        items ? table_of(text, {length_names, quantity_names, label_names}, {true, true, false},
                         col, data, err)
              : table_of(text, {length_names, quantity_names}, {true, true}, col, data, err);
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

std::string labels_text(const imported_task& t) {
    std::string text;
    for (const task_line& i : t.items) {
        const auto l = t.labels.find(i.length);
        if (l == t.labels.end() || l->second.empty()) continue;
        std::vector<std::string> row{std::to_string(i.length)};
        row.insert(row.end(), l->second.begin(), l->second.end());
        text += csv_row(row);
    }
    return text.empty() ? text : csv_row({"length", "labels"}) + text;
}

bool read_labels(const std::string& text, std::map<int, std::vector<std::string>>& labels,
                 file_error& err) {
    labels.clear();
    std::vector<csv_record> records;
    if (!parse_csv(text, records, err)) return false;
    std::vector<int> col;
    std::vector<csv_record> data;
    if (!csv_columns(records, {length_names}, {true}, false, col, data, err)) return false;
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
        for (size_t k = 0; k < r.fields.size(); ++k) {
            const std::string label = csv_trimmed(r.fields[k]);
            if (static_cast<int>(k) != col[0] && !label.empty()) labels[length].push_back(label);
        }
    }
    return true;
}

std::string labels_path(const std::string& task_path) {
    const std::string ext = ".in";
    const bool has_ext = task_path.size() > ext.size() &&
                         task_path.compare(task_path.size() - ext.size(), ext.size(), ext) == 0;
    return (has_ext ? task_path.substr(0, task_path.size() - ext.size()) : task_path) +
           ".labels.csv";
}
