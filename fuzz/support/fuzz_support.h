// What every fuzz target shares: a failed check that stops the run with its message, so that the
// fuzzing engine keeps the input and the replay test fails; the input's bytes as a real file; and
// the integers written in a text, to compare what a reader accepted with what the file says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The entry point the fuzzing engine (or the replay driver) calls once per input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

[[noreturn]] void fuzz_fail(const char* check, const std::string& detail);  // prints, aborts

// Stops the run when cond is false; detail says what the input did.
#define FUZZ_CHECK(cond, detail)                 \
    do {                                         \
        if (!(cond)) fuzz_fail(#cond, (detail)); \
    } while (0)

// A path that opens a file holding exactly the given bytes: one unlinked temporary file per
// process, rewritten for every input, so that nothing is left behind when a run is killed.
const std::string& input_file(const uint8_t* data, size_t size);

// The text split at line feeds only, as the readers count lines: n line feeds give n + 1 lines.
std::vector<std::string> split_lines(const uint8_t* data, size_t size);

// An integer as the text writes it: its sign and its digits without leading zeros ("0" for
// zero), however many. Kept as text, so that a number beyond every integer type keeps its digits
// and the checks compare without arithmetic that a file's numbers could overflow.
struct written_number {
    bool negative = false;  // a "-" directly before the digits ("-0" is 0 all the same)
    std::string digits;     // the magnitude, never empty

    bool is(long long n) const;                // n is this number, sign included
    bool magnitude_is(long long n) const;      // n is this number with or without its sign
    bool ends_with_digits_of(long long n) const;  // |n| written out ends these digits, shorter
};

// Every integer written in text, in order: a run of digits with the sign directly before it, as
// "%d" reads it.
std::vector<written_number> numbers_in(const std::string& text);

// N of a problem that begins "line N: ", or 0 when it does not begin that way.
long long named_line(const std::string& problem);
