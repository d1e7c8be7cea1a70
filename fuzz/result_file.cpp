// Fuzz target of cutplan's result-file reader: any bytes are read as a result file, as cutplan
// report reads one, and every whole block is checked against a small task. Checks that a refusal
// names the first line that is not blank, when it starts no block; that blocks start where a line
// ends in the marker or is all number signs, and only there; that a whole block holds exactly the
// piece lines up to the next block and a damaged one those before its damaged line; that the last
// block is picked exactly when it is whole; and that the figures of every whole block add up.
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

const std::string marker = "##########";

bool ends_in_marker(const std::string& line) {
    return line.size() >= marker.size() &&
           line.compare(line.size() - marker.size(), marker.size(), marker) == 0;
}

// A line of number signs only: a marker, or one cut short.
bool signs_only(const std::string& line) {
    return !line.empty() && line.find_first_not_of('#') == std::string::npos;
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
    std::vector<std::string> lines = split_lines(data, size);
    for (std::string& l : lines) l = without_cr(l);
    const int count = count_result_blocks(text);
    std::vector<plan_block> blocks;
    file_error err;
    if (!parse_result_text(text, blocks, err)) {
        FUZZ_CHECK(!err.what.empty(), "a refusal says nothing");
        FUZZ_CHECK(err.line >= 0 && err.line <= static_cast<int>(lines.size()),
                   "refusal names line " + std::to_string(err.line));
        if (err.line > 0) {
            // Text before the first marker: the first line that is not blank starts no block.
            const std::string& line = lines[err.line - 1];
            FUZZ_CHECK(!is_blank(line) && line != marker && !signs_only(line),
                       "refused a blank or marker line " + std::to_string(err.line));
            for (int k = 1; k < err.line; ++k)
                FUZZ_CHECK(is_blank(lines[k - 1]),
                           "refused line " + std::to_string(err.line) + " after another");
        } else {
            FUZZ_CHECK(count == 0, "a file with blocks refused as having none");
        }
        return 0;
    }
    FUZZ_CHECK(count == static_cast<int>(blocks.size()), "the blocks counted apart differ");

    // Blocks start where a line ends in the marker or is all number signs, and only there; the
    // lines between them are the pieces of a whole block, or pieces up to the damage.
    int starts = 0;
    for (const std::string& l : lines) starts += ends_in_marker(l) + (signs_only(l) && l != marker);
    FUZZ_CHECK(starts == count, "a block start left out, or one made up");
    for (size_t k = 0; k < blocks.size(); ++k) {
        const plan_block& b = blocks[k];
        const int next =
            k + 1 < blocks.size() ? blocks[k + 1].line : static_cast<int>(lines.size()) + 1;
        FUZZ_CHECK(b.line >= 1 && b.line <= next, "blocks out of order");
        const std::string& first = lines[b.line - 1];
        FUZZ_CHECK(ends_in_marker(first) || signs_only(first),
                   "a block starts at a line that is no marker");
        FUZZ_CHECK(b.damaged() == !b.damage.empty(), "damage without a reason, or the reverse");
        const int end = b.damaged() ? b.damaged_line : next;
        if (b.damaged()) {
            FUZZ_CHECK(b.damaged_line >= b.line && b.damaged_line <= next &&
                           b.damaged_line <= static_cast<int>(lines.size()),
                       "damaged at a line outside the block");
            const std::string& bad = lines[b.damaged_line - 1];
            FUZZ_CHECK(!is_blank(bad) && bad != marker, "damaged by a blank or marker line");
            if (b.damaged_line == next)
                FUZZ_CHECK(ends_in_marker(bad), "damaged at the next block");
        } else {
            // The next block begins on a line of its own: a line cut short before it would have
            // damaged this one.
            FUZZ_CHECK(b.line < next, "a whole block shares its line");
            if (k + 1 < blocks.size())
                FUZZ_CHECK(signs_only(lines[next - 1]), "a whole block ends at a glued marker");
        }
        size_t at = 0;
        for (int line = b.line + 1; line < end; ++line) {
            if (is_blank(lines[line - 1])) continue;
            FUZZ_CHECK(at < b.pieces.size() && b.pieces[at].line == line,
                       "line " + std::to_string(line) + " is not among the block's pieces");
            FUZZ_CHECK(!b.pieces[at].items.empty(), "a piece without items");
            FUZZ_CHECK(says(lines[line - 1], b.pieces[at]),
                       "piece line " + std::to_string(line) + " is not what the file says");
            ++at;
        }
        FUZZ_CHECK(at == b.pieces.size(), "pieces from lines outside the block");
    }

    // The last block, as report, summary and solve take it: picked exactly when it is whole.
    size_t index = 0;
    file_error pick_err;
    if (pick_block(blocks, 0, index, pick_err)) {
        FUZZ_CHECK(!blocks.back().damaged() && index + 1 == blocks.size(), "picked a wrong block");
    } else {
        FUZZ_CHECK(blocks.back().damaged() && pick_err.line == blocks.back().damaged_line &&
                       pick_err.what.find(std::to_string(good_blocks(blocks)) + " good") !=
                           std::string::npos,
                   "a whole last block refused, or the refusal misses its line: " + pick_err.what);
    }
    FUZZ_CHECK(!pick_block(blocks, blocks.size() + 1, index, pick_err) && pick_err.line == 0,
               "a block past the end picked");

    const task_facts task = small_task();
    for (const plan_block& b : blocks)
        if (!b.damaged()) check_figures(task, b);
    return 0;
}
