// Reads a task file into its header, stock lines and item lines, exactly as the solver programs
// read it (the two-character peek, the seeks back, the one-character skips), without expanding
// any count: the solver's start-up and cutplan both read tasks through here.
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

#include "instance/instance.h"

namespace {

enum class line_kind { pair, section_end, bad };

// The line that holds each of the given increasing offsets of f, counted from 1.
void number_lines(FILE* f, const std::vector<task_line*>& lines, const std::vector<long>& offsets) {
    std::rewind(f);
    long at = 0;
    int line = 1;
    for (size_t k = 0; k < lines.size(); ++k) {
        for (; at < offsets[k]; ++at) {
            const int c = std::fgetc(f);
            if (c == EOF) break;
            if (c == '\n') ++line;
        }
        lines[k]->line = line;
    }
}

// The line of the file that holds the reading position, counted from 1.
int line_at(FILE* f) {
    const long pos = std::ftell(f);
    std::rewind(f);
    int line = 1;
    for (long k = 0; k < pos; ++k) {
        const int c = std::fgetc(f);
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    return line;
}

read_result malformed(int line, const char* what) {
    return {read_status::malformed, "line " + std::to_string(line) + ": " + what};
}

// Skips white space, within the current line only when asked, and returns the next character
// without taking it (EOF at the end of the file). Taken together with "%d" it reads exactly what
// "%d" alone reads.
int skip_space(FILE* f, bool within_line) {
    int c;
    do c = std::fgetc(f);
    while (c != EOF && std::isspace(c) && !(within_line && c == '\n'));
    if (c != EOF) std::ungetc(c, f);
    return c;
}

// One line of a stock or item section. The two characters after the previous line's end are
// peeked exactly as they are: a "-" among them, or the end of the file, ends the section.
// Otherwise the reader moves back and reads two integers. A line that begins with "-" after
// blanks or empty lines the peek did not cover ends the section too; the stream is then left
// on that "-". Both numbers must stand on one line, so that a line one number short is refused
// at its own line instead of taking the next line's first number.
line_kind read_line(FILE* f, int& first, int& second) {
    char c1 = 0, c2 = 0;
    if (std::fscanf(f, "%c%c", &c1, &c2) != 2) return line_kind::section_end;
    if (c1 == '-' || c2 == '-') return line_kind::section_end;
    std::fseek(f, -2, SEEK_CUR);
    const int c = skip_space(f, false);
    if (c == EOF) return line_kind::section_end;
    if (c == '-') return line_kind::section_end;
    if (scan_int(f, first) != 1) return line_kind::bad;
    const int next = skip_space(f, true);
    if (next == EOF) return line_kind::section_end;  // a last, half line adds nothing
    if (next == '\n') return line_kind::bad;
    const int got = scan_int(f, second);
    if (got == 1) return line_kind::pair;
    return got == EOF ? line_kind::section_end : line_kind::bad;
}

// The three integers of the header, all on its line, the same way.
bool read_header(FILE* f, int (&header)[3]) {
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            const int c = skip_space(f, true);
            if (c == EOF || c == '\n') return false;
        }
        if (scan_int(f, header[k]) != 1) return false;
    }
    return true;
}

// The lines of one section up to its end; a refused line is named by the line it stands on.
read_result read_section(FILE* f, bool items, std::vector<task_line>& lines,
                         std::vector<long>& offsets) {
    int len = 0, count = 0;
    for (;;) {
        const line_kind k = read_line(f, len, count);
        if (k == line_kind::section_end) return {};
        if (k == line_kind::bad)
            return malformed(line_at(f), items ? "an item line must hold two integers from "
                                                 "-2147483648 to 2147483647"
                                               : "a stock line must hold two integers from "
                                                 "-2147483648 to 2147483647");
        if (items && count < 0)
            return malformed(line_at(f), "the number of pieces of an item cannot be negative");
        lines.push_back({len, count, 0});
        offsets.push_back(std::ftell(f));
        std::fgetc(f);  // the line end, whatever it is
    }
}

read_result read_sections(FILE* f, task_file& out, std::vector<long>& stock_offsets,
                          std::vector<long>& item_offsets) {
    int header[3] = {0, 0, 0};  // budget in seconds, cut loss, leftover threshold
    const int header_line = skip_space(f, false) == EOF ? 1 : line_at(f);
    if (!read_header(f, header)) {
        if (std::ferror(f)) return {read_status::cannot_open, ""};  // a folder, a bad device
        return malformed(header_line,
                         "the first line must hold three integers from -2147483648 to "
                         "2147483647: the time budget in seconds, the cut loss and the leftover "
                         "threshold");
    }
    out.seconds = header[0];
    out.cut_loss = header[1];
    out.gd_cut = header[2];
    std::fgetc(f);  // the header's line end, whatever it is

    read_result r = read_section(f, false, out.stock_lines, stock_offsets);
    if (r.status != read_status::ok) return r;

    // The separator: every "-" that follows the ones the peek saw, and nothing else.
    while (std::fgetc(f) == '-') {
    }
    std::fseek(f, -1, SEEK_CUR);

    return read_section(f, true, out.item_lines, item_offsets);
}

}  // namespace

int scan_int(FILE* f, int& value) {
    long wide = 0;  // "%ld" takes the same characters as "%d"
    const int got = std::fscanf(f, "%ld", &wide);
    if (got != 1) return got;
    if (wide < INT_MIN || wide > INT_MAX) return 0;
    value = static_cast<int>(wide);
    return 1;
}

read_result read_task(FILE* f, task_file& out) {
    out = task_file{};
    std::vector<long> stock_offsets, item_offsets;
    const read_result r = read_sections(f, out, stock_offsets, item_offsets);
    // The lines read, numbered in one pass over the file once the reading is over.
    std::vector<task_line*> lines;
    std::vector<long> offsets;
    for (size_t k = 0; k < out.stock_lines.size(); ++k) {
        lines.push_back(&out.stock_lines[k]);
        offsets.push_back(stock_offsets[k]);
    }
    for (size_t k = 0; k < out.item_lines.size(); ++k) {
        lines.push_back(&out.item_lines[k]);
        offsets.push_back(item_offsets[k]);
    }
    number_lines(f, lines, offsets);
    return r;
}

read_result read_task_file(const std::string& path, task_file& out) {
    out = task_file{};
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file) return {read_status::cannot_open, ""};
    return read_task(file.get(), out);
}
