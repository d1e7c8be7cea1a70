// Fuzz target of the benchmark import: any bytes are read as a file of the one-dimensional
// benchmark format, as cutplan import bpplib reads it. Checks that a refusal names a line of the
// file, that an accepted file gives one unlimited stock length and items that fit it, each length
// written on the line named for it, and that the task written is read back line for line by the
// solvers' reader.
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cutplan/import/import.h"
#include "fuzz/support/fuzz_support.h"
#include "instance/instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = split_lines(data, size);
    const long long n_lines = static_cast<long long>(lines.size());

    std::vector<task_line> stock, items;
    std::vector<file_error> notes;
    file_error err;
    if (!read_bpplib(text, stock, items, notes, err)) {
        FUZZ_CHECK(err.line >= 0 && err.line <= n_lines && !err.what.empty(),
                   "refused at line " + std::to_string(err.line) + " of " +
                       std::to_string(n_lines) + ": " + err.what);
        return 0;
    }

    FUZZ_CHECK(stock.size() == 1 && stock[0].count == -1 && stock[0].length > 0,
               "not one unlimited stock length");
    const int capacity = stock[0].length;
    FUZZ_CHECK(!items.empty(), "a task with no item length accepted");
    std::set<int> lengths;
    long long pieces = 0;
    int previous = stock[0].line;
    for (const task_line& i : items) {
        const std::string where = "item at line " + std::to_string(i.line);
        FUZZ_CHECK(i.line > previous && i.line <= n_lines, where + " out of order");
        previous = i.line;
        FUZZ_CHECK(i.length > 0 && i.length <= capacity && i.count >= 0,
                   where + ": length " + std::to_string(i.length) + ", demand " +
                       std::to_string(i.count) + ", capacity " + std::to_string(capacity));
        FUZZ_CHECK(lengths.insert(i.length).second, where + " repeats a length");
        const std::vector<written_number> nums = numbers_in(lines[static_cast<size_t>(i.line - 1)]);
        FUZZ_CHECK(nums.size() == 2 && nums[0].is(i.length), where + " is not written there");
        pieces += i.count;
    }
    FUZZ_CHECK(pieces <= INT_MAX, "demands beyond 32 bits accepted");
    for (const file_error& n : notes)
        FUZZ_CHECK(n.line > stock[0].line && n.line <= n_lines,
                   "note at line " + std::to_string(n.line));

    imported_task t;
    t.stock = stock;
    t.items = items;
    const std::string task = task_text(t);
    task_file back;
    const read_result r = read_task_file(
        input_file(reinterpret_cast<const uint8_t*>(task.data()), task.size()), back);
    FUZZ_CHECK(r.status == read_status::ok, "the solvers refuse the task written: " + r.problem);
    FUZZ_CHECK(back.stock_lines.size() == 1 && back.stock_lines[0].length == capacity &&
                   back.stock_lines[0].count == -1 && back.item_lines.size() == items.size(),
               "the task read back differs: " + task);
    for (size_t k = 0; k < items.size(); ++k)
        FUZZ_CHECK(back.item_lines[k].length == items[k].length &&
                       back.item_lines[k].count == items[k].count,
                   "item line " + std::to_string(k) + " read back differs");
    return 0;
}
