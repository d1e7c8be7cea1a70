// Reads the one-dimensional benchmark format that researchers exchange: the number of item
// lengths, the capacity, then "length demand" lines. The task made of it cuts every item from
// one unlimited stock length, the capacity.
#include <climits>

#include "cutplan/import/import.h"

namespace {

// The blank- or tab-separated words of text[at, end).
std::vector<std::string> words_of(const std::string& text, size_t at, size_t end) {
    // A run of spaces and tabs yields no empty word, so " 3\t 7 " gives {"3", "7"}.
    std::vector<std::string> words;
    while (at < end) {
        while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
        size_t k = at;
        while (k < end && text[k] != ' ' && text[k] != '\t') ++k;
        if (k > at) words.push_back(text.substr(at, k - at));
        at = k;
    }
    return words;
}

// The numbers of one line: exactly as many as names, each a 32-bit integer.
bool line_numbers(const std::vector<std::string>& words, const std::vector<std::string>& names,
                  int line, const std::string& shape, std::vector<int>& values, file_error& err) {
    // A wrong count of words is told with the caller's shape message, not with a complaint about a
    // single number.
    if (words.size() != names.size()) {
        err = {line, shape};
        return false;
    }
    values.assign(names.size(), 0);
    std::string problem;
    for (size_t k = 0; k < names.size(); ++k) {
        // csv_integer refuses anything that is not a whole number within 32 bits, with a message
        // that names the value by names[k].
        if (!csv_integer(words[k], names[k], values[k], problem)) {
            err = {line, problem};
            return false;
        }
    }
    return true;
}

}  // namespace

// A line-by-line state machine: announced and capacity stay -1 until their lines are read, so a
// blank line at any point changes nothing. Line numbers count every line, blank ones too, so
// messages match the file as an editor shows it.
bool read_bpplib(const std::string& text, std::vector<task_line>& stock,
                 std::vector<task_line>& items, std::vector<file_error>& notes, file_error& err) {
    stock.clear();
    items.clear();
    int announced = -1, capacity = -1, first_line = 0, lines_read = 0;
    long long pieces = 0;
    std::map<int, size_t> row_of;
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        ++line;
        size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        // A CRLF line end loses its carriage return, so "3\r" does not become a word with '\r' in
        // it.
        if (end > at && text[end - 1] == '\r') --end;
        const std::vector<std::string> words = words_of(text, at, end);
        at = next;
        if (words.empty()) continue;
        std::vector<int> v;
        if (announced < 0) {
            if (!line_numbers(words, {"number of item lengths"}, line,
                              "the first line must hold the number of item lengths alone", v, err))
                return false;
            if (v[0] <= 0) {
                err = {line, "the number of item lengths must be above 0"};
                return false;
            }
            announced = v[0];
            first_line = line;
        } else if (capacity < 0) {
            if (!line_numbers(words, {"capacity"}, line,
                              "the second line must hold the capacity alone", v, err))
                return false;
            if (v[0] <= 0) {
                err = {line, "capacity " + std::to_string(v[0]) + ": it must be above 0"};
                return false;
            }
            capacity = v[0];
            // The capacity becomes the only stock row; a count of -1 marks unlimited supply.
            stock.push_back({capacity, -1, line});
        } else {
            // Checked before the line is parsed, so an extra line is refused for its number even
            // when its words are malformed.
            if (lines_read == announced) {
                err = {line, "more item lines than the " + std::to_string(announced) +
                                 " that line " + std::to_string(first_line) + " announces"};
                return false;
            }
            if (!line_numbers(words, {"length", "demand"}, line,
                              "an item line must hold a length and a demand", v, err))
                return false;
            if (v[0] <= 0) {
                err = {line, "length " + std::to_string(v[0]) + ": a length must be above 0"};
                return false;
            }
            // The capacity is always known here, because item lines are read only after it.
            if (v[0] > capacity) {
                err = {line, "length " + std::to_string(v[0]) + " is longer than the capacity " +
                                 std::to_string(capacity)};
                return false;
            }
            if (v[1] < 0) {
                err = {line, "demand " + std::to_string(v[1]) + " is negative"};
                return false;
            }
            // The running sum covers every demand, repeated lengths included, so that no total and
            // no merged count can pass INT_MAX.
            pieces += v[1];
            if (pieces > INT_MAX) {
                err = {line, "the demands add up beyond 2147483647 pieces"};
                return false;
            }
            ++lines_read;
            const task_line row{v[0], v[1], line};
            // A repeated length is merged into its first row, which keeps its own line number.
            // lines_read still counts the repeat, so the announced number counts lines: announcing
            // 2 with "5 1" and "5 2" gives one row of 5 with demand 3, and a note.
            const auto found = row_of.find(row.length);
            if (found == row_of.end()) {
                row_of.emplace(row.length, items.size());
                items.push_back(row);
            } else {
                task_line& first = items[found->second];
                first.count += row.count;  // within 32 bits: every demand is in pieces
                notes.push_back({line, "length " + std::to_string(row.length) + " repeats line " +
                                           std::to_string(first.line) +
                                           ": the demands are added up (now " +
                                           std::to_string(first.count) + ")"});
            }
        }
    }
    if (announced < 0) {
        err = {0, "holds no number of item lengths"};
        return false;
    }
    if (capacity < 0) {
        err = {first_line, "no capacity line follows the number of item lengths"};
        return false;
    }
    // Too few item lines are reported at the line that announces their number.
    if (lines_read < announced) {
        err = {first_line, "announces " + std::to_string(announced) +
                               " item lengths, the file has " + std::to_string(lines_read)};
        return false;
    }
    return true;
}
