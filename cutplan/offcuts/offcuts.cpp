// The offcut store as text, its lengths in an order's steps and back, what it offers an order and
// how a cut order changes it. No files here: store_file.cpp reads and writes them.
#include <algorithm>
#include <climits>
#include <numeric>

#include "cutplan/offcuts/offcuts.h"
#include "cutplan/output/output.h"

namespace {

using i128 = __int128;

// Millimetres per unit as a fraction: mm 1, cm 10, m 1000, in 127/5.
void unit_factor(length_unit u, long long& num, long long& den) {
    // Every unit but the inch is a whole number of millimetres, so the denominator starts at 1 and
    // only the inch case changes it; a value outside the listed cases falls through to a factor of
    // 1.
    den = 1;
    switch (u) {
        case length_unit::mm:
            num = 1;
            return;
        case length_unit::cm:
            num = 10;
            return;
        case length_unit::m:
            num = 1000;
            return;
        case length_unit::in:
            num = 127;
            den = 5;
            return;
    }
    num = 1;
}

// a (of unit ua) compared with b (of unit ub): -1, 0, 1.
int compare_lengths(const written_length& a, length_unit ua, const written_length& b,
                    length_unit ub) {
    long long fa_n, fa_d, fb_n, fb_d;
    unit_factor(ua, fa_n, fa_d);
    unit_factor(ub, fb_n, fb_d);
    // Cross-multiplied in 128 bits rather than divided, so the comparison is exact: 1 in against
    // 25 mm gives 1·127·1·1 = 127 on the left and 25·1·5·1 = 125 on the right, so 1.
    const i128 left = static_cast<i128>(a.num) * fa_n * fb_d * b.den;
    const i128 right = static_cast<i128>(b.num) * fb_n * fa_d * a.den;
    return left < right ? -1 : left > right ? 1 : 0;
}

// Accepted header names per column; a count column may be headed by any of four words.
const std::vector<std::string> material_names{"material"};
const std::vector<std::string> length_names{"length"};
const std::vector<std::string> count_names{"count", "quantity", "qty", "pieces"};
const std::vector<std::string> origin_names{"origin"};
const std::vector<std::string> unit_names{"unit"};

// An absent optional column has index below 0, and a short row lacks trailing cells; both read as
// an empty cell.
std::string cell(const csv_record& r, int col) {
    if (col < 0 || static_cast<size_t>(col) >= r.fields.size()) return "";
    return csv_trimmed(r.fields[static_cast<size_t>(col)]);
}

// Euclid's algorithm; the result is never negative, and gcd(0, 0) is 0, which callers must not
// divide by.
i128 gcd128(i128 a, i128 b) {
    while (b != 0) {
        const i128 t = a % b;
        a = b;
        b = t;
    }
    return a < 0 ? -a : a;
}

}  // namespace

bool read_offcut_store(const std::string& text, offcut_store& store, file_error& err,
                       const offcut_limit& limit) {
    // Rows are pushed as each line passes its checks, so after a failure the store holds the rows
    // read before the bad line.
    store.rows.clear();
    std::vector<csv_record> records, data;
    if (!parse_csv(text, records, err)) return false;
    // Returns before the header is checked, so a text with no records at all is an empty store
    // rather than a missing header.
    if (records.empty()) return true;
    std::vector<int> col;
    if (!csv_columns(records, {material_names, length_names, count_names, origin_names, unit_names},
                     {true, true, true, false, false}, true, col, data, err))
        return false;
    // emplace keeps the first entry, so each later row of a material is checked against the unit
    // and line of its first row.
    std::map<std::string, std::pair<length_unit, int>> unit_of;  // material -> unit, first line
    for (const csv_record& r : data) {
        offcut_row row;
        row.line = r.line;
        row.material = cell(r, col[0]);
        if (row.material.empty()) {
            err = {r.line, "no material: every offcut names its material"};
            return false;
        }
        const std::string unit = cell(r, col[4]);
        // An empty or absent unit cell leaves the row's default unit, mm.
        if (!unit.empty() && !unit_of_name(unit, row.unit)) {
            err = {r.line, "unit \"" + shown_cell(unit) + "\" is not mm, cm, m or in"};
            return false;
        }
        const auto first = unit_of.emplace(row.material, std::make_pair(row.unit, r.line));
        if (!first.second && first.first->second.first != row.unit) {
            err = {r.line, "unit " + std::string(unit_name(row.unit)) + ": material \"" +
                               shown_cell(row.material) + "\" is in " +
                               unit_name(first.first->second.first) + " (line " +
                               std::to_string(first.first->second.second) +
                               "), and a material has one unit"};
            return false;
        }
        const number_format f{row.unit, false};
        std::string problem;
        const std::string length = cell(r, col[1]);
        if (!read_length_cell(length, "length", f, row.length, problem)) {
            err = {r.line, problem};
            return false;
        }
        if (row.length.num <= 0) {
            err = {r.line, "length " + shown_cell(length) + ": a length must be above 0"};
            return false;
        }
        // The limit may be in another unit: an offcut of 100 in against a 2500 mm bar compares
        // 12700 with 12500 and is refused.
        if (limit.known && compare_lengths(row.length, row.unit, limit.length, limit.unit) > 0) {
            err = {r.line, "length " + shown_cell(length) + " " + unit_name(row.unit) +
                               " is longer than the longest bar, " +
                               offcut_length_text(limit.length) + " " + unit_name(limit.unit)};
            return false;
        }
        if (!read_whole_cell(cell(r, col[2]), "count", f, row.count, problem)) {
            err = {r.line, problem};
            return false;
        }
        if (row.count <= 0) {
            err = {r.line,
                   "count " + std::to_string(row.count) + ": a count must be above 0 (a row of "
                                                          "offcuts used up leaves the store)"};
            return false;
        }
        row.origin = cell(r, col[3]);
        store.rows.push_back(std::move(row));
    }
    return true;
}

// Writes num as that many steps of 1/den of a unit, so a length kept as 12155 tenths comes out as
// 1215.5.
std::string offcut_length_text(const written_length& l) {
    order_units u;
    u.step_num = 1;
    u.step_den = l.den;
    return length_words(l.num, u);
}

std::string offcut_store_text(const offcut_store& store) {
    std::string text = csv_row({"material", "length", "count", "origin", "unit"});
    for (const offcut_row& r : store.rows)
        text += csv_row({r.material, offcut_length_text(r.length), std::to_string(r.count),
                         r.origin, unit_name(r.unit)});
    return text;
}

// The first matching row is enough because read_offcut_store refuses a second unit for a material.
bool material_unit(const offcut_store& store, const std::string& material, length_unit& unit) {
    for (const offcut_row& r : store.rows)
        if (r.material == material) {
            unit = r.unit;
            return true;
        }
    return false;
}

// Lengths are compared by cross-multiplying, so 12155/10 and 2431/2 are the same offcut; units are
// compared as written, so 1 cm and 10 mm are not.
bool same_offcut(const offcut_row& a, const offcut_row& b) {
    return a.material == b.material && a.unit == b.unit && a.origin == b.origin &&
           static_cast<i128>(a.length.num) * b.length.den ==
               static_cast<i128>(b.length.num) * a.length.den;
}

long long steps_of_length(const written_length& l, length_unit from, const order_units& to) {
    long long fs_n, fs_d, fo_n, fo_d;
    unit_factor(from, fs_n, fs_d);
    unit_factor(to.unit, fo_n, fo_d);
    // A length, unit or step that is not positive converts to 0 steps, which offer_offcuts counts
    // as too short.
    if (l.num <= 0 || l.den <= 0 || to.step_num <= 0 || to.step_den <= 0) return 0;
    // steps = l * fs / fo / step = num fs_n fo_d step_den / (den fs_d fo_n step_num): a length
    // is below 2^63 and the units' factors small, so that each product stays within 128 bits.
    const i128 top = static_cast<i128>(l.num) * fs_n * fo_d * to.step_den;
    const i128 bottom = static_cast<i128>(l.den) * fs_d * fo_n * to.step_num;
    // Integer division rounds down: 1 in into 0.5 mm steps is 1·127·1·2 = 254 over 1·5·1·1 = 5, so
    // 50 steps, not 50.8.
    const i128 exact = top / bottom;
    const i128 cap = static_cast<i128>(1) << 62;
    return static_cast<long long>(exact > cap ? cap : exact);
}

written_length length_of_steps(long long steps, const order_units& from, length_unit to) {
    long long ff_n, ff_d, ft_n, ft_d;
    unit_factor(from.unit, ff_n, ff_d);
    unit_factor(to, ft_n, ft_d);
    // value in unit to = steps step_num ff_n ft_d / (step_den ff_d ft_n)
    i128 num = static_cast<i128>(steps) * from.step_num * ff_n * ft_d;
    i128 den = static_cast<i128>(from.step_den) * ff_d * ft_n;
    // Reduced first so that the denominator's factors of 2 and 5 are those of the value itself; g
    // is 0 only when both terms are 0.
    const i128 g = gcd128(num, den);
    if (g > 1) num /= g, den /= g;
    i128 d = den;
    int twos = 0, fives = 0;
    while (d % 2 == 0) d /= 2, ++twos;
    while (d % 5 == 0) d /= 5, ++fives;
    written_length out;
    // The value is written exactly only when its reduced denominator has no prime but 2 and 5,
    // each to a power of at most units_max_exponent; 2431 half-millimetre steps in mm reduce to
    // 2431/2, one two, so 12155/10.
    if (d == 1 && twos <= units_max_exponent && fives <= units_max_exponent) {
        // A finite decimal: exact, as 10^max(a, b) parts.
        const int digits = std::max(twos, fives);
        long long ten = 1;
        for (int k = 0; k < digits; ++k) ten *= 10;
        // Exact because den divides 10^digits once only 2s and 5s are left in it.
        out.num = static_cast<long long>(num * (ten / den));
        out.den = ten;
    } else {
        // Into inches the same 2431 steps give 12155/254, which has the factor 127, so
        // 12155·1000/254 = 47854, that is 47.854 in.
        out.num = static_cast<long long>(num * 1000 / den);  // rounded down to a thousandth
        out.den = 1000;
    }
    // Set from the denominator before the trailing zeros are trimmed below.
    out.decimals = out.den > 1;
    // In lowest terms of ten: "1215.5" rather than "1215.500".
    while (out.den > 1 && out.num % 10 == 0) out.num /= 10, out.den /= 10;
    return out;
}

offcut_offer offer_offcuts(const offcut_store& store, const std::string& material,
                           const order_units& units, const std::set<int>& bars,
                           long long most_useful, size_t max_lengths) {
    offcut_offer offer;
    // Ordered by std::greater, so iterating it yields the longest lengths first.
    std::map<int, long long, std::greater<int>> by_length;
    for (const offcut_row& r : store.rows) {
        if (r.material != material) continue;
        const long long steps = steps_of_length(r.length, r.unit, units);
        if (steps <= 0) {
            offer.too_short += r.count;
            continue;
        }
        if (steps > INT_MAX) continue;  // longer than any task's stock: never of this order
        const int length = static_cast<int>(steps);
        // These pieces are reported in equal_to_bar and never become a line of the offer.
        if (bars.count(length) > 0) {
            offer.equal_to_bar[length] += r.count;
            continue;
        }
        long long& count = by_length[length];
        // Counts of one length in steps from several rows add up, held at LLONG_MAX / 2 so the sum
        // cannot overflow.
        count = std::min<long long>(count + r.count, LLONG_MAX / 2);
    }
    // Clamped to 1 .. 2147483646: a most_useful of 0 or below still offers one piece per length.
    const long long cap = std::max<long long>(1, std::min<long long>(most_useful, INT_MAX - 1));
    for (const auto& [length, count] : by_length) {
        // Since lengths come longest first, the shortest ones are the ones moved to beyond, each
        // with its full, uncapped count.
        if (offer.lines.size() >= max_lengths) {
            offer.beyond[length] = count;
            continue;
        }
        task_line line;
        line.length = length;
        line.count = static_cast<int>(std::min(count, cap));
        offer.lines.push_back(line);
    }
    return offer;
}

bool offcuts_to_take(const offcut_store& store, const std::string& material,
                     const order_units& units, const std::set<int>& bars,
                     const std::map<int, long long>& used, offcut_change& change,
                     std::map<int, long long>& missing) {
    change.out.clear();
    missing.clear();
    // Each used length draws from rows in file order: with 3 pieces of 500 steps used and rows of
    // 2 and then 4 such pieces, it takes 2 and then 1.
    for (const auto& [length, pieces] : used) {
        long long left = pieces;
        for (const offcut_row& r : store.rows) {
            if (left == 0) break;
            // A bar's length matches no row, so all pieces of that length are reported missing.
            if (r.material != material || bars.count(length) > 0 ||
                steps_of_length(r.length, r.unit, units) != length)
                continue;
            offcut_row taken = r;
            taken.count = std::min(left, r.count);
            left -= taken.count;
            change.out.push_back(taken);
        }
        if (left > 0) missing[length] = left;
    }
    return missing.empty();
}

std::vector<offcut_row> offcuts_to_add(const std::string& material, length_unit unit,
                                       const order_units& units,
                                       const std::map<int, long long>& freed,
                                       const std::string& origin) {
    std::vector<offcut_row> rows;
    // Longest first, as a rack is read.
    for (auto it = freed.rbegin(); it != freed.rend(); ++it) {
        if (it->second <= 0) continue;
        offcut_row r;
        r.material = material;
        r.unit = unit;
        r.length = length_of_steps(it->first, units, unit);
        // A length that rounds down to nothing in unit is dropped rather than stored as 0.
        if (r.length.num <= 0) continue;
        r.count = it->second;
        r.origin = origin;
        rows.push_back(r);
    }
    return rows;
}

bool apply_offcut_change(offcut_store& store, const offcut_change& change, std::string& missing) {
    // All work is done on a copy that replaces store only at the end, so a failure leaves store
    // untouched.
    offcut_store next = store;
    missing.clear();
    for (const offcut_row& out : change.out) {
        long long left = out.count;
        // Several rows may be the same offcut; a count is taken from them in order until it is
        // met.
        for (offcut_row& r : next.rows) {
            if (left == 0) break;
            if (!same_offcut(r, out)) continue;
            const long long taken = std::min(left, r.count);
            r.count -= taken;
            left -= taken;
        }
        if (left > 0) {
            if (!missing.empty()) missing += "; ";
            missing += std::to_string(left) + " of " + offcut_length_text(out.length) + " " +
                       unit_name(out.unit) + " " + out.material +
                       (out.origin.empty() ? "" : " (" + out.origin + ")");
        }
    }
    if (!missing.empty()) return false;
    // Emptied rows are removed only after every out row has been taken, and before the in rows are
    // merged, so an in row never lands on a row of 0.
    next.rows.erase(std::remove_if(next.rows.begin(), next.rows.end(),
                                   [](const offcut_row& r) { return r.count <= 0; }),
                    next.rows.end());
    for (const offcut_row& in : change.in) {
        bool merged = false;
        for (offcut_row& r : next.rows)
            if (!merged && same_offcut(r, in) && r.count <= INT_MAX - in.count) {
                r.count += in.count;
                merged = true;
            }
        if (!merged) {
            offcut_row r = in;
            r.line = 0;
            next.rows.push_back(r);
        }
    }
    store = std::move(next);
    return true;
}

// Swapping out and in undoes the counts of an applied change, but a row emptied and removed comes
// back appended at the end, not at its old place.
offcut_change reverse_change(const offcut_change& change) {
    return {change.in, change.out};
}
