// Fuzz target of the CSV import: any bytes are read as CSV, as a stock table, as an items table
// (with a decimal point and with a decimal comma), as a label side file, as a unit side file and
// as a table of optima, as cutplan import csv and cutplan summary read them; every field is read
// as a length cell in each unit. Checks that a refusal names a line of the file, that records
// written back as CSV read the same, that an accepted order becomes a task that the solvers'
// reader takes line for line with side files that read back the same, and that a length read
// from a cell, written in its order's way, reads back as the same value.
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cutplan/import/import.h"
#include "cutplan/output/output.h"
#include "fuzz/support/fuzz_support.h"
#include "instance/instance.h"

namespace {

// Lines as the CSV reader counts them: a line feed, a carriage return and a line feed, or a
// carriage return alone each end one.
int line_count(const std::string& text) {
    int lines = 1;
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')))
            ++lines;
    return lines;
}

void check_refusal(const char* reader, const file_error& err, int lines) {
    FUZZ_CHECK(err.line >= 0 && err.line <= lines && !err.what.empty(),
               std::string(reader) + " refused at line " + std::to_string(err.line) + " of " +
                   std::to_string(lines) + ": " + err.what);
}

void check_rows(const char* reader, const std::vector<order_row>& rows, int lines) {
    for (const order_row& r : rows) {
        const written_length& l = r.length;
        FUZZ_CHECK(r.line >= 1 && r.line <= lines && l.num > 0 && l.den > 0,
                   std::string(reader) + " row at line " + std::to_string(r.line) + " length " +
                       std::to_string(l.num) + "/" + std::to_string(l.den));
    }
}

// A length read from a cell, written back by length_words in the order's way, reads the same.
void check_length(const std::string& cell, const number_format& f) {
    written_length l;
    std::string problem;
    if (!read_length_cell(cell, "length", f, l, problem)) {
        FUZZ_CHECK(!problem.empty(), "a refusal without words");
        return;
    }
    order_units u;
    u.unit = f.unit;
    u.decimal_comma = f.decimal_comma;
    u.step_den = l.den;
    u.fractions = l.fraction;
    const std::string text = length_words(l.num, u);
    written_length back;
    FUZZ_CHECK(read_length_cell(text, "length", f, back, problem),
               "\"" + cell + "\" written as \"" + text + "\" is refused: " + problem);
    FUZZ_CHECK(static_cast<__int128>(back.num) * l.den == static_cast<__int128>(l.num) * back.den,
               "\"" + cell + "\" written as \"" + text + "\" reads another value");
}

// The task the rows make, read back by the solvers' reader: the same header and lines.
void check_task(const imported_task& t) {
    const std::string text = task_text(t);
    task_file back;
    const read_result r = read_task_file(
        input_file(reinterpret_cast<const uint8_t*>(text.data()), text.size()), back);
    FUZZ_CHECK(r.status == read_status::ok, "the solvers refuse the task written: " + r.problem);
    FUZZ_CHECK(back.seconds == t.seconds && back.cut_loss == t.cut_loss && back.gd_cut == t.gd_cut,
               "the header read back differs");
    FUZZ_CHECK(
        back.stock_lines.size() == t.stock.size() && back.item_lines.size() == t.items.size(),
        "the task read back has other lines: " + text);
    for (size_t k = 0; k < t.stock.size(); ++k)
        FUZZ_CHECK(back.stock_lines[k].length == t.stock[k].length &&
                       back.stock_lines[k].count == t.stock[k].count,
                   "stock line " + std::to_string(k) + " read back differs");
    for (size_t k = 0; k < t.items.size(); ++k)
        FUZZ_CHECK(back.item_lines[k].length == t.items[k].length &&
                       back.item_lines[k].count == t.items[k].count,
                   "item line " + std::to_string(k) + " read back differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int lines = line_count(text);

    std::vector<csv_record> records;
    file_error err;
    if (!parse_csv(text, records, err)) {
        check_refusal("parse_csv", err, lines);
    } else {
        int previous = 0;
        std::string again;
        for (const csv_record& r : records) {
            FUZZ_CHECK(r.line > previous && r.line <= lines,
                       "record at line " + std::to_string(r.line) + " after line " +
                           std::to_string(previous));
            previous = r.line;
            again += csv_row(r.fields);
        }
        // Written back with the shared CSV writer, the records read the same; a byte-order mark
        // that begins the first field would be taken for the file's own.
        if (records.empty() || records[0].fields[0].compare(0, 3, "\xEF\xBB\xBF") != 0) {
            std::vector<csv_record> back;
            FUZZ_CHECK(parse_csv(again, back, err), "records written back refused: " + err.what);
            FUZZ_CHECK(back.size() == records.size(), "records written back: another count");
            for (size_t k = 0; k < back.size(); ++k)
                FUZZ_CHECK(back[k].fields == records[k].fields,
                           "record " + std::to_string(k) + " written back reads otherwise");
        }
    }

    for (const bool comma : {false, true}) {
        number_format f;
        f.decimal_comma = comma;
        std::vector<order_row> rows;
        if (!read_stock_rows(text, f, rows, err)) {
            check_refusal("read_stock_rows", err, lines);
        } else {
            check_rows("read_stock_rows", rows, lines);
            for (const order_row& r : rows) FUZZ_CHECK(r.count >= -1, "stock count");
        }
        if (!read_item_rows(text, f, rows, err)) {
            check_refusal("read_item_rows", err, lines);
        } else {
            check_rows("read_item_rows", rows, lines);
            long long pieces = 0;
            for (const order_row& r : rows) {
                FUZZ_CHECK(r.count >= 0 && r.label == csv_trimmed(r.label), "item row");
                pieces += r.count;
            }
            FUZZ_CHECK(pieces <= INT_MAX, "item pieces beyond 32 bits accepted");
        }
        // The text as both tables of one order: a task the solvers read, side files that read
        // back as they were written.
        imported_task t;
        std::vector<order_message> faults, notes;
        if (import_order(text, text, "0", "0", f, t, faults, notes)) {
            check_task(t);
            item_labels back;
            FUZZ_CHECK(read_labels(labels_text(t), back, err), "side file refused: " + err.what);
            FUZZ_CHECK(back == t.labels, "labels read back from the side file differ");
            order_units units;
            FUZZ_CHECK(read_units(units_text(t.units), units, err),
                       "unit file refused: " + err.what);
            FUZZ_CHECK(units.unit == t.units.unit && units.step_num == t.units.step_num &&
                           units.step_den == t.units.step_den &&
                           units.decimal_comma == t.units.decimal_comma &&
                           units.fractions == t.units.fractions,
                       "units read back differ: " + units_text(t.units));
            for (const auto& [length, labels] : t.labels) {
                long long sum = 0;
                for (const label_row& r : labels) sum += r.count;
                bool found = false;
                for (const task_line& i : t.items)
                    found = found || (i.length == length && i.count == sum);
                FUZZ_CHECK(found, "the label rows of " + std::to_string(length) +
                                      " do not add up to its item line");
            }
        } else {
            FUZZ_CHECK(!faults.empty(), "an order refused without a fault");
        }
    }
    // Every field of the first records as a length cell: inches with either mark, and one other
    // unit with the other mark in turn, so that each input costs little.
    const length_unit others[] = {length_unit::mm, length_unit::cm, length_unit::m};
    size_t checked = 0;
    for (const csv_record& r : records)
        for (const std::string& field : r.fields) {
            if (++checked > 24) break;
            check_length(field, {length_unit::in, checked % 2 == 0});
            check_length(field, {others[checked % 3], checked % 2 == 1});
        }

    item_labels labels;
    if (!read_labels(text, labels, err)) check_refusal("read_labels", err, lines);
    order_units units;
    if (!read_units(text, units, err)) {
        check_refusal("read_units", err, lines);
    } else {
        order_units back;
        FUZZ_CHECK(read_units(units_text(units), back, err), "unit file refused: " + err.what);
        FUZZ_CHECK(back.unit == units.unit && back.step_num == units.step_num &&
                       back.step_den == units.step_den && back.fractions == units.fractions,
                   "units written back read otherwise");
        for (const long long n : {0LL, 1LL, -7LL, 123456789LL, LLONG_MAX, LLONG_MIN})
            FUZZ_CHECK(!length_words(n, units).empty(), "a length written as nothing");
    }
    std::map<std::string, long long> optima;
    if (!read_optima(text, optima, err)) {
        check_refusal("read_optima", err, lines);
    } else {
        for (const auto& [task, optimum] : optima)
            FUZZ_CHECK(optimum >= 0, "optimum " + std::to_string(optimum) + " of " + task);
    }
    return 0;
}
