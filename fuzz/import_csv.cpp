// Fuzz target of the CSV import: any bytes are read as CSV, as a stock table, as an items table,
// as a label side file and as a table of optima, as cutplan import csv and cutplan summary read
// them. Checks that a refusal names a line of the file, that records written back as CSV read the
// same, and that an accepted table becomes a task that the solvers' reader takes line for line.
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

void check_lines(const char* reader, const std::vector<file_error>& notes,
                 const std::vector<task_line>& rows, int lines) {
    for (const file_error& n : notes)
        FUZZ_CHECK(n.line >= 1 && n.line <= lines,
                   std::string(reader) + " note at line " + std::to_string(n.line) + ": " + n.what);
    std::set<int> lengths;
    for (const task_line& r : rows) {
        FUZZ_CHECK(
            r.line >= 1 && r.line <= lines && r.length > 0 && lengths.insert(r.length).second,
            std::string(reader) + " row at line " + std::to_string(r.line) + " length " +
                std::to_string(r.length));
    }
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

    imported_task t;
    std::vector<file_error> notes;
    if (!read_stock_csv(text, t.stock, notes, err)) {
        check_refusal("read_stock_csv", err, lines);
    } else {
        check_lines("read_stock_csv", notes, t.stock, lines);
        for (const task_line& s : t.stock)
            FUZZ_CHECK(s.count >= -1, "stock count " + std::to_string(s.count));
    }
    notes.clear();
    if (!read_items_csv(text, t.items, t.labels, notes, err)) {
        check_refusal("read_items_csv", err, lines);
    } else {
        check_lines("read_items_csv", notes, t.items, lines);
        long long pieces = 0;
        for (const task_line& i : t.items) {
            FUZZ_CHECK(i.count >= 0, "item count " + std::to_string(i.count));
            pieces += i.count;
        }
        FUZZ_CHECK(pieces <= INT_MAX, "item pieces beyond 32 bits accepted");
        std::set<int> lengths;
        for (const task_line& i : t.items) lengths.insert(i.length);
        for (const auto& [length, labels] : t.labels) {
            FUZZ_CHECK(lengths.count(length) && !labels.empty(),
                       "labels of length " + std::to_string(length) + ", which no item has");
            for (const std::string& l : labels)
                FUZZ_CHECK(!l.empty() && l == csv_trimmed(l), "label \"" + l + "\" not trimmed");
        }
        std::map<int, std::vector<std::string>> back;
        FUZZ_CHECK(read_labels(labels_text(t), back, err), "side file refused: " + err.what);
        FUZZ_CHECK(back == t.labels, "labels read back from the side file differ");
    }
    if (!t.stock.empty() && !t.items.empty()) check_task(t);

    std::map<int, std::vector<std::string>> labels;
    if (!read_labels(text, labels, err)) check_refusal("read_labels", err, lines);
    std::map<std::string, long long> optima;
    if (!read_optima(text, optima, err)) {
        check_refusal("read_optima", err, lines);
    } else {
        for (const auto& [task, optimum] : optima)
            FUZZ_CHECK(optimum >= 0, "optimum " + std::to_string(optimum) + " of " + task);
    }
    return 0;
}
