// The cost side file beside a task, algoritmi/<task>.costs.csv: what a piece of each stock length
// costs, where that is not its length. ZELORlp reads it after the task, whose stock lengths it
// must name. A small library of its own (standard library only), so that a program that writes
// the file for an order and the fuzz target link it alone.
#include <cerrno>
#include <cstdio>

#include "planning/planning.h"

namespace {

const char* const header_names[2] = {"length", "cost"};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A cell as a message quotes it: at most 24 bytes, a NUL as \0 and other control bytes in hex,
// so that the message stays one line.
std::string quoted(const std::string& cell) {
    std::string out = "\"";
    for (size_t k = 0; k < cell.size() && k < 24; ++k) {
        const unsigned char c = static_cast<unsigned char>(cell[k]);
        if (c == 0) {
            out += "\\0";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (cell.size() > 24) out += "...";
    return out + "\"";
}

// A number cell as a message shows it: at most 24 bytes (it holds a sign and digits only).
std::string shown(const std::string& cell) {
    return cell.size() <= 24 ? cell : cell.substr(0, 24) + "...";
}

bool same_word(const std::string& cell, const char* word) {
    size_t k = 0;
    for (; word[k] != '\0'; ++k) {
        if (k >= cell.size()) return false;
        char c = cell[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return k == cell.size();
}

// A whole number: an optional sign and decimal digits. Its value where it has at most 18
// digits after the leading zeros; beyond that only that it is huge, with its sign.
struct whole_number {
    bool ok = false;
    bool negative = false;
    bool huge = false;
    long long value = 0;
};

whole_number whole_of(const std::string& cell) {
    whole_number n;
    size_t k = 0;
    if (k < cell.size() && (cell[k] == '-' || cell[k] == '+')) n.negative = cell[k++] == '-';
    if (k == cell.size()) return n;
    int digits = 0;
    for (; k < cell.size(); ++k) {
        if (cell[k] < '0' || cell[k] > '9') return n;
        if (digits == 0 && cell[k] == '0') continue;
        if (++digits > 18) {
            n.huge = true;
            continue;
        }
        n.value = n.value * 10 + (cell[k] - '0');
    }
    if (n.negative) n.value = -n.value;
    n.ok = true;
    return n;
}

}  // namespace

cost_file_result parse_cost_file(const std::string& text, const std::set<int>& lengths,
                                 stock_costs& out) {
    stock_costs costs;
    std::map<int, long long> line_of;  // length -> the line that gave its cost
    bool header = false;
    long long line = 0;
    size_t at = 0;
    // The text ends after its last line feed: n line feeds make n lines, and one more where
    // bytes follow the last.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(at, end - at);
        at = end + 1;
        ++line;
        // A byte-order mark, as spreadsheets write one, before the header.
        if (line == 1 && row.compare(0, 3, "\xEF\xBB\xBF") == 0) row.erase(0, 3);
        if (trimmed(row).empty()) continue;
        std::vector<std::string> cells;
        size_t from = 0;
        for (size_t comma; (comma = row.find(',', from)) != std::string::npos; from = comma + 1)
            cells.push_back(trimmed(row.substr(from, comma - from)));
        cells.push_back(trimmed(row.substr(from)));
        const auto refuse = [&](const std::string& what) {
            return cost_file_result{cost_file_status::malformed, line, what};
        };
        if (!header) {
            if (cells.size() != 2 || !same_word(cells[0], header_names[0]) ||
                !same_word(cells[1], header_names[1]))
                return refuse("expected the header \"length,cost\"");
            header = true;
            continue;
        }
        if (cells.size() != 2)
            return refuse("expected two cells, a length and its cost, not " +
                          std::to_string(cells.size()));
        const whole_number length = whole_of(cells[0]);
        if (!length.ok) return refuse("the length " + quoted(cells[0]) + " is not a whole number");
        if (length.huge || length.value < INT_MIN || length.value > INT_MAX ||
            !lengths.count(static_cast<int>(length.value)))
            return refuse("the length " + shown(cells[0]) + " is not a stock length of the task");
        const int len = static_cast<int>(length.value);
        const std::string of = " of the length " + std::to_string(len);
        const whole_number cost = whole_of(cells[1]);
        if (!cost.ok) return refuse("the cost " + quoted(cells[1]) + of + " is not a whole number");
        if (cost.negative && (cost.huge || cost.value < 0))
            return refuse("the cost " + shown(cells[1]) + of + " is below 0");
        if (cost.huge || cost.value > max_piece_cost)
            return refuse("the cost " + shown(cells[1]) + of +
                          " is above the most a piece may cost, " + std::to_string(max_piece_cost));
        const auto [it, fresh] = line_of.emplace(len, line);
        if (!fresh)
            return refuse("the length " + std::to_string(len) + " has its cost on line " +
                          std::to_string(it->second) + " already");
        costs[len] = cost.value;
    }
    if (!header)
        return {cost_file_status::malformed, 1,
                "the file is empty; expected the header \"length,cost\""};
    out = std::move(costs);
    return {};
}

cost_file_result read_cost_file(const std::string& path, const std::set<int>& lengths,
                                stock_costs& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // Without the file every piece costs its length; a file that is there but cannot be
        // read is refused.
        if (errno == ENOENT) return {cost_file_status::absent, 0, ""};
        return {cost_file_status::cannot_open, 0, ""};
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A folder opens, and fails on its first read.
    if (failed) return {cost_file_status::cannot_open, 0, ""};
    return parse_cost_file(text, lengths, out);
}

std::string cost_file_text(const stock_costs& costs) {
    std::string out = "length,cost\n";
    for (const auto& [len, cost] : costs)
        out += std::to_string(len) + "," + std::to_string(cost) + "\n";
    return out;
}

std::string cost_file_path(const std::string& folder, const std::string& task) {
    return folder + task + ".costs.csv";
}
