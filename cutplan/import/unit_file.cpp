// The unit side file beside a task made from an order: the order's unit, the step its lengths are
// whole numbers of, its decimal mark and whether inches are written as fractions. The task file
// has no place for them; every command that shows the task's lengths reads them from here.
#include "cutplan/import/import.h"
#include "cutplan/output/output.h"

namespace {

// A positive decimal as an exact reduced fraction: "0.125" -> 1/8. False unless its digits are
// digits, with at most one point and units_max_exponent decimals.
bool exact_decimal(const std::string& text, long long& num, long long& den) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string part = point == std::string::npos ? "" : text.substr(point + 1);
    if (whole.empty() || whole.size() > 9 || part.size() > static_cast<size_t>(units_max_exponent))
        return false;
    num = 0;
    den = 1;
    for (const char c : whole + part) {
        if (c < '0' || c > '9') return false;
        num = num * 10 + (c - '0');
    }
    for (size_t k = 0; k < part.size(); ++k) den *= 10;
    long long a = num, b = den;
    while (b != 0) {
        const long long r = a % b;
        a = b;
        b = r;
    }
    if (num == 0) return false;
    num /= a;
    den /= a;
    return true;
}

}  // namespace

std::string units_text(const order_units& u) {
    order_units point = u;
    point.decimal_comma = false;
    point.fractions = false;
    // The step as a decimal: 1 step in units, always with a point.
    return csv_row({"unit", "step", "decimal_mark", "lengths"}) +
           csv_row({unit_name(u.unit), length_words(1, point), u.decimal_comma ? "comma" : "point",
                    u.fractions ? "fraction" : "decimal"});
}

bool read_units(const std::string& text, order_units& u, file_error& err) {
    u = order_units{};
    std::vector<csv_record> records;
    if (!parse_csv(text, records, err)) return false;
    std::vector<int> col;
    std::vector<csv_record> data;
    if (!csv_columns(records, {{"unit"}, {"step"}, {"decimal_mark"}, {"lengths"}},
                     {true, true, false, false}, true, col, data, err))
        return false;
    if (data.empty()) {
        err = {records.empty() ? 0 : records.front().line, "no row after the header"};
        return false;
    }
    const csv_record& r = data.front();
    const auto cell = [&](int c) {
        return c >= 0 && static_cast<size_t>(c) < r.fields.size()
                   ? csv_trimmed(r.fields[static_cast<size_t>(c)])
                   : std::string();
    };
    if (!unit_of_name(cell(col[0]), u.unit)) {
        err = {r.line, "unit \"" + cell(col[0]) + "\" is none of mm, cm, m and in"};
        return false;
    }
    if (!exact_decimal(cell(col[1]), u.step_num, u.step_den)) {
        err = {r.line, "step \"" + cell(col[1]) + "\" is not a positive decimal of at most " +
                           std::to_string(units_max_exponent) + " decimals"};
        return false;
    }
    const std::string mark = cell(col[2]), lengths = cell(col[3]);
    if (mark != "" && mark != "point" && mark != "comma") {
        err = {r.line, "decimal_mark \"" + mark + "\" is neither point nor comma"};
        return false;
    }
    if (lengths != "" && lengths != "decimal" && lengths != "fraction") {
        err = {r.line, "lengths \"" + lengths + "\" is neither decimal nor fraction"};
        return false;
    }
    u.decimal_comma = mark == "comma";
    u.fractions = lengths == "fraction";
    u.declared = true;
    return true;
}

std::string units_path(const std::string& task_path) {
    const std::string ext = ".in";
    const bool has_ext = task_path.size() > ext.size() &&
                         task_path.compare(task_path.size() - ext.size(), ext.size(), ext) == 0;
    return (has_ext ? task_path.substr(0, task_path.size() - ext.size()) : task_path) + ".unit.csv";
}

bool read_units_beside(const std::string& task_path, order_units& u, file_error& err) {
    u = order_units{};
    std::string text;
    if (!read_whole_file(units_path(task_path), text)) return true;
    return read_units(text, u, err);
}
