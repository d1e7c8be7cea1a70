// Fuzz target of the cost side file's reader: any bytes are read as algoritmi/<task>.costs.csv
// through read_cost_file, against stock lengths taken partly from the bytes themselves (so that
// rows are both accepted and refused for their length). Checks that a refusal names a line of the
// file in one line of words and leaves the costs as they were, that accepted costs name stock
// lengths only, each a whole number from 0 to the most a piece may cost that the file writes,
// and that the file written back from them reads as the same costs.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "planning/planning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<written_number> numbers = numbers_in(text);
    // A few lengths of every task, and the numbers of the file that are not multiples of 3.
    std::set<int> lengths = {0, 100, 3000, 6000, 12000, INT_MAX};
    for (const written_number& n : numbers) {
        if (n.negative || n.digits.size() > 10) continue;
        const long long v = std::stoll(n.digits);
        if (v <= INT_MAX && v % 3 != 0) lengths.insert(static_cast<int>(v));
    }

    const stock_costs before = {{1, 1}};
    stock_costs costs = before;
    const cost_file_result r = read_cost_file(input_file(data, size), lengths, costs);
    stock_costs parsed = before;
    const cost_file_result p = parse_cost_file(text, lengths, parsed);
    FUZZ_CHECK(r.status == p.status && r.line == p.line && r.what == p.what && costs == parsed,
               "the file and its text read differently");

    if (r.status == cost_file_status::malformed) {
        const long long lines = static_cast<long long>(split_lines(data, size).size());
        FUZZ_CHECK(r.line >= 1 && r.line <= lines,
                   "line " + std::to_string(r.line) + " of " + std::to_string(lines));
        FUZZ_CHECK(!r.what.empty() && r.what.find('\n') == std::string::npos &&
                       r.what.find('\r') == std::string::npos &&
                       r.what.find('\0') == std::string::npos,
                   "not one line of words: " + r.what);
        FUZZ_CHECK(costs == before, "a refused file changed the costs");
        return 0;
    }
    FUZZ_CHECK(r.status == cost_file_status::ok, "text read as neither accepted nor refused");

    for (const auto& [len, cost] : costs) {
        FUZZ_CHECK(lengths.count(len) > 0, std::to_string(len) + " is not a stock length");
        FUZZ_CHECK(cost >= 0 && cost <= max_piece_cost, "accepted the cost " + std::to_string(cost));
        bool written = false;
        for (const written_number& n : numbers) written = written || n.magnitude_is(cost);
        FUZZ_CHECK(written, "the cost " + std::to_string(cost) + " is not in the file");
    }
    stock_costs again;
    FUZZ_CHECK(parse_cost_file(cost_file_text(costs), lengths, again).status ==
                       cost_file_status::ok &&
                   again == costs,
               "the costs written back read differently: " + cost_file_text(costs));
    return 0;
}
