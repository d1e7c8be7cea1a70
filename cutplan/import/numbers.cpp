// Numbers as planners write them: a length cell read exactly in the order's unit (decimals with
// the order's decimal mark, thousands separated by a space, an apostrophe or a thin space, inches
// with fractions down to 1/64, the order's own unit written after the number), a whole quantity,
// and the one step that makes every length of an order a whole number for the task file. A
// number that could be read two ways is refused with how to write it; nothing is ever rounded.
#include <algorithm>
#include <cctype>
#include <climits>
#include <numeric>

#include "cutplan/import/import.h"

namespace {

// Matched everywhere as this whole three-byte sequence, so a lone byte of it is neither a blank
// nor a separator.
const std::string thin_space = "\xE2\x80\x89";    // U+2009, which the page prints between thousands
const std::string double_prime = "\xE2\x80\xB3";  // U+2033, inches

// Goes through shown_cell, so a long or NUL-bearing cell is quoted cut to 40 bytes with the NUL
// written out.
std::string quoted(const std::string& text) {
    return "\"" + shown_cell(text) + "\"";
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// An empty string is refused, so a fraction such as "1/" or a bare "/2" fails the check on its top
// and bottom.
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), digit);
}

// The text without blanks (spaces, tabs, thin spaces) around it.
std::string trimmed(std::string s) {
    // Takes spaces, tabs and whole thin spaces off the end in any mix, until the last byte is none
    // of them.
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
            s.pop_back();
        } else if (s.size() >= 3 && s.compare(s.size() - 3, 3, thin_space) == 0) {
            s.resize(s.size() - 3);
        } else {
            break;
        }
    }
    // At the end of the text, compare sees fewer than three bytes and differs, so the scan stops
    // there.
    size_t b = 0;
    for (;;) {
        if (b < s.size() && (s[b] == ' ' || s[b] == '\t')) {
            ++b;
        } else if (s.compare(b, 3, thin_space) == 0) {
            b += 3;
        } else {
            break;
        }
    }
    return s.substr(b);
}

// Digits separated into thousands: groups of 1 to 3 digits, then of exactly 3, with one
// separator (a space, an apostrophe or a thin space) between groups, or digits alone. The
// separators taken out; false when the text is not such a number.
bool grouped_digits(const std::string& s, std::string& plain, bool& grouped) {
    // group_sizes starts with one empty group. A separator at the start, two in a row, or one at
    // the end leaves an empty group and is refused. "6 000" gives groups {1,3}, "6000"; "60 00"
    // gives {2,2} and fails; "1234" is one group and passes ungrouped.
    plain.clear();
    grouped = false;
    std::vector<size_t> group_sizes{0};
    for (size_t k = 0; k < s.size();) {
        if (digit(s[k])) {
            plain += s[k];
            ++group_sizes.back();
            ++k;
            continue;
        }
        const size_t sep = s[k] == ' ' || s[k] == '\''        ? 1
                           : s.compare(k, 3, thin_space) == 0 ? 3
                                                              : 0;
        if (sep == 0 || group_sizes.back() == 0) return false;
        grouped = true;
        group_sizes.push_back(0);
        k += sep;
    }
    if (group_sizes.back() == 0) return false;
    if (!grouped) return true;
    if (group_sizes.front() > 3) return false;
    for (size_t g = 1; g < group_sizes.size(); ++g)
        if (group_sizes[g] != 3) return false;
    return true;
}

// Digits in groups of three after the first, joined by mark: "6,000", "1.234.567".
bool thousands_by(const std::string& s, char mark) {
    // The first mark must come after one to three digits, and every mark must be followed by
    // exactly three digits, the text ending after the last group. "6,000" passes; "6,00", "6,0000"
    // and ",000" fail.
    const size_t first = s.find(mark);
    if (first == std::string::npos || first == 0 || first > 3) return false;
    for (size_t k = 0; k < first; ++k)
        if (!digit(s[k])) return false;
    for (size_t at = first; at < s.size(); at += 4) {
        if (s[at] != mark || s.size() - at < 4) return false;
        for (size_t k = at + 1; k <= at + 3; ++k)
            if (!digit(s[k])) return false;
    }
    return true;
}

// A whole number of digits (at most 10 of them, leading zeros aside) as a value; false beyond
// INT_MAX.
bool small_value(const std::string& plain, long long& value) {
    // Stops as soon as the value passes INT_MAX, so any number of digits is read without
    // overflowing. Leading zeros add nothing.
    value = 0;
    for (const char c : plain) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return false;
    }
    return true;
}

// The unit written after a number: the run of letters and quote marks at its end, taken off body
// (and the blanks before it); none when there is no such run, unknown when it names no unit.
enum class written_unit { none, known, feet, unknown };

// Scans back from the end over letters, ASCII quotes, apostrophes and the three-byte double prime.
// "1215 mm" leaves body "1215" and word "mm". "6'000" ends in a digit, so it is none. u is changed
// only when the unit is known.
written_unit unit_at_end(std::string& body, length_unit& u, std::string& word) {
    const size_t end = body.size();
    size_t k = end;
    while (k > 0) {
        const char c = body[k - 1];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '"' || c == '\'') {
            --k;
        } else if (k >= 3 && body.compare(k - 3, 3, double_prime) == 0) {
            k -= 3;
        } else {
            break;
        }
    }
    if (k == end) return written_unit::none;
    word = body.substr(k);
    std::string lower;
    for (const char c : word)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    body = trimmed(body.substr(0, k));
    // A quote, two apostrophes or the double prime is inches. A single apostrophe is feet. Any
    // other word is left to unit_of_name.
    if (lower == "inch" || lower == "inches" || lower == "\"" || lower == "''" ||
        word == double_prime) {
        u = length_unit::in;
        return written_unit::known;
    }
    if (lower == "'" || lower == "ft" || lower == "feet" || lower == "foot")
        return written_unit::feet;
    return unit_of_name(lower, u) ? written_unit::known : written_unit::unknown;
}

// Called only with a count of decimals already held to units_max_exponent, or with an exponent
// from the search for a step that fits.
unsigned long long pow10(int d) {
    unsigned long long v = 1;
    for (int k = 0; k < d; ++k) v *= 10;
    return v;
}

// The number written with a comma where the order's decimal mark is a point, or the other way
// round, as a suggestion: "6,5" -> "6.5"; "" when it is not that simple.
std::string with_mark(const std::string& body, char from, char to) {
    if (std::count(body.begin(), body.end(), from) != 1) return "";
    std::string s = body;
    std::replace(s.begin(), s.end(), from, to);
    for (const char c : s)
        if (!digit(c) && c != to) return "";
    return s;
}

// Counts the factors of 2 in d. A d of 0 or below counts none.
int twos_of(long long d) {
    int n = 0;
    while (d > 0 && d % 2 == 0) d /= 2, ++n;
    return n;
}

int fives_of(long long d) {
    int n = 0;
    while (d > 0 && d % 5 == 0) d /= 5, ++n;
    return n;
}

}  // namespace

// The checks run in order: trim, sign, exponent, unit word, then a fraction when a slash is
// present, else a decimal number. out is reset first, so a refusal never leaves an earlier value
// in it.
bool read_length_cell(const std::string& cell, const std::string& what, const number_format& f,
                      written_length& out, std::string& problem) {
    out = written_length{};
    const std::string t = trimmed(cell);
    if (t.empty()) {
        problem = "no " + what;
        return false;
    }
    const std::string not_a_number = what + " " + quoted(t) + " is not a number";
    size_t k = 0;
    // The sign is noted here and applied to num at the end. Blanks after it are trimmed, so "- 5"
    // reads as -5.
    const bool negative = t[0] == '-';
    if (t[0] == '-' || t[0] == '+') k = 1;
    std::string body = trimmed(t.substr(k));

    // An e between a digit or point and a digit or sign, as in "1e3" or "2.E-1". It would
    // otherwise fail later as plain "not a number". This check gives it its own message.
    for (size_t e = 0; e < body.size(); ++e)
        if ((body[e] == 'e' || body[e] == 'E') && e > 0 &&
            (digit(body[e - 1]) || body[e - 1] == '.') && e + 1 < body.size() &&
            (digit(body[e + 1]) || body[e + 1] == '-' || body[e + 1] == '+')) {
            problem = what + " " + quoted(t) +
                      " has an exponent, which is not taken: write the number in full (1000, not "
                      "1e3)";
            return false;
        }

    // The unit starts as the order's, so unit differs from f.unit only when another known unit was
    // written after the number.
    length_unit unit = f.unit;
    std::string word;
    switch (unit_at_end(body, unit, word)) {
        case written_unit::none:
            break;
        case written_unit::known:
            if (unit != f.unit) {
                problem = what + " " + quoted(t) + " is in " + unit_name(unit) +
                          ", but this order's lengths are in " + unit_name(f.unit) +
                          ": write the number alone, in " + unit_name(f.unit) + ", or make " +
                          unit_name(unit) + " the order's unit";
                return false;
            }
            break;
        case written_unit::feet:
            problem = what + " " + quoted(t) + " is in feet, which an order cannot be in: write " +
                      "it in " + unit_name(f.unit) +
                      (f.unit == length_unit::in ? " (12 in to the foot)" : "");
            return false;
        case written_unit::unknown:
            problem = not_a_number + " (\"" + shown_cell(word) + "\" is no unit; the order's is " +
                      unit_name(f.unit) + ")";
            return false;
    }
    // Nothing is left once the sign and the unit are off, as in a cell "mm" or "-".
    if (body.empty()) {
        problem = not_a_number;
        return false;
    }

    // In an order that is not in inches, any slash is refused here, even a malformed one.
    const size_t slash = body.find('/');
    if (slash != std::string::npos) {
        if (f.unit != length_unit::in) {
            problem = what + " " + quoted(t) + ": fractions are written in inches only; in " +
                      unit_name(f.unit) + " write decimals";
            return false;
        }
        // The fraction is the last word; a blank or a hyphen joins it to the whole inches.
        size_t start = slash;
        while (start > 0 && digit(body[start - 1])) --start;
        // The fraction runs from the digits before the first slash to the end. "47 1/2" gives
        // fraction "1/2" and whole "47 ". "3/8" has no whole part.
        const std::string fraction = body.substr(start);
        std::string whole = start > 0 ? body.substr(0, start) : "";
        // The whole part must end in a hyphen or a blank that joins it to the fraction. "x1/2" is
        // refused, and so is "--1/2", whose whole part is empty once the hyphen is off.
        if (!whole.empty()) {
            if (whole.back() == '-') {
                whole.pop_back();
            } else if (whole.back() == ' ' || whole.back() == '\t') {
                whole = trimmed(whole);
            } else if (whole.size() >= 3 && whole.compare(whole.size() - 3, 3, thin_space) == 0) {
                whole = trimmed(whole);
            } else {
                problem = not_a_number;
                return false;
            }
            if (whole.empty()) {
                problem = not_a_number;
                return false;
            }
        }
        const size_t bar = fraction.find('/');
        // bottom takes everything after the first bar, so "1/2/3" fails the digit check. At most
        // three digits each keeps stoll within range and free of throwing.
        const std::string top = fraction.substr(0, bar), bottom = fraction.substr(bar + 1);
        if (!all_digits(top) || !all_digits(bottom) || top.size() > 3 || bottom.size() > 3) {
            problem = not_a_number;
            return false;
        }
        const long long p = std::stoll(top), q = std::stoll(bottom);
        // Only 2, 4, 8, 16, 32 and 64 are taken. An unreduced "2/4" is allowed and keeps
        // denominator 4.
        if (q != 2 && q != 4 && q != 8 && q != 16 && q != 32 && q != 64) {
            problem = what + " " + quoted(t) +
                      ": fractions of an inch go down to 1/64 (halves, quarters, eighths, "
                      "sixteenths, 32nds and 64ths)";
            return false;
        }
        if (p == 0 || p >= q) {
            problem = what + " " + quoted(t) + ": the fraction " + fraction +
                      " is not between 0 and 1; write the whole inches before it (1 1/2, not 3/2)";
            return false;
        }
        long long w = 0;
        if (!whole.empty()) {
            std::string plain;
            bool grouped = false;
            // A point or a comma before the fraction, as in "47.5 1/2", gets its own message.
            if (whole.find('.') != std::string::npos || whole.find(',') != std::string::npos) {
                problem = what + " " + quoted(t) +
                          ": a number has either decimals or a fraction, not both";
                return false;
            }
            if (!grouped_digits(whole, plain, grouped)) {
                problem = not_a_number;
                return false;
            }
            if (!small_value(plain, w)) {
                problem = what + " " + shown_cell(t) + " is beyond 32 bits (2147483647 at most)";
                return false;
            }
        }
        // "47 1/2" gives w 47, q 2 and p 1, so num is 95 and den is 2, exactly 47.5 in.
        out.num = (w * q + p) * (negative ? -1 : 1);
        out.den = q;
        out.fraction = true;
        return true;
    }

    const char mark = f.decimal_comma ? ',' : '.';
    const char other = f.decimal_comma ? '.' : ',';
    // A mark that is not the order's decimal mark is refused either way. Grouped like thousands
    // ("6,000" in a point order), it is called ambiguous. Otherwise a one-mark number gets the
    // right form: "6,5" is told to write "6.5".
    if (body.find(other) != std::string::npos) {
        const std::string six = f.decimal_comma ? "6.000" : "6,000";
        if (thousands_by(body, other)) {
            std::string plain = body;
            plain.erase(std::remove(plain.begin(), plain.end(), other), plain.end());
            problem = what + " " + quoted(t) +
                      " could be read two ways: the order's decimal mark " + "is a " +
                      (f.decimal_comma ? "comma" : "point") + ", and a " +
                      (f.decimal_comma ? "point" : "comma") +
                      " is not taken as a thousands separator: for " + plain + " write " + plain +
                      " or with a space between the thousands; or give the order a decimal " +
                      (f.decimal_comma ? "point" : "comma");
            return false;
        }
        const std::string instead = with_mark(body, other, mark);
        problem = what + " " + quoted(t) + ": the order's decimal mark is a " +
                  (f.decimal_comma ? "comma" : "point") +
                  (instead.empty() ? std::string(", and thousands are separated by a space or an "
                                                 "apostrophe")
                                   : ": write " + instead) +
                  ", or give the order a decimal " + (f.decimal_comma ? "point" : "comma");
        return false;
    }
    const size_t at = body.find(mark);
    // Two decimal marks are never a number. The thousands hint is added only when they group like
    // thousands, as in "1.234.567".
    if (at != std::string::npos && body.find(mark, at + 1) != std::string::npos) {
        problem = not_a_number;
        if (thousands_by(body, mark))
            problem += " (thousands are separated by a space or an apostrophe, the " +
                       std::string(f.decimal_comma ? "comma" : "point") + " marks the decimals)";
        return false;
    }
    // Splits at the mark. ".5" has whole "" and part "5". "5." has part "" and reads as 5 with den
    // 1, not as decimals. A "." alone is refused. Thousands separators are taken in the whole part
    // only.
    const std::string whole = at == std::string::npos ? body : body.substr(0, at);
    const std::string part = at == std::string::npos ? "" : body.substr(at + 1);
    if ((whole.empty() && part.empty()) || (!part.empty() && !all_digits(part))) {
        problem = not_a_number;
        return false;
    }
    long long w = 0;
    if (!whole.empty()) {
        std::string plain;
        bool grouped = false;
        if (!grouped_digits(whole, plain, grouped)) {
            problem = not_a_number;
            std::string bare;
            bool any_digit = false;
            for (const char c : whole) any_digit = any_digit || digit(c);
            // The hint is added only for digits mixed with spaces or apostrophes, such as "60 00",
            // where wrong grouping is the likely fault.
            if (any_digit && whole.find_first_not_of("0123456789 '") == std::string::npos)
                problem +=
                    " (a space or an apostrophe inside a number separates thousands, "
                    "three digits each)";
            return false;
        }
        if (!small_value(plain, w)) {
            problem = what + " " + shown_cell(t) + " is beyond 32 bits (2147483647 at most)";
            return false;
        }
    }
    // Capping the decimals keeps den = 10^d within long long.
    if (part.size() > static_cast<size_t>(units_max_exponent)) {
        problem = what + " " + quoted(t) + " has more than " + std::to_string(units_max_exponent) +
                  " decimals";
        return false;
    }
    const int d = static_cast<int>(part.size());
    const long long den = static_cast<long long>(pow10(d));
    long long frac = 0;
    for (const char c : part) frac = frac * 10 + (c - '0');
    // "1215.5" gives w 1215, den 10 and frac 5, so num is 12155. With a decimal comma, "1215,5"
    // gives the same.
    out.num = (w * den + frac) * (negative ? -1 : 1);
    out.den = den;
    out.decimals = d > 0;
    return true;
}

bool read_whole_cell(const std::string& cell, const std::string& what, const number_format& f,
                     long long& value, std::string& problem) {
    const std::string t = trimmed(cell);
    if (t.empty()) {
        problem = "no " + what;
        return false;
    }
    size_t k = 0;
    const bool negative = t[0] == '-';
    if (t[0] == '-' || t[0] == '+') k = 1;
    const std::string body = trimmed(t.substr(k));
    // Both marks are tried whatever the order's mark is, so "1,000" and "1.000" are always
    // refused. decimal picks the message: the mark is the order's decimal mark, or it is not a
    // thousands separator. "1,5" does not group like thousands and fails below as not a whole
    // number.
    for (const char mark : {',', '.'}) {
        if (!thousands_by(body, mark)) continue;
        std::string plain = body;
        plain.erase(std::remove(plain.begin(), plain.end(), mark), plain.end());
        const bool decimal = (mark == ',') == f.decimal_comma;
        problem =
            what + " " + quoted(t) + " could be read two ways: " +
            (decimal ? "the " + std::string(mark == ',' ? "comma" : "point") +
                           " is the order's decimal mark, and a " + what + " is a whole number"
                     : std::string("a ") + (mark == ',' ? "comma" : "point") +
                           " is not taken as a thousands separator") +
            ": for " + plain + " write " + plain + " or with a space between the thousands";
        return false;
    }
    std::string plain;
    bool grouped = false;
    if (!grouped_digits(body, plain, grouped)) {
        problem = what + " " + quoted(t) + " is not a whole number";
        return false;
    }
    long long v = 0;
    // Reading stops once past INT_MAX + 1. That bound lets "-2147483648" pass after negation,
    // while "2147483648" is refused.
    for (const char c : plain) {
        v = v * 10 + (c - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) {
        problem = what + " " + shown_cell(t) + " is beyond 32 bits (-2147483648 to 2147483647)";
        return false;
    }
    value = v;
    return true;
}

bool scale_lengths(const std::vector<written_length>& values, order_units& units,
                   std::vector<long long>& steps, scale_refusal& refusal) {
    steps.clear();
    // The finest precision: the least common multiple of the denominators, each 2^a 5^b.
    int twos = 0, fives = 0;
    size_t finest = 0;
    long long finest_den = 1;
    bool fractions = false, decimals = false;
    for (size_t k = 0; k < values.size(); ++k) {
        const written_length& v = values[k];
        twos = std::max(twos, twos_of(v.den));
        fives = std::max(fives, fives_of(v.den));
        if (v.den > finest_den) finest_den = v.den, finest = k;
        fractions = fractions || v.fraction;
        decimals = decimals || v.decimals;
    }
    long long q = 1LL << twos;
    for (int k = 0; k < fives; ++k) q *= 5;
    // Every value in q-ths of a unit, and their greatest common divisor with q: the step is
    // g / q, never coarser than one unit, so that an order of whole numbers keeps them.
    std::vector<__int128> scaled;
    // Each value is scaled to q-ths in __int128. q / v.den is exact because v.den divides q.
    scaled.reserve(values.size());
    long long g = q;
    __int128 largest = 0;
    size_t longest = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        const written_length& v = values[k];
        const __int128 s = static_cast<__int128>(v.num) * (q / v.den);
        scaled.push_back(s);
        const __int128 magnitude = s < 0 ? -s : s;
        if (magnitude > largest) largest = magnitude, longest = k;
        // g divides q, so gcd with the remainder mod q equals gcd with the whole value, and g
        // stays at most q. Example: 1215.5 and 600 give q 10, scaled 12155 and 6000, and g 5, so
        // the step is 0.5 with steps 2431 and 1200. With whole numbers only, q is 1 and the step
        // is 1.
        g = std::gcd(g, static_cast<long long>(magnitude % q));
    }
    units.step_num = 1;
    units.step_den = q / g;
    // Any decimal value makes the order's lengths decimal. declared is set even when the order is
    // refused.
    units.fractions = fractions && !decimals;
    units.declared = true;
    // g divides every scaled value, so largest / g is exactly the longest length in steps.
    if (largest / g > INT_MAX) {
        refusal.longest = longest;
        refusal.finest = finest;
        refusal.step = length_words(1, units) + " " + unit_name(units.unit);
        // The finest precision of the order's kind (tenths or halves of a unit) that fits.
        refusal.fits.clear();
        // The longest length in whole units, rounded up. The search goes from the finest precision
        // of the order's kind to one unit. The first power whose product stays within INT_MAX is
        // offered: 3,000,000 mm fails at thousandths and fits at hundredths. fits stays empty when
        // even one unit is too fine.
        const __int128 whole = largest / q + (largest % q != 0);  // the longest, rounded up
        for (int e = fractions && !decimals ? 6 : units_max_exponent; e >= 0; --e) {
            const long long per_unit =
                fractions && !decimals ? (1LL << e) : static_cast<long long>(pow10(e));
            if (whole * per_unit <= INT_MAX) {
                order_units fit = units;
                fit.step_den = per_unit;
                refusal.fits = length_words(1, fit) + " " + unit_name(units.unit);
                break;
            }
        }
        return false;
    }
    // Each division is exact, and each result is within 32 bits by the check above.
    for (const __int128 s : scaled) steps.push_back(static_cast<long long>(s / g));
    return true;
}

// Without a precision that fits, only the step is named. Otherwise the text names the step, the
// cell that forced it (unless it is the longest), and the precision that fits.
std::string scale_problem(const scale_refusal& r, const std::string& what,
                          const std::string& longest_text, const std::string& finest_text) {
    std::string text = what + " " + shown_cell(longest_text);
    if (r.fits.empty())
        return text + " is beyond what a task file holds (2147483647 steps of " + r.step + ")";
    text += " is beyond what a task file holds (2147483647 steps) in steps of " + r.step;
    if (!finest_text.empty()) text += ", which " + shown_cell(finest_text) + " needs";
    return text + ": the finest precision that fits is " + r.fits;
}

bool read_setting_length(const std::string& text, const std::string& what, const number_format& f,
                         written_length& out, std::string& problem) {
    out = written_length{};
    // A blank setting reads as num 0, den 1, which adds nothing to the scale's denominators. "-0"
    // also passes, as 0.
    if (trimmed(text).empty()) return true;
    if (!read_length_cell(text, what, f, out, problem)) return false;
    if (out.num < 0) {
        problem = what + " " + shown_cell(trimmed(text)) + " is negative";
        return false;
    }
    return true;
}
