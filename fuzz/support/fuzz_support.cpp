// The helpers of fuzz_support.h, linked into every fuzz target.
#include "fuzz/support/fuzz_support.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Aborts rather than returning, so the fuzzing engine keeps the input as a crash and the replay
// driver stops with a failure.
void fuzz_fail(const char* check, const std::string& detail) {
    std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", check, detail.c_str());
    std::abort();
}

// The temporary file and its path are made once per process; every later call reuses them and only
// rewrites the bytes.
const std::string& input_file(const uint8_t* data, size_t size) {
    // tmpfile() is removed from its folder at once; /proc/self/fd/N opens it again by name with
    // its own reading position, as a reader opens a task or configuration file.
    static FILE* const file = std::tmpfile();
    static const std::string path =
        file ? "/proc/self/fd/" + std::to_string(fileno(file)) : std::string();
    if (!file) fuzz_fail("tmpfile()", "no temporary file for the input");
    const int fd = fileno(file);
    // Emptied first, so that a short input leaves nothing of a longer one read before it.
    if (ftruncate(fd, 0) != 0) fuzz_fail("ftruncate", "cannot empty the input file");
    size_t done = 0;
    while (done < size) {
        // pwrite at an explicit offset leaves the FILE's own position alone and may write less
        // than asked, hence the loop; zero or an error stops the run.
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) fuzz_fail("pwrite", "cannot write the input file");
        done += static_cast<size_t>(n);
    }
    return path;
}

std::vector<std::string> split_lines(const uint8_t* data, size_t size) {
    // Starts with one empty line: empty input gives one line, and "a\n" gives "a" and "".
    std::vector<std::string> lines(1);
    for (size_t k = 0; k < size; ++k) {
        if (data[k] == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(data[k]));
        }
    }
    return lines;
}

namespace {

// |n| in decimal, also for LLONG_MIN, whose magnitude no long long holds.
std::string magnitude_text(long long n) {
    // Drops the sign from the text instead of negating, which for LLONG_MIN would overflow.
    const std::string text = std::to_string(n);
    return text[0] == '-' ? text.substr(1) : text;
}

}  // namespace

bool written_number::is(long long n) const {
    // A "-0" counts as zero, so it matches 0 and never a negative n.
    return magnitude_is(n) && (n < 0) == (negative && digits != "0");
}

bool written_number::magnitude_is(long long n) const {
    return digits == magnitude_text(n);
}

bool written_number::ends_with_digits_of(long long n) const {
    // Strictly longer only: digits "50" end with the digits of 0, but not of 50.
    const std::string end = magnitude_text(n);
    return digits.size() > end.size() &&
           digits.compare(digits.size() - end.size(), end.size(), end) == 0;
}

std::vector<written_number> numbers_in(const std::string& text) {
    std::vector<written_number> numbers;
    for (size_t k = 0; k < text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) continue;
        written_number w;
        w.negative = k > 0 && text[k - 1] == '-';
        for (; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k) {
            // Trace "007": "0", cleared and "0" again, cleared and "7".
            if (w.digits == "0") w.digits.clear();  // a leading zero says nothing
            w.digits.push_back(text[k]);
        }
        numbers.push_back(w);
    }
    return numbers;
}

long long named_line(const std::string& problem) {
    if (problem.compare(0, 5, "line ") != 0) return 0;
    size_t k = 5;
    long long n = 0;
    for (; k < problem.size() && std::isdigit(static_cast<unsigned char>(problem[k])); ++k) {
        n = n > LLONG_MAX / 10 ? LLONG_MAX : n * 10 + (problem[k] - '0');
    }
    if (k == 5 || problem.compare(k, 2, ": ") != 0) return 0;
    return n;
}
