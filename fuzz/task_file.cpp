// Fuzz target of the task reader and its expansion: any bytes are read as a task file through
// read_task_file, as the solver reads algoritmi/<task>.in, and the lines it read (all of them,
// or those before a refused line, as load_input does) are expanded with the built-in unlimited
// marker and with a configured one. Checks that a refusal names a line of the file, that what
// was accepted is what the file says, and that the template holds what the item lines ask for.
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "instance/instance.h"
#include "run/run.h"

namespace {

// Pieces the expansion may place in the template: 256 KiB of lengths, far within the memory
// limit the fuzzing engine runs with, and few enough to keep every input fast. Each task is also
// expanded with a limit as small as its file, so that refusals part-way through a line are met.
constexpr long long max_pieces = 1 << 16;

std::string where(const task_line& l) {
    return "line " + std::to_string(l.line) + " (" + std::to_string(l.length) + ", " +
           std::to_string(l.count) + ")";
}

// Whether n was written on the line as as_written, or without the sign that the one-character
// skip after the previous line may have taken. With tail, n may also be the last digits of what
// was written: the peek that ends the stock section takes two characters, and of a line such as
// "-50 2" the separator is the "-5" and the first item line "0 2".
bool written(long long n, const written_number& as_written, bool tail) {
    return as_written.magnitude_is(n) || (tail && as_written.ends_with_digits_of(n));
}

// The header's three numbers begin the first line that is not blank, and each stock and item
// line's two numbers stand next to each other on the line it names, in non-decreasing order.
void check_lines_as_written(const std::vector<std::string>& lines, const task_file& task) {
    const long long n_lines = static_cast<long long>(lines.size());
    size_t header = 0;
    while (header + 1 < lines.size() &&
           lines[header].find_first_not_of(" \t\r\v\f") == std::string::npos)
        ++header;
    const std::vector<written_number> head = numbers_in(lines[header]);
    FUZZ_CHECK(head.size() >= 3 && head[0].is(task.seconds) && head[1].is(task.cut_loss) &&
                   head[2].is(task.gd_cut),
               "header " + std::to_string(task.seconds) + " " + std::to_string(task.cut_loss) +
                   " " + std::to_string(task.gd_cut) + " is not on line " +
                   std::to_string(header + 1));

    long long previous = static_cast<long long>(header) + 1;
    for (const auto* section : {&task.stock_lines, &task.item_lines}) {
        for (const task_line& l : *section) {
            FUZZ_CHECK(l.line >= previous && l.line <= n_lines,
                       where(l) + " out of order or beyond the file's " + std::to_string(n_lines) +
                           " lines");
            previous = l.line;
            const std::vector<written_number> nums = numbers_in(lines[l.line - 1]);
            bool found = false;
            const bool tail = &l == task.item_lines.data();  // right after the separator
            for (size_t k = 0; k + 1 < nums.size() && !found; ++k)
                found = written(l.length, nums[k], tail) && written(l.count, nums[k + 1], false);
            FUZZ_CHECK(found, where(l) + " is not written on its line");
        }
    }
    for (const task_line& l : task.item_lines)
        FUZZ_CHECK(l.count >= 0, where(l) + " accepted with a negative count");
}

// What the template must hold after an accepted expansion of the task with the given marker.
void check_template(const task_file& task, int marker, long long limit, const expanded_task& x) {
    std::vector<int> items;
    for (const task_line& l : task.item_lines) items.insert(items.end(), l.count, l.length);
    FUZZ_CHECK(x.items == items, "the items are not exactly the pieces the item lines ask for");
    FUZZ_CHECK(x.n_item == static_cast<long long>(x.items.size()), "n_item");
    FUZZ_CHECK(x.n_stock == static_cast<long long>(x.stock.size()), "n_stock");
    FUZZ_CHECK(
        static_cast<long long>(x.items.size()) + static_cast<long long>(x.stock.size()) <= limit,
        "more pieces than the limit");

    // The first finite line of a length gives its count; every marker line gives an entry.
    std::map<int, int> finite;
    std::set<int> unlimited;
    for (const task_line& s : task.stock_lines) {
        if (s.count == marker) {
            unlimited.insert(s.length);
        } else {
            finite.emplace(s.length, s.count);
        }
    }
    std::map<int, long long> pieces;  // length -> pieces in the template's stock
    for (size_t k = 0, end = 0; k < x.stock.size(); k = end) {  // the template's runs of a length
        while (end < x.stock.size() && x.stock[end] == x.stock[k]) ++end;
        pieces[x.stock[k]] += static_cast<long long>(end - k);
    }

    std::set<int> keys;
    for (const auto& entry : x.inf_stock) keys.insert(entry.first);
    FUZZ_CHECK(keys == unlimited, "inf_stock does not hold exactly the unlimited lengths");

    long long from_unlimited = 0;
    for (const auto& [length, n] : pieces) {
        const auto f = finite.find(length);
        const long long finite_count = f == finite.end() || f->second < 0 ? 0 : f->second;
        const auto inf = x.inf_stock.find(length);
        const std::string what = "stock length " + std::to_string(length);
        if (inf == x.inf_stock.end()) {
            FUZZ_CHECK(n <= finite_count, what + " gives more pieces than its finite count");
        } else {
            FUZZ_CHECK(inf->second.first >= 0 && inf->second.first <= finite_count &&
                           inf->second.first <= n,
                       what + ": finite pieces beyond its finite count");
            FUZZ_CHECK(inf->second.second == 0, what + ": usage counter not 0");
            from_unlimited += n - inf->second.first;
        }
        // A length gives an item line at most as many pieces as the line asks for.
        long long asked = 0;
        for (const task_line& l : task.item_lines)
            if (l.length <= length) asked += unlimited.count(length) ? 2LL * l.count : l.count;
        FUZZ_CHECK(n <= asked, what + " gives more pieces than the items it fits ask for");
    }
    FUZZ_CHECK(x.n_inf_stock == -1 || x.n_inf_stock > 0, "n_inf_stock is 0 or below -1");
    FUZZ_CHECK(from_unlimited == (x.n_inf_stock == -1 ? 0 : x.n_inf_stock),
               "n_inf_stock " + std::to_string(x.n_inf_stock) + " against " +
                   std::to_string(from_unlimited) + " pieces of unlimited lengths");
}

void check_expansion(const task_file& task, int marker, long long limit) {
    expanded_task x;
    const read_result r = expand_task(task, marker, limit, x);
    const std::string with =
        " (marker " + std::to_string(marker) + ", limit " + std::to_string(limit) + ")";
    if (r.status == read_status::ok) {
        check_template(task, marker, limit, x);
        return;
    }
    FUZZ_CHECK(r.status == read_status::malformed, "expansion neither accepted nor refused");
    const long long line = named_line(r.problem);
    bool an_item_line = false;
    for (const task_line& l : task.item_lines) an_item_line = an_item_line || l.line == line;
    FUZZ_CHECK(an_item_line, "refused expansion names no item line: " + r.problem + with);
    // Refused before allocating: what was placed fits the limit, with the vectors' growth.
    FUZZ_CHECK(x.items.capacity() + x.stock.capacity() <= 2 * static_cast<size_t>(limit),
               "allocated beyond the limit before refusing" + with);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_state();
    task_file task;
    const read_result r = read_task_file(input_file(data, size), task);
    const std::vector<std::string> lines = split_lines(data, size);

    FUZZ_CHECK(r.status != read_status::cannot_open, "a file was reported as not openable");
    if (r.status == read_status::malformed) {
        const long long line = named_line(r.problem);
        FUZZ_CHECK(line >= 1 && line <= static_cast<long long>(lines.size()),
                   "refusal names no line of the file's " + std::to_string(lines.size()) + ": " +
                       r.problem);
    }
    if (r.status == read_status::ok || !task.stock_lines.empty() || !task.item_lines.empty())
        check_lines_as_written(lines, task);

    for (long long limit : {max_pieces, static_cast<long long>(size)}) {
        check_expansion(task, inf_stock_input, limit);
        if (!task.stock_lines.empty() && task.stock_lines.front().count != inf_stock_input)
            check_expansion(task, task.stock_lines.front().count, limit);
    }
    return 0;
}
