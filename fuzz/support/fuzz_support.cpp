// The helpers of fuzz_support.h, linked into every fuzz target.
#include "fuzz/support/fuzz_support.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

void fuzz_fail(const char* check, const std::string& detail) {
    std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", check, detail.c_str());
    std::abort();
}

const std::string& input_file(const uint8_t* data, size_t size) {
    // tmpfile() is removed from its folder at once; /proc/self/fd/N opens it again by name with
    // its own reading position, as a reader opens a task or configuration file.
    static FILE* const file = std::tmpfile();
    static const std::string path =
        file ? "/proc/self/fd/" + std::to_string(fileno(file)) : std::string();
    if (!file) fuzz_fail("tmpfile()", "no temporary file for the input");
    const int fd = fileno(file);
    if (ftruncate(fd, 0) != 0) fuzz_fail("ftruncate", "cannot empty the input file");
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) fuzz_fail("pwrite", "cannot write the input file");
        done += static_cast<size_t>(n);
    }
    return path;
}

std::vector<std::string> split_lines(const uint8_t* data, size_t size) {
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

std::vector<long long> numbers_in(const std::string& text) {
    std::vector<long long> numbers;
    for (size_t k = 0; k < text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) continue;
        const bool negative = k > 0 && text[k - 1] == '-';
        long long value = 0;  // the magnitude, saturated
        for (; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k) {
            const int digit = text[k] - '0';
            value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
        }
        numbers.push_back(negative ? (value == LLONG_MAX ? LLONG_MIN : -value) : value);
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
