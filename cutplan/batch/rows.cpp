// The rows of a summary: a plan's figures, the known optima, and the table and CSV they are
// printed as, with totals per program.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cutplan/batch/batch.h"
#include "cutplan/bound/bound.h"
#include "cutplan/import/import.h"
#include "cutplan/output/output.h"

namespace {

// The final return covers a value outside the listed enumerators.
const char* status_name(row_status s) {
    switch (s) {
        case row_status::ok:
            return "ok";
        case row_status::incomplete:
            return "incomplete";
        case row_status::invalid:
            return "invalid";
        case row_status::failed:
            return "failed";
        case row_status::not_run:
            return "not run";
    }
    return "failed";
}

std::string fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A missing value gives an empty cell rather than 0.
std::string opt_text(const std::optional<long long>& v) {
    return v ? std::to_string(*v) : std::string();
}

// The totals of one program's rows.
struct totals {
    std::string program;
    // tasks, failed and not_run count every row of the program. with_figures, at_best and with_gap
    // count only rows that have figures.
    size_t tasks = 0, with_figures = 0, at_best = 0, failed = 0, not_run = 0, with_gap = 0;
    // These sums cover only rows with figures.
    long long items = 0, pieces = 0, stock_length = 0, item_length = 0, leftover = 0, bad = 0;
    // Each stays empty until a row contributes a value, so a program without any bound shows a
    // blank cell rather than 0.
    std::optional<long long> bound, optimum, gap, gap_optimum, length_bound, length_gap;
    long long gap_sum = 0;             // of gap_of, over the rows that have one
    size_t infeasible = 0;             // tasks proven to have no complete plan
    std::optional<order_units> units;  // of every task, when they all share them
    bool mixed = false;                // tasks of other units: the lengths stay in steps
};

// Every field must match, including how the units were declared and written, for one unit to
// describe the totals.
bool same_units(const order_units& a, const order_units& b) {
    return a.unit == b.unit && a.step_num == b.step_num && a.step_den == b.step_den &&
           a.decimal_comma == b.decimal_comma && a.fractions == b.fractions &&
           a.declared == b.declared;
}

// A length for the table: in the task's unit and precision where it has them.
std::string length_cell(const std::optional<long long>& v, const order_units* u) {
    // Without units, the length is shown as a plain count of steps.
    if (!v) return "";
    return u ? length_words(*v, *u) : std::to_string(*v);
}

// An empty sum becomes v, and an empty v leaves the sum as it is. So empty plus 3 is 3, and 3 plus
// empty is 3.
void add(std::optional<long long>& sum, const std::optional<long long>& v) {
    if (v) sum = sum.value_or(0) + *v;
}

// One entry is made per program, in order of first appearance. Each row is merged into its
// program's entry.
std::vector<totals> totals_of(const std::vector<summary_row>& rows) {
    std::vector<totals> all;
    for (const summary_row& r : rows) {
        auto t = std::find_if(all.begin(), all.end(),
                              [&](const totals& x) { return x.program == r.program; });
        if (t == all.end()) {
            all.push_back({});
            all.back().program = r.program;
            t = all.end() - 1;
        }
        ++t->tasks;
        // The first row sets the units. A mismatch clears them and sets mixed, and mixed keeps a
        // later row from setting them again. For units A, A, B, A, the result is empty.
        if (!t->units) {
            if (!t->mixed) t->units = r.units;
        } else if (!same_units(*t->units, r.units)) {
            t->units.reset();
            t->mixed = true;
        }
        // Status is counted before the figures check, so runs without a plan still count as failed
        // or not run.
        if (r.status == row_status::failed || r.status == row_status::invalid) ++t->failed;
        if (r.status == row_status::not_run) ++t->not_run;
        if (r.infeasible != infeasibility::none) ++t->infeasible;
        if (!r.has_figures) continue;
        ++t->with_figures;
        t->items += r.items;
        t->pieces += r.pieces;
        t->stock_length += r.stock_length;
        t->item_length += r.item_length;
        t->leftover += r.leftover;
        t->bad += r.bad;
        // bound sums every row with figures, including incomplete ones, while gap sums only ok
        // rows that have a bound.
        add(t->bound, r.bound);
        add(t->optimum, r.optimum);
        add(t->gap, gap_to_bound(r));
        add(t->gap_optimum, gap_to_optimum(r));
        add(t->length_bound, r.bound_stock_length);
        add(t->length_gap, stock_length_gap(r));
        // gap_of prefers the optimum, so at_best means at the optimum where one is known, else at
        // the bound.
        if (const auto g = gap_of(r)) {
            ++t->with_gap;
            t->gap_sum += *g;
            if (*g <= 0) ++t->at_best;
        }
    }
    return all;
}

// Take 5 tasks, 3 with a gap summing to 4, one of which is at its best. The message is "5 tasks, 1
// at their optimum or bound, mean gap 1.33 over 3, 0 failed".
std::string totals_message(const totals& t) {
    std::string m = std::to_string(t.tasks) + (t.tasks == 1 ? " task" : " tasks");
    if (t.with_gap > 0) {
        m += ", " + std::to_string(t.at_best) + " at their optimum or bound, mean gap " +
             fixed2(static_cast<double>(t.gap_sum) / static_cast<double>(t.with_gap));
        if (t.with_gap < t.tasks) m += " over " + std::to_string(t.with_gap);
    }
    // The failed count is always written, even when it is 0. The other counts appear only when
    // they are above zero.
    m += ", " + std::to_string(t.failed) + " failed";
    if (t.not_run > 0) m += ", " + std::to_string(t.not_run) + " not run";
    if (t.infeasible > 0) m += ", " + std::to_string(t.infeasible) + " without a complete plan";
    return m;
}

// The run's message, and after it the proof that no complete plan exists.
std::string message_of(const summary_row& r) {
    // An infeasibility proof is appended to the message, separated by "; " when a message already
    // exists.
    if (r.infeasible == infeasibility::none) return r.message;
    const std::string proof =
        std::string("no complete plan exists: ") + infeasibility_words(r.infeasible);
    return r.message.empty() ? proof : r.message + "; " + proof;
}

// A zero whole gives 0 rather than a division by zero.
double percent(long long part, long long whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

// The cells of a row, in the CSV's column order; lengths in the task's unit for the table.
std::vector<std::string> cells_of(const summary_row& r, bool in_units = false) {
    // The CSV passes in_units false, so its lengths are plain step counts.
    const order_units* u = in_units ? &r.units : nullptr;
    // A row without a plan still shows its task's bounds.
    if (!r.has_figures)
        return {r.task,
                r.program,
                status_name(r.status),
                "",
                "",
                "",
                "",
                "",
                opt_text(r.bound),
                "",
                length_cell(r.bound_stock_length, u),
                "",
                opt_text(r.optimum),
                "",
                message_of(r)};
    // Both branches yield 15 cells in the order of the header in summary_table and summary_csv.
    return {r.task,
            r.program,
            status_name(r.status),
            std::to_string(r.items),
            std::to_string(r.pieces),
            fixed2(r.utilisation_percent),
            fixed2(r.waste_percent),
            std::to_string(r.bad),
            opt_text(r.bound),
            opt_text(gap_to_bound(r)),
            length_cell(r.bound_stock_length, u),
            length_cell(stock_length_gap(r), u),
            opt_text(r.optimum),
            opt_text(gap_to_optimum(r)),
            message_of(r)};
}

// The row is labelled "all", and its status cell is left blank.
std::vector<std::string> cells_of(const totals& t, bool in_units = false) {
    // Lengths are shown in units only when every task of the program shares them.
    const order_units* u = in_units && t.units ? &*t.units : nullptr;
    // The percentages are recomputed from the summed lengths, not averaged over rows, so larger
    // tasks weigh more.
    return {"all",
            t.program,
            "",
            std::to_string(t.items),
            std::to_string(t.pieces),
            fixed2(percent(t.item_length, t.stock_length)),
            fixed2(percent(t.leftover, t.stock_length)),
            std::to_string(t.bad),
            opt_text(t.bound),
            opt_text(t.gap),
            length_cell(t.length_bound, u),
            length_cell(t.length_gap, u),
            opt_text(t.optimum),
            opt_text(t.gap_optimum),
            totals_message(t)};
}

// Compares runs of digits by value and everything else byte by byte.
int natural_compare(const std::string& a, const std::string& b) {
    // i and j advance separately, because digit runs of different lengths are consumed whole.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // At least one digit is kept, so "000" compares as "0".
            size_t si = i, sj = j;  // leading zeros do not make a number larger
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // More significant digits mean a larger number, so "item10" sorts after "item9".
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            // With equal digit counts, comparing the characters gives the same result as comparing
            // the numeric values.
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // When one name runs out first, it sorts before the other.
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // Names equal under this order, such as "a01" and "a1", are settled by plain comparison, so
    // "a01" comes first and the order stays total.
    return a.compare(b);
}

}  // namespace

summary_row row_of_plan(const std::string& task, const std::string& program,
                        const task_facts& facts, const plan_block& block) {
    const plan_figures f = check_plan(facts, block);
    summary_row r;
    r.task = task;
    r.program = program;
    r.has_figures = true;
    // Invalid takes precedence over incomplete.
    r.status = !f.valid      ? row_status::invalid
               : !f.complete ? row_status::incomplete
                             : row_status::ok;
    r.items = facts.item_pieces;
    r.pieces = f.pieces;
    r.stock_length = f.stock_length;
    r.item_length = f.item_length;
    r.leftover = f.leftover;
    r.utilisation_percent = f.utilisation_percent;
    r.waste_percent = f.waste_percent;
    r.bad = f.bad_count;
    // This bound comes from the plan check. put_task_bounds later overwrites it with the task's
    // proven bound.
    r.bound = f.lower_bound;
    r.units = facts.units;
    if (!f.valid) {
        // Only the first violation is quoted, followed by a count of the others. Three violations
        // give "result ... (and 2 more)".
        r.message = "result " + f.violations.front();
        if (f.violations.size() > 1)
            r.message += " (and " + std::to_string(f.violations.size() - 1) + " more)";
    } else if (!f.complete) {
        r.message = std::to_string(f.unplaced) + " of the " + std::to_string(facts.item_pieces) +
                    " item pieces not cut";
    }
    return r;
}

std::optional<long long> gap_to_bound(const summary_row& r) {
    // Only ok rows get a gap, so an incomplete plan that uses fewer pieces never appears better
    // than the bound.
    if (r.status != row_status::ok || !r.bound) return std::nullopt;
    return r.pieces - *r.bound;
}

std::optional<long long> gap_to_optimum(const summary_row& r) {
    if (r.status != row_status::ok || !r.optimum) return std::nullopt;
    return r.pieces - *r.optimum;
}

std::optional<long long> stock_length_gap(const summary_row& r) {
    if (r.status != row_status::ok || !r.bound_stock_length) return std::nullopt;
    return r.stock_length - *r.bound_stock_length;
}

// When a row has both, the optimum is used.
std::optional<long long> gap_of(const summary_row& r) {
    return r.optimum ? gap_to_optimum(r) : gap_to_bound(r);
}

// The family is the name up to its last underscore, so "bin_12_3" gives "bin_12". A name without
// an underscore, or one whose only underscore is at the start, is its own family.
std::string family_of(const std::string& task) {
    const size_t cut = task.rfind('_');
    return cut == std::string::npos || cut == 0 ? task : task.substr(0, cut);
}

// This is a strict ordering suitable for std::sort over task names.
bool task_order(const std::string& a, const std::string& b) {
    return natural_compare(a, b) < 0;
}

std::string summary_table(const std::vector<summary_row>& rows) {
    bool optima = false;
    for (const summary_row& r : rows) optima = optima || r.optimum;
    std::vector<std::vector<std::string>> table;
    table.push_back({"task", "program", "status", "items", "pieces", "util %", "leftover %", "bad",
                     "bound", "gap", "length bound", "gap", "optimum", "gap", "message"});
    for (const summary_row& r : rows) table.push_back(cells_of(r, true));
    // This index marks where the rule goes, between the rows and the totals.
    const size_t first_total = table.size();
    for (const totals& t : totals_of(rows)) table.push_back(cells_of(t, true));
    // Columns 12 and 13 are the optimum and its gap. They are dropped from every row, totals
    // included, which is why this comes after the totals are appended.
    if (!optima)
        for (auto& row : table) row.erase(row.begin() + 12, row.begin() + 14);
    const size_t columns = table.front().size();
    std::vector<size_t> width(columns, 0);
    for (const auto& row : table)
        for (size_t c = 0; c + 1 < columns; ++c) width[c] = std::max(width[c], row[c].size());
    std::string text;
    for (size_t k = 0; k < table.size(); ++k) {
        if (k == first_total) {
            std::string rule;
            for (size_t c = 0; c + 1 < columns; ++c) rule += std::string(width[c], '-') + "  ";
            // The rule's trailing two spaces of separator are removed.
            text += rule.substr(0, rule.size() - 2) + "\n";
        }
        std::string line;
        for (size_t c = 0; c < columns; ++c) {
            const std::string& cell = table[k][c];
            if (c + 1 == columns) {
                line += cell;
            } else if (c < 3) {  // the names and the status left-aligned, numbers right-aligned
                line += cell + std::string(width[c] - cell.size(), ' ') + "  ";
            } else {
                line += std::string(width[c] - cell.size(), ' ') + cell + "  ";
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

// Unlike the table, the CSV keeps all 15 columns, including an empty optimum, and gives lengths in
// steps, so its shape never depends on the data.
std::string summary_csv(const std::vector<summary_row>& rows) {
    std::string text = csv_row({"task", "program", "status", "items", "pieces",
                                "utilisation_percent", "leftover_percent", "bad_leftovers",
                                "lower_bound", "gap", "lower_bound_stock_length",
                                "gap_stock_length", "optimum", "gap_to_optimum", "message"});
    for (const summary_row& r : rows) text += csv_row(cells_of(r));
    for (const totals& t : totals_of(rows)) text += csv_row(cells_of(t));
    return text;
}
