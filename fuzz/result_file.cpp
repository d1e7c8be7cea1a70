// Fuzz target of cutplan's result-file reader: any bytes are read as a result file, as cutplan
// report reads one, and every block accepted is checked against a small task. Checks that a
// refusal names a line that is not a marker, a piece line or blank; that what was accepted is
// exactly what the file says, line for line; and that the figures of every block add up.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cutplan/plan/plan.h"
#include "fuzz/support/fuzz_support.h"

namespace {

std::string without_cr(const std::string& line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// The line says what the piece holds: its numbers in order (leading zeros and "-0" allowed), one
// tab after the length, a "+" after every item and nothing after the last.
bool says(const std::string& line, const plan_piece& p) {
    std::vector<long long> numbers{p.stock_length};
    numbers.insert(numbers.end(), p.items.begin(), p.items.end());
    const std::vector<written_number> written = numbers_in(line);
    bool same = written.size() == numbers.size();
    for (size_t k = 0; same && k < numbers.size(); ++k) same = written[k].is(numbers[k]);
    return same && std::count(line.begin(), line.end(), '\t') == 1 &&
           std::count(line.begin(), line.end(), '+') == static_cast<long>(p.items.size()) &&
           !line.empty() && line.back() == '+';
}

// Two stock lengths, one finite and one unlimited, three wanted item lengths, a cut loss.
task_facts small_task() {
    task_facts t;
    t.cut_loss = 3;
    t.gd_cut = 100;
    t.offered = {6000, 12000};
    t.unlimited = {12000};
    t.finite_pieces = {{6000, 2}};
    t.wanted = {{2150, 3}, {1870, 2}, {615, 5}};
    t.item_pieces = 10;
    t.item_length = 2150 * 3 + 1870 * 2 + 615 * 5;
    return t;
}

void check_figures(const task_facts& task, const plan_block& block) {
    const plan_figures f = check_plan(task, block);
    FUZZ_CHECK(f.pieces == static_cast<long long>(block.pieces.size()), "pieces miscounted");
    FUZZ_CHECK(f.leftover == f.stock_length - f.item_length - f.cut_loss_total,
               "leftover is not stock - items - cut loss");
    FUZZ_CHECK(f.bad_count + f.good_count == f.pieces, "leftovers miscounted");
    FUZZ_CHECK(f.bad_total + f.good_total == f.leftover, "leftover totals do not add up");
    FUZZ_CHECK(f.valid == f.violations.empty(), "valid disagrees with the violations");
    FUZZ_CHECK(f.complete == (f.unplaced == 0), "complete disagrees with the unplaced items");
    FUZZ_CHECK(f.unplaced >= 0 && f.unplaced <= task.item_pieces, "unplaced out of range");
    long long grouped = 0;
    for (const plan_group& g : f.groups) grouped += g.count;
    FUZZ_CHECK(grouped == f.pieces, "groups do not hold every piece");
    int last = 0;
    for (const std::string& v : f.violations) {
        const long long line = named_line(v);
        const bool of_block = std::any_of(block.pieces.begin(), block.pieces.end(),
                                          [&](const plan_piece& p) { return p.line == line; });
        FUZZ_CHECK(of_block && line >= last, "violation not at a piece line, in order: " + v);
        last = static_cast<int>(line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text;
    FUZZ_CHECK(read_whole_file(input_file(data, size), text), "the input file was not read");
    FUZZ_CHECK(text.size() == size, "the input file was not read whole");
    const std::vector<std::string> lines = split_lines(data, size);
    std::vector<plan_block> blocks;
    file_error err;
    if (!parse_result_text(text, blocks, err)) {
        FUZZ_CHECK(!err.what.empty(), "a refusal says nothing");
        FUZZ_CHECK(err.line >= 0 && err.line <= static_cast<int>(lines.size()),
                   "refusal names line " + std::to_string(err.line));
        if (err.line > 0) {
            const std::string line = without_cr(lines[err.line - 1]);
            FUZZ_CHECK(!is_blank(line) && line != "##########",
                       "refused a blank or marker line " + std::to_string(err.line));
        }
        return 0;
    }

    // Every line that is not blank is a marker or a piece, written exactly as it was read.
    size_t accounted = 0;
    for (const plan_block& b : blocks) {
        FUZZ_CHECK(b.line >= 1 && without_cr(lines[b.line - 1]) == "##########",
                   "a block starts at a line that is not a marker");
        ++accounted;
        for (const plan_piece& p : b.pieces) {
            FUZZ_CHECK(!p.items.empty(), "a piece without items");
            FUZZ_CHECK(p.line >= 1 && says(without_cr(lines[p.line - 1]), p),
                       "piece line " + std::to_string(p.line) + " is not what the file says");
            ++accounted;
        }
    }
    const size_t written = static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return !is_blank(without_cr(l)); }));
    FUZZ_CHECK(accounted == written, "lines of the file left out of the blocks");

    const task_facts task = small_task();
    for (const plan_block& b : blocks) check_figures(task, b);
    return 0;
}
