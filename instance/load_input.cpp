// Reads the task file once, at start-up, into the instance values and the template: every item
// piece in file order, and for each item line the stock pieces long enough for it, finite supply
// first while it lasts, then every unlimited length.
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>

#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"

long long length_clocks = 0;
int cut_loss = 0;
int gd_cut = 0;
int n_item = 0;
int n_stock = 0;
int n_inf_stock = 0;
int inf_stock_input = -1;

namespace {

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

enum class line_kind { pair, section_end, bad };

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
read_result malformed(FILE* f, const char* what) {
    return malformed(line_at(f), what);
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

void append(std::vector<int>& seq, int count, int length) {
    seq.insert(seq.end(), count, length);
}

// Room for more pieces: within the 32-bit counter and the template's limit.
bool room_for(int counter, int more, long long max_pieces) {
    return more <= INT_MAX - counter &&
           static_cast<long long>(n_item) + n_stock + more <= max_pieces;
}

// Expands one item line; false when a counter or the template would pass its limit.
bool expand_item_line(int len, int count, std::map<int, int>& stock_left, long long max_pieces) {
    if (!room_for(n_item, count, max_pieces)) return false;
    append(e.items, count, len);
    n_item += count;
    if (count == 0) return true;
    // Lengths shorter than the item never qualify, and an exhausted length never gives again.
    for (auto it = stock_left.lower_bound(len); it != stock_left.end();) {
        const int s = it->first;
        int& left = it->second;
        if (left > 0) {
            const int a = count < left ? count : left;
            if (!room_for(n_stock, a, max_pieces)) return false;
            append(e.stock, a, s);
            n_stock += a;
            left -= a;
            const auto inf = inf_stock.find(s);
            if (inf != inf_stock.end()) inf->second.first += a;
        }
        if (left <= 0) {
            it = stock_left.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = inf_stock.lower_bound(len); it != inf_stock.end(); ++it) {
        if (!room_for(n_stock, count, max_pieces)) return false;
        append(e.stock, count, it->first);
        n_stock += count;
        n_inf_stock += count;
    }
    return true;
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

read_result load_input(long long max_pieces) {
    const std::string path = std::string(algoritmi_folder) + task_name + ".in";
    const file_ptr file(std::fopen(path.c_str(), "r"));
    FILE* f = file.get();
    if (!f) return {read_status::cannot_open, ""};

    int header[3] = {0, 0, 0};  // budget in seconds, cut loss, leftover threshold
    const int header_line = skip_space(f, false) == EOF ? 1 : line_at(f);
    if (!read_header(f, header)) {
        if (std::ferror(f))
            return {read_status::cannot_open, ""};  // a folder, an unreadable device
        return malformed(
            header_line,
            "the first line must hold three integers from -2147483648 to 2147483647: the "
            "time budget in seconds, the cut loss and the leftover threshold");
    }
    const int seconds = header[0], loss = header[1], threshold = header[2];
    length_clocks = static_cast<long long>(seconds) * 1000000;
    cut_loss = loss;
    gd_cut = threshold;
    std::fgetc(f);  // the header's line end, whatever it is

    std::map<int, int> stock_left;  // finite length -> pieces not yet in the template
    int len = 0, count = 0;
    for (;;) {
        const line_kind k = read_line(f, len, count);
        if (k == line_kind::section_end) break;
        if (k == line_kind::bad)
            return malformed(f,
                             "a stock line must hold two integers from -2147483648 to 2147483647");
        // The first line of a length wins; a later line of the same kind for it changes nothing.
        if (count == inf_stock_input) {
            inf_stock.emplace(len, std::make_pair(0, 0));
        } else {
            stock_left.emplace(len, count);
        }
        std::fgetc(f);
    }

    // The separator: every "-" that follows the ones the peek saw, and nothing else.
    int c;
    while ((c = std::fgetc(f)) == '-') {
    }
    std::fseek(f, -1, SEEK_CUR);

    for (;;) {
        const line_kind k = read_line(f, len, count);
        if (k == line_kind::section_end) break;
        if (k == line_kind::bad)
            return malformed(f,
                             "an item line must hold two integers from -2147483648 to 2147483647");
        if (count < 0) return malformed(f, "the number of pieces of an item cannot be negative");
        if (!expand_item_line(len, count, stock_left, max_pieces)) {
            const std::string what =
                "the task has more than " +
                std::to_string(max_pieces < INT_MAX ? max_pieces : INT_MAX) +
                (max_pieces < INT_MAX
                     ? " item and stock pieces, more than a population fits in memory"
                     : " item or stock pieces");
            return malformed(f, what.c_str());
        }
        std::fgetc(f);
    }

    for (auto& entry : inf_stock) entry.second.second = 0;
    if (n_inf_stock == 0) n_inf_stock = -1;
    e.items.shrink_to_fit();
    e.stock.shrink_to_fit();
    return {};
}
