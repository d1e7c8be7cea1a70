// The chart of a summary: a horizontal bar per task and program (or per family when there are
// many tasks) for the gap to the optimum or lower bound, on one scale, with the figures written
// beside the bars so that the picture reads in black and white too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "cutplan/batch/batch.h"
#include "cutplan/output/output.h"

namespace {

// A summary switches to one bar per family only when it has more than 40 distinct tasks and fewer
// families than tasks. For example, 41 tasks that each form a family of their own still get one
// bar per task.
constexpr size_t tasks_per_task_chart = 40;  // beyond this, one bar per family
// These are SVG user units. The plot runs from x 250 to 790, which leaves 170 of the 960 width for
// the figures written beside the longest bar. The labels end left of label_right or of plot_left.
constexpr double width = 960, label_right = 240, plot_left = 250, plot_width = 540;
constexpr double bar_height = 14, bar_step = 17, group_gap = 8, top = 84;
// A program takes the colour at its first-appearance index modulo 4, so a fifth program shares the
// first one's colour. Index 1 is drawn with the hatch pattern instead of its colour, both in the
// legend and on the bars.
const char* const colours[] = {"#2f5f98", "#e08a2c", "#4f9a55", "#9b3b7a"};
// The .status style class uses this colour for the words drawn in place of a bar.
const char* const status_colour = "#b00020";

// One bar: a value, or a word in its place.
struct bar {
    std::string label;    // the task or family, on the first bar of a group
    std::string program;  // shown beside the label when there are several programs
    // This is an index into colours, as returned by colour_of.
    size_t colour = 0;
    // When this is empty, the bar is not drawn and the word is written instead.
    std::optional<double> value;
    std::string text;  // beside the bar: the value and, for a family, its counts
    std::string word;  // instead of a bar: "failed", "incomplete", "no bound"
    // This is set on the first bar of a task or family. It adds group_gap above the bar and writes
    // the label, and the height computation counts it the same way.
    bool first = false;
};

// The precision is passed through "%.*f", so fixed(3.456, 2) gives "3.46" and fixed(2.5, 0) gives
// "2", since printf rounds half to even.
std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// An ok row maps to an empty word. The caller writes "no bound" in that case instead.
const char* status_word(row_status s) {
    switch (s) {
        case row_status::failed:
            return "failed";
        case row_status::invalid:
            return "invalid";
        case row_status::incomplete:
            return "incomplete";
        case row_status::not_run:
            return "not run";
        case row_status::ok:
            return "";
    }
    return "";
}

// A step of 1, 2 or 5 times a power of ten that splits [0, top] into at most 6 parts.
double tick_step(double top_value, bool whole) {
    // Take top_value 23: raw is 3.83 and power is 10^0 = 1. The multiples 1 and 2 fall short, so 5
    // is taken, and the axis becomes 0 to 25 in 5 parts.
    const double raw = top_value / 6.0;
    // The raw > 0 test keeps log10 away from zero. A zero top then uses power 1.
    const double power = std::pow(10.0, std::floor(std::log10(raw > 0 ? raw : 1.0)));
    double step = power;
    // The 10 ends the loop with a step of at least raw, whatever the leading digit of raw.
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    // For whole piece counts, the step is never below 1. For example, top 1 would give step 0.2
    // and is raised to 1, so no tick falls between whole pieces.
    return whole ? std::max(step, 1.0) : step;
}

}  // namespace

// The first pass gathers programs, tasks and families in order of first appearance, along with
// which kinds of reference exist. The bars are then built, the scale is fitted to the largest
// value, and the SVG is written top to bottom.
std::string summary_chart(const std::vector<summary_row>& rows, const std::string& title) {
    std::vector<std::string> programs, tasks, families;
    std::set<std::string> seen_task;
    bool gaps = false, to_optimum = false, to_bound = false;
    for (const summary_row& r : rows) {
        // A linear search keeps the programs in first-seen order, and that order fixes each
        // program's colour and legend position.
        if (std::find(programs.begin(), programs.end(), r.program) == programs.end())
            programs.push_back(r.program);
        // The insert reports true only for a task not seen before, so each family is looked up
        // once per task rather than once per row.
        if (seen_task.insert(r.task).second) {
            tasks.push_back(r.task);
            const std::string f = family_of(r.task);
            if (std::find(families.begin(), families.end(), f) == families.end())
                families.push_back(f);
        }
        // The flags feed the subtitle. to_bound counts only rows without an optimum, since gap_of
        // prefers the optimum when a row has both.
        gaps = gaps || r.optimum || r.bound;
        to_optimum = to_optimum || r.optimum;
        to_bound = to_bound || (!r.optimum && r.bound);
    }
    const bool by_family = tasks.size() > tasks_per_task_chart && families.size() < tasks.size();
    // The index is always found, because every row's program was collected above. An empty program
    // name is included.
    const auto colour_of = [&](const std::string& program) {
        const size_t k = static_cast<size_t>(std::find(programs.begin(), programs.end(), program) -
                                             programs.begin());
        return k % (sizeof colours / sizeof colours[0]);
    };
    // The value of a row: its gap in pieces, or without any bound its leftover percentage.
    const auto value_of = [&](const summary_row& r) -> std::optional<double> {
        // Once any row has a bound or optimum, every row is measured in pieces. A row without a
        // gap then gets no value even if it has leftover figures, so all bars share one unit.
        if (gaps) {
            const auto g = gap_of(r);
            return g ? std::optional<double>(static_cast<double>(*g)) : std::nullopt;
        }
        // Without any bound, incomplete rows still show their leftover percentage, but invalid
        // rows do not.
        if (r.has_figures && r.status != row_status::invalid) return r.waste_percent;
        return std::nullopt;
    };

    std::vector<bar> bars;
    if (!by_family) {
        // Each task's rows appear in input order, and only the first of them carries the label.
        for (const std::string& task : tasks) {
            bool first = true;
            for (const summary_row& r : rows) {
                if (r.task != task) continue;
                bar b;
                b.label = task;
                b.program = r.program;
                b.colour = colour_of(r.program);
                b.first = first;
                first = false;
                b.value = value_of(r);
                if (b.value) {
                    // Gaps are whole pieces, while leftover is shown with 2 decimals and a percent
                    // sign.
                    b.text = gaps ? fixed(*b.value, 0) : fixed(*b.value, 2) + " %";
                } else {
                    // An ok row without a value lacks a bound or optimum, hence "no bound".
                    b.word = r.status != row_status::ok ? status_word(r.status) : "no bound";
                }
                bars.push_back(b);
            }
        }
    } else {
        // The bars are ordered family by family, then by program in first-seen order.
        for (const std::string& family : families) {
            bool first = true;
            for (const std::string& program : programs) {
                size_t n = 0, valued = 0, best = 0, failed = 0, not_run = 0;
                double sum = 0;
                // Every row is scanned for each family and program pair. family_of is recomputed
                // on each visit.
                for (const summary_row& r : rows) {
                    if (r.program != program || family_of(r.task) != family) continue;
                    ++n;
                    // Invalid rows are counted as failed here, just as the totals table counts
                    // them.
                    if (r.status == row_status::failed || r.status == row_status::invalid) ++failed;
                    if (r.status == row_status::not_run) ++not_run;
                    if (const auto v = value_of(r)) {
                        ++valued;
                        sum += *v;
                        // Only in gap mode does a value of zero or below mean the row reached its
                        // optimum or bound.
                        if (gaps && *v <= 0) ++best;
                    }
                }
                // A program with no task in this family gets no bar. first stays true, so the next
                // program's bar carries the label.
                if (n == 0) continue;
                bar b;
                b.label = family;
                b.program = program;
                b.colour = colour_of(program);
                b.first = first;
                first = false;
                if (valued > 0) {
                    // The mean covers only rows with a value. For gaps 0, 2 and 4 plus one failed
                    // row, the text is "mean 2.00, 1/4 at optimum or bound, 1 failed".
                    b.value = sum / static_cast<double>(valued);
                    b.text = "mean " + fixed(*b.value, 2) + (gaps ? "" : " %");
                    if (gaps)
                        b.text += ", " + std::to_string(best) + "/" + std::to_string(n) +
                                  " at optimum or bound";
                } else {
                    // When none of the family's rows has a value, the word replaces the bar and
                    // the text gives the task count.
                    b.word = "no figures";
                    b.text = std::to_string(n) + " tasks";
                }
                if (failed > 0) b.text += ", " + std::to_string(failed) + " failed";
                if (not_run > 0) b.text += ", " + std::to_string(not_run) + " not run";
                bars.push_back(b);
            }
        }
    }

    // Values below zero leave largest at 0, and x_of draws them at the axis.
    double largest = 0;
    for (const bar& b : bars)
        if (b.value) largest = std::max(largest, *b.value);
    // The floor of 1 piece or 0.5 percent gives an all-zero chart a usable scale. Whole ticks are
    // forced only per task, because family means can be fractional.
    const double step = tick_step(std::max(largest, gaps ? 1.0 : 0.5), gaps && !by_family);
    // The axis is rounded up to a multiple of step. With largest 23 and step 5, this gives 25.
    // With largest 20, the 1e-9 keeps 20/5 at exactly 4 instead of 5.
    const double axis_top = std::max(step, std::ceil(largest / step - 1e-9) * step);
    // Negative values are clamped to 0 so that no bar reaches left of the axis.
    const auto x_of = [&](double v) {
        return plot_left + plot_width * std::max(v, 0.0) / axis_top;
    };

    // The height must add exactly what the drawing loop below adds per bar. The final 30 is the
    // margin that sets plot_bottom.
    double height = top + 10;
    for (const bar& b : bars) height += (b.first ? group_gap : 0) + bar_step;
    height += 30;

    svg_writer svg(width, height);
    // The .small and .status classes defined here are used for the program names and for the words
    // drawn in place of bars.
    svg.raw(
        "<style>text{font-family:Helvetica,Arial,sans-serif;fill:#222}"
        ".small{font-size:10px;fill:#555}.status{font-style:italic;fill:" +
        std::string(status_colour) + "}</style>\n");
    // The 45-degree dark lines on white give the program with colour index 1 a look that stays
    // distinct when the chart is printed without colour.
    svg.raw(
        "<defs><pattern id=\"hatch\" width=\"5\" height=\"5\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"5\" height=\"5\" fill=\"#fff\"/>"
        "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"5\" stroke=\"#222\" stroke-width=\"1.5\"/>"
        "</pattern></defs>\n");
    // The opaque background keeps the chart readable on dark viewers.
    svg.empty(
        "rect",
        {{"width", svg_writer::num(width)}, {"height", svg_writer::num(height)}, {"fill", "#fff"}});
    svg.text_element(
        "text", {{"x", "12"}, {"y", "24"}, {"font-size", "16"}, {"font-weight", "bold"}}, title);
    // The subtitle's wording follows the flags gathered in the first pass.
    const std::string what =
        !gaps ? "Leftover, % of the stock used (no task has a lower bound)"
        : to_optimum && to_bound
            ? "Gap in pieces: above the optimum, or above the lower bound where no optimum is known"
        : to_optimum ? "Gap in pieces above the optimum"
                     : "Gap in pieces above the lower bound";
    svg.text_element("text", {{"x", "12"}, {"y", "44"}, {"font-size", "12"}},
                     what + (by_family ? "; mean per family (a family: a task's name up to its "
                                         "last \"_\")"
                                       : ""));
    // The legend: a swatch per program, the second one hatched as its bars are.
    double lx = 12;
    // Each swatch is placed from an estimated text width of 7.5 per character at 12px. A name of
    // 10 characters moves lx by 16 + 75 + 20 = 111.
    for (size_t k = 0; k < programs.size(); ++k) {
        const size_t c = colour_of(programs[k]);
        svg.empty("rect", {{"x", svg_writer::num(lx)},
                           {"y", "54"},
                           {"width", "12"},
                           {"height", "12"},
                           {"fill", c == 1 ? "url(#hatch)" : colours[c]},
                           {"stroke", "#222"},
                           {"stroke-width", "0.5"}});
        // Rows with an empty program are named "(no result)" in the legend. Their bars still show
        // an empty program name.
        const std::string name = programs[k].empty() ? "(no result)" : programs[k];
        svg.text_element("text",
                         {{"x", svg_writer::num(lx + 16)}, {"y", "64"}, {"font-size", "12"}}, name);
        lx += 16 + 7.5 * static_cast<double>(name.size()) + 20;
    }

    // The grid lines stop at the 30-unit margin reserved at the bottom.
    const double plot_bottom = height - 30;
    // The 1e-9 keeps the last tick despite rounding error accumulated by adding step repeatedly.
    for (double v = 0; v <= axis_top + 1e-9; v += step) {
        const std::string x = svg_writer::num(x_of(v));
        svg.empty("line", {{"x1", x},
                           {"y1", svg_writer::num(top - 6)},
                           {"x2", x},
                           {"y2", svg_writer::num(plot_bottom)},
                           {"stroke", v == 0 ? "#222" : "#ccc"},
                           {"stroke-width", v == 0 ? "1" : "0.5"}});
        svg.text_element("text",
                         {{"x", x},
                          {"y", svg_writer::num(top - 10)},
                          {"font-size", "10"},
                          {"text-anchor", "middle"}},
                         fixed(v, step < 1 ? (step < 0.1 ? 2 : 1) : 0));
    }

    double y = top;
    for (const bar& b : bars) {
        if (b.first) y += group_gap;
        // This is the text baseline, 3 units above the bar's bottom edge.
        const std::string mid = svg_writer::num(y + bar_height - 3);
        // With several programs, labels end at x 170 so the program names can end at 246.
        // Otherwise the labels sit right against the plot.
        if (b.first)
            svg.text_element(
                "text",
                {{"x", svg_writer::num(programs.size() > 1 ? label_right - 70 : plot_left - 6)},
                 {"y", mid},
                 {"font-size", "12"},
                 {"text-anchor", "end"}},
                b.label);
        if (programs.size() > 1)
            svg.text_element("text",
                             {{"x", svg_writer::num(plot_left - 4)},
                              {"y", mid},
                              {"class", "small"},
                              {"text-anchor", "end"}},
                             b.program);
        double text_x = plot_left + 4;
        if (b.value) {
            // The width is at least 2, so a gap of 0 still shows a visible sliver that says
            // "measured".
            const double w = std::max(x_of(*b.value) - plot_left, 2.0);
            svg.empty("rect", {{"x", svg_writer::num(plot_left)},
                               {"y", svg_writer::num(y)},
                               {"width", svg_writer::num(w)},
                               {"height", svg_writer::num(bar_height)},
                               {"fill", b.colour == 1 ? "url(#hatch)" : colours[b.colour]},
                               {"stroke", "#222"},
                               {"stroke-width", "0.5"}});
            // The figures start just past the bar's end, which is why the plot leaves room on its
            // right.
            text_x = plot_left + w + 4;
        } else {
            svg.text_element("text",
                             {{"x", svg_writer::num(text_x)},
                              {"y", mid},
                              {"font-size", "11"},
                              {"class", "status"}},
                             b.word);
            // The word's width is estimated at 7 per character at 11px, with 6 added for spacing
            // before the figures.
            text_x += 7.0 * static_cast<double>(b.word.size()) + 6;
        }
        if (!b.text.empty())
            svg.text_element(
                "text", {{"x", svg_writer::num(text_x)}, {"y", mid}, {"font-size", "11"}}, b.text);
        // y advances by the same bar_step used when computing the height.
        y += bar_step;
    }
    return svg.finish();
}
