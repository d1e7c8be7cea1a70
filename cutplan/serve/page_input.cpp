// The page's order as the server reads it: the two tables' rows are written out as CSV and read
// by the import's own readers, so that the page and `cutplan import csv` accept and refuse the
// same tables; a refusal names the table, the row and the column instead of a file and a line.
// Pasted or uploaded table text is split into cells by the same reader, for the page to show.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "cutplan/import/import.h"
#include "cutplan/output/output.h"
#include "cutplan/serve/serve.h"
#include "cutplan/solve/solve.h"

namespace {

const char* const stock_table = "Stock";
const char* const items_table = "Items";

// A cell as the page sent it: text, or a number written as text (with the order's decimal mark);
// anything else is refused.
bool cell_text(const nlohmann::json& row, const char* key, std::string& out,
               bool decimal_comma = false) {
    out.clear();
    if (!row.contains(key) || row[key].is_null()) return true;
    const nlohmann::json& v = row[key];
    if (v.is_string()) {
        out = v.get<std::string>();
    } else if (v.is_number_integer() || v.is_number_unsigned()) {
        out = v.dump();
    } else if (v.is_number_float()) {
        out = v.dump();  // a quantity refuses it as the import refuses "12.5"
        if (decimal_comma) std::replace(out.begin(), out.end(), '.', ',');
    } else {
        return false;
    }
    return true;
}

// The column a message of the import's readers is about: the first column word it uses.
std::string column_of(const std::string& what) {
    std::string column;
    size_t first = std::string::npos;
    for (const auto& [word, name] : std::vector<std::pair<std::string, std::string>>{
             {"length", "length"}, {"quantit", "quantity"}, {"label", "label"}}) {
        const size_t at = what.find(word);
        if (at < first) {
            first = at;
            column = name;
        }
    }
    return column;
}

// The rows of a table written as CSV with a header, the rows in the page's order; row_at[line]
// gives the row (from 1) that starts on each line of the text, 0 for the header.
std::string table_csv(const std::vector<page_row>& rows, bool items, std::vector<int>& row_at) {
    std::string text = csv_row(items ? std::vector<std::string>{"length", "quantity", "label"}
                                     : std::vector<std::string>{"length", "quantity"});
    row_at.assign(2, 0);
    for (size_t k = 0; k < rows.size(); ++k) {
        const page_row& r = rows[k];
        const std::string line =
            csv_row(items ? std::vector<std::string>{r.length, r.quantity, r.label}
                          : std::vector<std::string>{r.length, r.quantity});
        text += line;
        // A label may hold a line break; the row still starts on one line.
        size_t breaks = 0;
        for (const char c : line) breaks += c == '\n';
        row_at.insert(row_at.end(), breaks, static_cast<int>(k + 1));
    }
    return text;
}

int row_of_line(const std::vector<int>& row_at, int line) {
    return line > 0 && static_cast<size_t>(line) < row_at.size() ? row_at[static_cast<size_t>(line)]
                                                                 : 0;
}

// A message of the readers with its lines named as the page's rows: "repeats line 3" becomes
// "repeats row 2".
std::string rows_named(const std::string& what, const std::vector<int>& row_at) {
    std::string out;
    size_t at = 0;
    while (true) {
        const size_t found = what.find("line ", at);
        if (found == std::string::npos) break;
        size_t end = found + 5;
        while (end < what.size() && std::isdigit(static_cast<unsigned char>(what[end]))) ++end;
        out += what.substr(at, found - at);
        if (end == found + 5 || end - found > 14) {
            out += what.substr(found, end - found);
        } else {
            out += "row " + std::to_string(row_of_line(row_at, std::stoi(what.substr(found + 5))));
        }
        at = end;
    }
    return out + what.substr(at);
}

bool read_rows(const nlohmann::json& j, const char* key, const char* table, bool items,
               bool decimal_comma, std::vector<page_row>& rows, page_problem& problem) {
    rows.clear();
    if (!j.contains(key) || !j[key].is_array()) {
        problem = {table, 0, "", "the table is missing"};
        return false;
    }
    const nlohmann::json& a = j[key];
    if (a.size() > page_max_rows) {
        problem = {table, 0, "", "more than " + std::to_string(page_max_rows) + " rows"};
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        const int row = static_cast<int>(k + 1);
        page_row r;
        if (!a[k].is_object()) {
            problem = {table, row, "", "the row is not an object of cells"};
            return false;
        }
        for (const auto& [name, cell] : std::vector<std::pair<const char*, std::string*>>{
                 {"length", &r.length}, {"quantity", &r.quantity}, {"label", &r.label}}) {
            if (!cell_text(a[k], name, *cell, decimal_comma)) {
                problem = {table, row, name, "is neither a number nor text"};
                return false;
            }
        }
        if (!items) r.label.clear();
        rows.push_back(std::move(r));
    }
    return true;
}

// The budget: whole seconds from 0 up, as `cutplan import` takes them.
bool read_budget(const nlohmann::json& j, int& value, page_problem& problem) {
    value = 10;
    std::string text;
    if (!cell_text(j, "budget", text)) {
        problem = {"", 0, "budget", "budget is neither a number nor text"};
        return false;
    }
    if (csv_trimmed(text).empty()) return true;
    std::string why;
    long long v = 0;
    if (!read_whole_cell(text, "budget", number_format{}, v, why)) {
        problem = {"", 0, "budget", why + " (whole seconds)"};
        return false;
    }
    if (v < 0) {
        problem = {"", 0, "budget", "budget " + std::to_string(v) + " is negative"};
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::vector<std::string> page_default_programs() {
    return {"ZELORuzLS", "ZELORlp"};
}

std::string page_title(const std::string& text) {
    // The title is only shown and printed; control characters would only garble it.
    std::string title;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) title += c;
    if (title.size() > 200) {
        title.resize(200);
        // A character cut in two by the limit goes whole; one that ends at the limit stays.
        size_t lead = title.size();
        while (lead > 0 && (static_cast<unsigned char>(title[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const unsigned char b = static_cast<unsigned char>(title[lead - 1]);
            const size_t bytes = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (lead - 1 + bytes > title.size()) title.resize(lead - 1);
        }
    }
    // Blanks around it are no part of the name.
    const size_t first = title.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

std::string problem_text(const page_problem& p) {
    std::string text = p.table;
    if (p.row > 0) text += ", row " + std::to_string(p.row);
    if (!p.column.empty() && !p.table.empty()) text += ", " + p.column;
    return text.empty() ? p.what : text + ": " + p.what;
}

bool read_page_order(const std::string& body, const std::vector<std::string>& known_programs,
                     page_order& order, page_problem& problem) {
    order = page_order{};
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        problem = {"", 0, "", "the order is not a JSON object"};
        return false;
    }
    std::string title;
    if (!cell_text(j, "title", title)) {
        problem = {"", 0, "title", "the title is neither a number nor text"};
        return false;
    }
    order.title = page_title(title);

    task_settings& t = order.settings;
    // How the order writes its lengths: its unit and decimal mark.
    std::string unit = "mm", mark = "point";
    if (!cell_text(j, "unit", unit) || (!unit.empty() && !unit_of_name(unit, t.format.unit))) {
        problem = {"", 0, "unit", "the unit is none of mm, cm, m and in"};
        return false;
    }
    if (!cell_text(j, "decimal_mark", mark) || (mark != "" && mark != "point" && mark != "comma")) {
        problem = {"", 0, "decimal_mark", "the decimal mark is neither point nor comma"};
        return false;
    }
    t.format.decimal_comma = mark == "comma";
    if (!read_budget(j, t.seconds, problem)) return false;
    if (!cell_text(j, "cut_loss", t.cut_loss, t.format.decimal_comma)) {
        problem = {"", 0, "cut_loss", "cut loss is neither a number nor text"};
        return false;
    }
    if (!cell_text(j, "threshold", t.threshold, t.format.decimal_comma)) {
        problem = {"", 0, "threshold", "threshold is neither a number nor text"};
        return false;
    }

    if (!j.contains("programs")) {
        order.programs = page_default_programs();
    } else if (!j["programs"].is_array() || j["programs"].empty()) {
        problem = {"", 0, "programs", "name at least one program"};
        return false;
    } else {
        for (const nlohmann::json& p : j["programs"]) {
            const std::string name = p.is_string() ? p.get<std::string>() : std::string();
            bool known = false;
            for (const std::string& k : known_programs) known = known || k == name;
            if (!known) {
                problem = {"", 0, "programs", "\"" + name + "\" is not a program of this server"};
                return false;
            }
            for (const std::string& q : order.programs)
                if (q == name) {
                    problem = {"", 0, "programs", name + " is named twice"};
                    return false;
                }
            order.programs.push_back(name);
        }
    }

    // The order's material: offcuts are kept and offered per material.
    if (j.contains("material")) {
        if (!j["material"].is_string()) {
            problem = {"", 0, "material", "material is not text"};
            return false;
        }
        order.material = page_title(j["material"].get<std::string>());
    }
    if (j.contains("use_offcuts") && j["use_offcuts"].is_boolean())
        order.use_offcuts = j["use_offcuts"].get<bool>();
    if (j.contains("min_offcut")) {
        if (!cell_text(j, "min_offcut", order.min_offcut, t.format.decimal_comma)) {
            problem = {"", 0, "min_offcut", "minimum offcut is neither a number nor text"};
            return false;
        }
        written_length l;
        std::string why;
        if (!csv_trimmed(order.min_offcut).empty() &&
            !read_setting_length(order.min_offcut, "minimum offcut", t.format, l, why)) {
            problem = {"", 0, "min_offcut", why};
            return false;
        }
    }

    std::vector<page_row> stock_rows, item_rows;
    if (!read_rows(j, "stock", stock_table, false, t.format.decimal_comma, stock_rows, problem) ||
        !read_rows(j, "items", items_table, true, t.format.decimal_comma, item_rows, problem))
        return false;
    std::vector<int> stock_at, items_at;
    const std::string stock_text = table_csv(stock_rows, false, stock_at);
    const std::string items_text = table_csv(item_rows, true, items_at);
    // The tables as solve reads two CSV files; its messages name the table as the file.
    std::vector<input_message> faults, notes;
    const auto on_page = [&](const input_message& m) {
        if (m.input == cut_loss_input) return page_problem{"", 0, "cut_loss", m.error.what};
        if (m.input == threshold_input) return page_problem{"", 0, "threshold", m.error.what};
        const std::vector<int>& at = m.input == stock_table ? stock_at : items_at;
        if (m.error.line == 0) return page_problem{m.input, 0, "", "the table " + m.error.what};
        return page_problem{m.input, row_of_line(at, m.error.line), column_of(m.error.what),
                            rows_named(m.error.what, at)};
    };
    if (!task_of_tables(stock_table, stock_text, items_table, items_text, t, -1, order.task, faults,
                        notes)) {
        problem = faults.empty() ? page_problem{"", 0, "", "the tables were refused"}
                                 : on_page(faults.front());
        return false;
    }
    order.task.name = "order";
    order.stock_text = stock_text;
    order.items_text = items_text;
    // The cut loss and the threshold in whole steps, as the task's header holds them.
    std::istringstream header(order.task.text);
    int seconds = 0;
    header >> seconds >> order.cut_loss >> order.threshold;
    for (const input_message& n : notes) order.notes.push_back(problem_text(on_page(n)));
    return true;
}

bool page_table_cells(const std::string& text, bool items, std::vector<page_row>& rows,
                      file_error& err, bool decimal_comma) {
    rows.clear();
    std::vector<csv_record> records;
    if (!read_table_cells(text, items, records, err, decimal_comma)) return false;
    if (records.size() > page_max_rows) {
        err = {records[page_max_rows].line, "more than " + std::to_string(page_max_rows) +
                                                " rows; a table of the page holds no more"};
        return false;
    }
    for (const csv_record& r : records) {
        page_row row;
        row.length = r.fields[0];
        row.quantity = r.fields[1];
        if (items) row.label = r.fields[2];
        rows.push_back(std::move(row));
    }
    return true;
}

std::vector<page_problem> check_page_order(const std::string& body,
                                           const std::vector<std::string>& known_programs) {
    std::vector<page_problem> problems;
    page_order order;
    page_problem whole;
    if (read_page_order(body, known_programs, order, whole)) return problems;
    // The order is refused: each cell is read alone, so that every refused cell is named.
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    number_format f;
    std::string unit = "mm", mark = "point";
    bool cells = j.is_object() && cell_text(j, "unit", unit) &&
                 (unit.empty() || unit_of_name(unit, f.unit)) && cell_text(j, "decimal_mark", mark);
    f.decimal_comma = mark == "comma";
    std::vector<page_row> stock_rows, item_rows;
    page_problem shape;
    cells = cells &&
            read_rows(j, "stock", stock_table, false, f.decimal_comma, stock_rows, shape) &&
            read_rows(j, "items", items_table, true, f.decimal_comma, item_rows, shape);
    if (cells) {
        for (const bool items : {false, true}) {
            const std::vector<page_row>& rows = items ? item_rows : stock_rows;
            for (size_t k = 0; k < rows.size(); ++k) {
                const page_row& r = rows[k];
                if (csv_trimmed(r.length).empty() && csv_trimmed(r.quantity).empty() &&
                    csv_trimmed(r.label).empty())
                    continue;  // a blank row is left out of the order
                std::vector<int> at;
                const std::string text = table_csv({r}, items, at);
                std::vector<order_row> read;
                file_error err;
                const bool ok = items ? read_item_rows(text, f, read, err)
                                      : read_stock_rows(text, f, read, err);
                if (!ok)
                    problems.push_back({items ? items_table : stock_table, static_cast<int>(k + 1),
                                        column_of(err.what), err.what});
            }
        }
        for (const auto& [key, what] : std::vector<std::pair<const char*, const char*>>{
                 {"cut_loss", "cut loss"}, {"threshold", "threshold"}}) {
            std::string text;
            written_length w;
            std::string why;
            if (!cell_text(j, key, text, f.decimal_comma)) continue;  // the whole refusal says so
            if (!read_setting_length(text, what, f, w, why)) problems.push_back({"", 0, key, why});
        }
        int seconds = 0;
        page_problem budget;
        if (!read_budget(j, seconds, budget)) problems.push_back(budget);
    }
    // What only the whole order shows (a table with no row, lengths too fine to scale together),
    // or the cells read alone pass: the refusal of the whole order, when no cell names it.
    bool named = false;
    for (const page_problem& p : problems)
        named = named || (p.table == whole.table && p.row == whole.row && p.column == whole.column);
    if (!named) problems.push_back(whole);
    return problems;
}
