// Reads a result file into its blocks. The file may come from another program, be edited by hand
// or hold a block that an older writer left cut short, so every line is checked for its shape and
// a bad one spoils its own block only; what the plan means is checked elsewhere.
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

bool signs_only(const std::string& text, size_t at, size_t end) {
    for (; at < end; ++at)
        if (text[at] != '#') return false;
    return true;
}

// One line of a result file as the blocks see it: [at, end) without its line end, and the part
// before a marker that ends the line, if one does.
struct result_line {
    size_t at = 0, end = 0;
    size_t body_end = 0;  // end, or where a marker at the end of the line begins
    bool ends_in_marker() const { return body_end != end; }
    bool is_marker() const { return ends_in_marker() && body_end == at; }
};

// Calls on_line(line number, line) for every line that is not blank; false when a file has more
// lines than an int counts.
template <class OnLine>
bool for_each_line(const std::string& text, OnLine on_line) {
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        if (line == INT_MAX) return false;
        ++line;
        size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        if (end > at && text[end - 1] == '\r') --end;
        if (!blank(text, at, end)) {
            result_line l{at, end, end};
            if (end - at >= marker.size() &&
                text.compare(end - marker.size(), marker.size(), marker) == 0)
                l.body_end = end - marker.size();
            on_line(line, l);
        }
        at = next;
    }
    return true;
}

void damage(plan_block& b, int line, const std::string& what) {
    if (b.damaged()) return;  // the first fault names the block's damage
    b.damaged_line = line;
    b.damage = what;
}

std::string count_of(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool parse_result_text(const std::string& text, std::vector<plan_block>& blocks, file_error& err) {
    blocks.clear();
    err = {};
    const bool counted = for_each_line(text, [&](int line, const result_line& l) {
        if (err.line > 0) return;
        if (l.is_marker()) {
            blocks.push_back({line, {}, 0, {}});
            return;
        }
        if (signs_only(text, l.at, l.body_end)) {
            // The run's write ended within its marker: its block holds nothing to read.
            blocks.push_back({line, {}, 0, {}});
            damage(blocks.back(), line,
                   "a marker line cut short (the run's write of its block ended within it)");
        } else if (blocks.empty()) {
            err = {line, "text before the first \"" + marker + "\" line"};
            return;
        } else if (l.ends_in_marker()) {
            damage(blocks.back(), line,
                   "a line cut short, the next run's marker \"" + marker + "\" glued to its end");
        } else if (!blocks.back().damaged()) {
            plan_piece p;
            p.line = line;
            if (read_piece(text, l.at, l.end, p)) {
                blocks.back().pieces.push_back(std::move(p));
            } else {
                damage(blocks.back(), line,
                       "not a piece line (a stock length, a tab, and items each followed by "
                       "\"+\", all integers from -2147483648 to 2147483647)");
            }
        }
        if (l.ends_in_marker()) blocks.push_back({line, {}, 0, {}});
    });
    if (!counted) {
        err = {INT_MAX, "more lines than a result file may hold"};
        return false;
    }
    if (err.line > 0) return false;
    if (blocks.empty()) {
        err = {0, "no result block (a line \"" + marker + "\" starts each run)"};
        return false;
    }
    return true;
}

int count_result_blocks(const std::string& text) {
    int n = 0;
    for_each_line(text, [&](int, const result_line& l) {
        // As parse_result_text: a marker cut short makes a block, and so does a marker.
        n += signs_only(text, l.at, l.body_end) && !l.is_marker();
        n += l.ends_in_marker();
    });
    return n;
}

size_t good_blocks(const std::vector<plan_block>& blocks) {
    size_t n = 0;
    for (const plan_block& b : blocks) n += !b.damaged();
    return n;
}

bool pick_block(const std::vector<plan_block>& blocks, size_t wanted, size_t& index,
                file_error& err) {
    if (wanted > blocks.size() || blocks.empty()) {
        err = {0, "has " + count_of(blocks.size(), "block", "blocks") + ", no block " +
                      std::to_string(wanted)};
        return false;
    }
    index = wanted == 0 ? blocks.size() - 1 : wanted - 1;
    const plan_block& b = blocks[index];
    if (!b.damaged()) return true;
    err = {b.damaged_line, "block " + std::to_string(index + 1) + " of " +
                               std::to_string(blocks.size()) + " is damaged: " + b.damage +
                               "; the file holds " +
                               count_of(good_blocks(blocks), "good block", "good blocks")};
    return false;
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
