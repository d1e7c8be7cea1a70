// The table of known optima that batch and summary compare plans with, and the benchmark tools
// read beside their files: a CSV file with a task or file column and an optimum column.
#include <algorithm>

#include "cutplan/import/import.h"

// Clears optima, then maps each task name to its optimum. It stops at the first bad row, returning
// false with err set. Rows read before that row stay in optima.
bool read_optima(const std::string& text, std::map<std::string, long long>& optima,
                 file_error& err) {
    optima.clear();
    std::vector<csv_record> records, data;
    if (!parse_csv(text, records, err)) return false;
    std::vector<int> col;
    if (!csv_columns(records, {{"task"}, {"file"}, {"optimum"}}, {false, false, true}, true, col,
                     data, err))
        return false;
    // At least one name column must be present. When both are present, the task column is used
    // (see name_col below).
    if (col[0] < 0 && col[1] < 0) {
        err = {records.front().line, "the header names neither a \"task\" nor a \"file\" column"};
        return false;
    }
    std::map<std::string, int> line_of;
    for (const csv_record& r : data) {
        const int name_col = col[0] >= 0 ? col[0] : col[1];
        if (static_cast<size_t>(std::max(name_col, col[2])) >= r.fields.size()) {
            err = {r.line, "a row without its task and optimum"};
            return false;
        }
        std::string name = csv_trimmed(r.fields[static_cast<size_t>(name_col)]);
        // A file column names a file, so its last extension is dropped: "cut12.in" becomes
        // "cut12". A name that starts with its only dot, such as ".in", is kept whole.
        if (col[0] < 0) {
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos && dot > 0) name.erase(dot);
        }
        int optimum = 0;
        std::string problem;
        if (!csv_integer(r.fields[static_cast<size_t>(col[2])], "optimum", optimum, problem)) {
            err = {r.line, problem};
            return false;
        }
        if (optimum < 0) {
            err = {r.line, "optimum " + std::to_string(optimum) + " is negative"};
            return false;
        }
        // A name repeated with the same optimum passes without a message. A different optimum is
        // refused, and the message quotes the first line, which line_of records only for a fresh
        // name.
        const auto [at, fresh] = optima.emplace(name, optimum);
        if (!fresh && at->second != optimum) {
            err = {r.line, "task " + name + " has optimum " + std::to_string(at->second) +
                               " on line " + std::to_string(line_of[name]) + ", here " +
                               std::to_string(optimum)};
            return false;
        }
        if (fresh) line_of[name] = r.line;
    }
    return true;
}
