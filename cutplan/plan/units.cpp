// Lengths as people read them: a task's whole steps written back in the order's unit and
// precision (decimals, or inches with fractions), with the order's decimal mark. Every report,
// the diagram, the cutting list and the page show lengths through length_words.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numeric>

#include "cutplan/plan/plan.h"

namespace {

// The exponents of 2 and 5 in d; false when d has another factor.
bool two_five(long long d, int& twos, int& fives) {
    twos = fives = 0;
    if (d <= 0) return false;
    while (d % 2 == 0) d /= 2, ++twos;
    while (d % 5 == 0) d /= 5, ++fives;
    return d == 1;
}

std::string digits(unsigned __int128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v > 0) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return s;
}

}  // namespace

const char* unit_name(length_unit u) {
    switch (u) {
        case length_unit::mm:
            return "mm";
        case length_unit::cm:
            return "cm";
        case length_unit::m:
            return "m";
        case length_unit::in:
            return "in";
    }
    return "mm";
}

const char* unit_words(length_unit u) {
    return u == length_unit::in ? "inches" : unit_name(u);
}

bool unit_of_name(const std::string& name, length_unit& u) {
    std::string lower;
    for (const char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const length_unit k : {length_unit::mm, length_unit::cm, length_unit::m, length_unit::in})
        if (lower == unit_name(k)) {
            u = k;
            return true;
        }
    return false;
}

std::string length_words(long long steps, const order_units& u) {
    int twos = 0, fives = 0;
    const bool sane = u.step_num > 0 && two_five(u.step_den, twos, fives) &&
                      twos <= units_max_exponent && fives <= units_max_exponent;
    if (!sane || (u.step_num == 1 && u.step_den == 1)) return std::to_string(steps);
    // value = steps * num / den units, exactly: |steps| < 2^63 and num, den below 10^18 keep every
    // product within 128 bits.
    const bool negative = steps < 0;
    const unsigned __int128 magnitude =
        negative ? static_cast<unsigned __int128>(-static_cast<__int128>(steps))
                 : static_cast<unsigned __int128>(steps);
    const unsigned __int128 num = magnitude * static_cast<unsigned long long>(u.step_num);
    const unsigned __int128 den = static_cast<unsigned long long>(u.step_den);
    std::string text = negative && num != 0 ? "-" : "";
    if (u.fractions && fives == 0) {
        const unsigned __int128 whole = num / den;
        unsigned long long part = static_cast<unsigned long long>(num % den);
        unsigned long long of = static_cast<unsigned long long>(den);
        const unsigned long long g = std::gcd(part, of);
        if (part != 0) part /= g, of /= g;
        if (part == 0) return text + digits(whole);
        const std::string fraction = std::to_string(part) + "/" + std::to_string(of);
        return text + (whole == 0 ? fraction : digits(whole) + " " + fraction);
    }
    // den = 2^a 5^b divides 10^d for d = max(a, b).
    const int d = std::max(twos, fives);
    unsigned __int128 ten_d = 1;
    for (int k = 0; k < d; ++k) ten_d *= 10;
    const unsigned __int128 scaled = num * (ten_d / den);
    std::string whole = digits(scaled / ten_d);
    // The decimals, d of them with their leading zeros; none for a step of whole units.
    std::string part = d == 0 ? "" : digits(scaled % ten_d);
    part.insert(part.begin(), static_cast<size_t>(d) - part.size(), '0');
    while (!part.empty() && part.back() == '0') part.pop_back();
    text += whole;
    if (!part.empty()) text += (u.decimal_comma ? "," : ".") + part;
    return text;
}

std::string percent_words(double percent, const order_units& u) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", percent);
    std::string text = buf;
    if (u.decimal_comma) std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

double step_value(const order_units& u) {
    return u.step_den > 0 ? static_cast<double>(u.step_num) / static_cast<double>(u.step_den) : 1.0;
}

std::string length_with_unit(long long steps, const order_units& u) {
    const std::string text = length_words(steps, u);
    return u.declared ? text + " " + unit_name(u.unit) : text;
}
