// Reads a result file into its blocks. The file may come from another program or be edited by
// hand, so every line is checked for its shape; what the plan means is checked elsewhere.
#include "cutplan/plan/plan.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>

namespace {

const std::string marker = "##########";

// A decimal integer with an optional minus sign at text[at], within 32 bits; advances at.
bool read_number(const std::string& text, size_t& at, size_t end, int& value) {
    size_t k = at;
    const bool negative = k < end && text[k] == '-';
    if (negative) ++k;
    if (k >= end || text[k] < '0' || text[k] > '9') return false;
    long long v = 0;
    for (; k < end && text[k] >= '0' && text[k] <= '9'; ++k) {
        v = v * 10 + (text[k] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    at = k;
    return true;
}

// "length<TAB>item+item+...+", the whole of [at, end).
bool read_piece(const std::string& text, size_t at, size_t end, plan_piece& p) {
    if (!read_number(text, at, end, p.stock_length)) return false;
    if (at >= end || text[at] != '\t') return false;
    ++at;
    p.items.clear();
    while (at < end) {
        int item = 0;
        if (!read_number(text, at, end, item)) return false;
        if (at >= end || text[at] != '+') return false;
        ++at;
        p.items.push_back(item);
    }
    return !p.items.empty();
}

bool blank(const std::string& text, size_t at, size_t end) {
    for (; at < end; ++at)
        if (text[at] != ' ' && text[at] != '\t') return false;
    return true;
}

}  // namespace

bool parse_result_text(const std::string& text, std::vector<plan_block>& blocks, file_error& err) {
    blocks.clear();
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        if (line == INT_MAX) {
            err = {line, "more lines than a result file may hold"};
            return false;
        }
        ++line;
        size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        if (end > at && text[end - 1] == '\r') --end;
        if (blank(text, at, end)) {
            at = next;
            continue;
        }
        if (text.compare(at, end - at, marker) == 0) {
            blocks.push_back({line, {}});
        } else {
            plan_piece p;
            p.line = line;
            if (blocks.empty()) {
                err = {line, "text before the first \"" + marker + "\" line"};
                return false;
            }
            if (!read_piece(text, at, end, p)) {
                err = {line,
                       "not a piece line (a stock length, a tab, and items each followed by "
                       "\"+\", all integers from -2147483648 to 2147483647)"};
                return false;
            }
            blocks.back().pieces.push_back(std::move(p));
        }
        at = next;
    }
    if (blocks.empty()) {
        err = {0, "no result block (a line \"" + marker + "\" starts each run)"};
        return false;
    }
    return true;
}

bool read_whole_file(const std::string& path, std::string& text) {
    text.clear();
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) text.append(buf, n);
    return !std::ferror(file.get());
}
