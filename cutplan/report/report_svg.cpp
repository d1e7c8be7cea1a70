// The cutting diagram of one block, as the saw operator reads it: one bar per group of identical
// pieces with its count, every bar to one scale, items coloured by length and labelled where the
// label fits, the cut loss as thin dark gaps and the leftover pale, or hatched red when bad.
// Black labels on pale colours and the hatching keep it readable when printed in grey.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cutplan/output/output.h"
#include "cutplan/report/report.h"

namespace {

using attrs = std::vector<std::pair<std::string, std::string>>;

const double page_width = 1000;
const double margin = 16;
const double bar_height = 20;
const double row_height = 28;
const double digit_width = 5.8;   // of a 10px sans-serif digit, a little generous
const double narrow_item = 3;     // items narrower than this (px) are drawn as one block per run
const double min_kerf = 0.8;      // the thinnest cut-loss gap drawn (px), so that it shows
const size_t palette_limit = 10;  // more item lengths than this get a colour scale

// Pale colours that black labels stay readable on, none of them grey or red (those mark
// leftovers), neighbours far apart in hue.
const char* const palette[palette_limit] = {"#a6cee3", "#fdbf6f", "#b2df8a", "#cab2d6", "#ffff99",
                                            "#8dd3c7", "#fccde5", "#80b1d3", "#ccebc5", "#bc80bd"};
const char* const pale_leftover = "#ececec";
const char* const kerf_colour = "#222222";

std::string num(double v) {
    return svg_writer::num(v);
}

std::string str(long long v) {
    return std::to_string(v);
}

// A pale colour on a scale from blue (t = 0, the shortest) through green and yellow to orange.
std::string scale_colour(double t) {
    t = std::min(1.0, std::max(0.0, t));
    const double h = 210.0 - 180.0 * t, s = 0.65, l = 0.74;
    const double c = (1 - std::fabs(2 * l - 1)) * s;
    const double hp = h / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) {
        r = c, g = x;
    } else if (hp < 2) {
        r = x, g = c;
    } else if (hp < 3) {
        g = c, b = x;
    } else {
        g = x, b = c;
    }
    const double m = l - c / 2;
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround((r + m) * 255)),
                  static_cast<int>(std::lround((g + m) * 255)),
                  static_cast<int>(std::lround((b + m) * 255)));
    return buf;
}

// The colour of every item length of the plan: a palette entry each, longest first, when there
// are few lengths; a place on the colour scale by length when there are many.
struct colours {
    std::map<int, std::string> of;  // item length -> fill
    bool scale = false;
    int shortest = 0, longest = 0;
};

colours colour_items(const std::map<int, long long>& lengths) {
    colours c;
    if (lengths.empty()) return c;
    c.scale = lengths.size() > palette_limit;
    c.shortest = lengths.begin()->first;
    c.longest = lengths.rbegin()->first;
    size_t k = 0;
    for (auto it = lengths.rbegin(); it != lengths.rend(); ++it, ++k) {
        const double span = static_cast<double>(c.longest) - c.shortest;
        c.of[it->first] =
            c.scale ? scale_colour(span > 0 ? (it->first - c.shortest) / span : 0) : palette[k];
    }
    return c;
}

// The width a 10px label of n characters needs, with a little room on both sides.
double label_width(size_t chars) {
    return digit_width * static_cast<double>(chars) + 4;
}

// A round step for the ruler: 1, 2 or 5 times a power of ten, giving about eight ticks.
double ruler_step(double longest) {
    const double raw = longest / 8;
    if (raw <= 1) return 1;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * mag >= raw) return m * mag;
    return 10 * mag;
}

std::string percent(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Swatches laid out left to right, wrapping at the page's edge; returns the y below them.
struct legend_flow {
    svg_writer& svg;
    double x, y;

    void swatch(const std::string& fill, const std::string& label) {
        const double w = 16 + 6 + label_width(label.size()) + 14;
        if (x + w > page_width - margin) {
            x = margin;
            y += 20;
        }
        svg.empty("rect", {{"x", num(x)},
                           {"y", num(y - 11)},
                           {"width", "16"},
                           {"height", "14"},
                           {"fill", fill},
                           {"stroke", "#444444"},
                           {"stroke-width", "0.5"}});
        svg.text_element("text", {{"x", num(x + 22)}, {"y", num(y)}, {"font-size", "11"}}, label);
        x += w;
    }
};

// The legend: the colour of each item length, with its labels, and the pieces cut of it (or the
// colour scale), then what a usable and a bad leftover and the cut loss look like. Returns the
// baseline of its last line.
double draw_legend(svg_writer& svg, const colours& c, const std::map<int, long long>& lengths,
                   const task_facts& task, const item_labels& labels, double top) {
    legend_flow lf{svg, margin, top};
    if (!c.scale) {
        for (auto it = lengths.rbegin(); it != lengths.rend(); ++it)
            lf.swatch(c.of.at(it->first),
                      length_text(it->first, labels) + " \xC3\x97" + str(it->second));
    } else if (!lengths.empty()) {
        const std::string caption =
            "item length (" + str(static_cast<long long>(lengths.size())) + " lengths):";
        const std::string shortest = str(c.shortest), longest = str(c.longest);
        svg.text_element("text", {{"x", num(lf.x)}, {"y", num(lf.y)}, {"font-size", "11"}},
                         caption);
        const double gx =
            lf.x + label_width(caption.size()) * 1.1 + label_width(shortest.size()) * 1.1 + 6;
        svg.text_element(
            "text",
            {{"x", num(gx - 4)}, {"y", num(lf.y)}, {"font-size", "11"}, {"text-anchor", "end"}},
            shortest);
        svg.empty("rect", {{"x", num(gx)},
                           {"y", num(lf.y - 11)},
                           {"width", "140"},
                           {"height", "14"},
                           {"fill", "url(#lengths)"},
                           {"stroke", "#444444"},
                           {"stroke-width", "0.5"}});
        svg.text_element("text", {{"x", num(gx + 144)}, {"y", num(lf.y)}, {"font-size", "11"}},
                         longest);
        lf.x = gx + 144 + label_width(longest.size()) * 1.1 + 14;
    }
    lf.swatch(pale_leftover, "leftover up to " + str(task.gd_cut));
    lf.swatch("url(#bad)", "bad leftover");
    if (task.cut_loss != 0) lf.swatch(kerf_colour, "cut loss");
    return lf.y;
}

struct layout {
    double count_right = 0;  // right edge of the count column
    double stock_right = 0;  // right edge of the stock-length column
    double bar_left = 0;     // where every bar starts
    double bar_width = 0;    // the width of the longest bar
    double longest = 1;      // the length drawn as bar_width
    double scale() const { return bar_width / longest; }
};

layout lay_out(const plan_figures& f) {
    size_t count_chars = 1, stock_chars = 1, leftover_chars = 1;
    double longest = 1;
    for (const plan_group& g : f.groups) {
        count_chars = std::max(count_chars, str(g.count).size() + 2);
        stock_chars = std::max(stock_chars, str(g.stock_length).size());
        leftover_chars = std::max(leftover_chars, str(g.leftover).size() + 5);
        // An overfull piece is drawn past its stock length, so its items count too.
        const double used = static_cast<double>(g.stock_length) - static_cast<double>(g.leftover);
        longest = std::max({longest, static_cast<double>(g.stock_length), used});
    }
    layout l;
    l.count_right = margin + digit_width * 1.2 * static_cast<double>(count_chars);
    l.stock_right = l.count_right + 10 + digit_width * 1.1 * static_cast<double>(stock_chars);
    l.bar_left = l.stock_right + 10;
    const double right = label_width(leftover_chars) * 1.1 + 26;
    l.bar_width = std::max(300.0, page_width - margin - right - l.bar_left);
    l.longest = longest;
    return l;
}

// One item rectangle, or a run of equal items drawn as one block.
void item_rect(svg_writer& svg, double x, double y, double w, const std::string& fill) {
    svg.empty("rect", {{"x", num(x)},
                       {"y", num(y)},
                       {"width", num(std::max(0.0, w))},
                       {"height", num(bar_height)},
                       {"fill", fill},
                       {"stroke", "#444444"},
                       {"stroke-width", "0.4"}});
}

void label(svg_writer& svg, double centre, double y, const std::string& text) {
    svg.text_element("text",
                     {{"x", num(centre)},
                      {"y", num(y + bar_height / 2 + 3.5)},
                      {"font-size", "10"},
                      {"text-anchor", "middle"}},
                     text);
}

// The bar of one group: its items in order, longest first, the cut loss between them, the
// leftover, the outline of the stock piece, and the count and lengths beside it.
void draw_group(svg_writer& svg, const layout& l, const colours& c, const task_facts& task,
                const item_labels& labels, const plan_group& g, double y) {
    const double scale = l.scale();
    const double kerf = static_cast<double>(task.cut_loss) * scale;
    svg.open("g", {{"class", "bar"}});
    svg.text_element("title", {},
                     str(g.count) + " x " + str(g.stock_length) + ": " +
                         items_text(g.items, labels) + "; leftover " + str(g.leftover) +
                         (g.bad ? " (bad)" : ""));
    svg.text_element("text",
                     {{"x", num(l.count_right)},
                      {"y", num(y + bar_height / 2 + 4)},
                      {"font-size", "12"},
                      {"font-weight", "bold"},
                      {"text-anchor", "end"}},
                     str(g.count) + " \xC3\x97");  // "×"
    svg.text_element("text",
                     {{"x", num(l.stock_right)},
                      {"y", num(y + bar_height / 2 + 4)},
                      {"font-size", "11"},
                      {"text-anchor", "end"}},
                     str(g.stock_length));

    const auto gap = [&](double at) {
        if (task.cut_loss == 0) return;
        svg.empty("rect", {{"x", num(l.bar_left + at * scale)},
                           {"y", num(y)},
                           {"width", num(std::max(min_kerf, kerf))},
                           {"height", num(bar_height)},
                           {"fill", kerf_colour}});
    };
    double at = 0;  // length laid so far, cut loss included
    for (size_t k = 0; k < g.items.size();) {
        const int len = g.items[k];
        size_t end = k;
        while (end < g.items.size() && g.items[end] == len) ++end;
        const size_t n = end - k;
        // The run of equal items, with the cut loss between them.
        const double run = static_cast<double>(len) * static_cast<double>(n) +
                           static_cast<double>(task.cut_loss) * static_cast<double>(n - 1);
        const double w = std::max(0.0, static_cast<double>(len) * scale);
        const std::string& fill = c.of.at(len);
        const std::string one = str(len);
        const bool each_labelled = w >= label_width(one.size());
        if (w < narrow_item) {
            item_rect(svg, l.bar_left + at * scale, y, run * scale, fill);
        } else {
            double a = at;
            for (size_t i = 0; i < n; ++i) {
                const double x = l.bar_left + a * scale;
                item_rect(svg, x, y, w, fill);
                if (each_labelled) label(svg, x + w / 2, y, one);
                a += len;
                if (i + 1 < n) {
                    gap(a);
                    a += task.cut_loss;
                }
            }
        }
        // Items too narrow for their own label share one: "615 ×7".
        const std::string shared =
            n == 1 ? one : one + " \xC3\x97" + str(static_cast<long long>(n));
        if (!each_labelled && run * scale >= label_width(shared.size()))
            label(svg, l.bar_left + (at + run / 2) * scale, y, shared);
        at += run;
        if (end < g.items.size()) {
            gap(at);
            at += task.cut_loss;
        }
        k = end;
    }

    const double stock_w = std::max(0.0, static_cast<double>(g.stock_length) * scale);
    if (g.leftover > 0) {
        const double x = l.bar_left + at * scale;
        svg.empty("rect", {{"x", num(x)},
                           {"y", num(y)},
                           {"width", num(std::max(0.0, l.bar_left + stock_w - x))},
                           {"height", num(bar_height)},
                           {"fill", g.bad ? "url(#bad)" : pale_leftover}});
    }
    svg.empty("rect", {{"x", num(l.bar_left)},
                       {"y", num(y)},
                       {"width", num(stock_w)},
                       {"height", num(bar_height)},
                       {"fill", "none"},
                       {"stroke", "#222222"},
                       {"stroke-width", "1"}});
    const double right = l.bar_left + l.bar_width + 24;
    if (g.leftover < 0) {
        svg.text_element("text",
                         {{"x", num(right)},
                          {"y", num(y + bar_height / 2 + 4)},
                          {"font-size", "11"},
                          {"font-weight", "bold"},
                          {"fill", "#b71c1c"}},
                         "over by " + str(-g.leftover));
    } else {
        attrs a{{"x", num(right)}, {"y", num(y + bar_height / 2 + 4)}, {"font-size", "11"}};
        if (g.bad) {
            a.push_back({"font-weight", "bold"});
            a.push_back({"fill", "#b71c1c"});
        }
        svg.text_element("text", a, str(g.leftover) + (g.bad ? " bad" : ""));
    }
    svg.close("g");
}

}  // namespace

std::string report_svg(const report_source& src, const task_facts& task, const plan_figures& f,
                       const item_labels& labels) {
    std::map<int, long long> lengths;  // item length -> pieces cut
    for (const plan_group& g : f.groups)
        for (const int item : g.items) lengths[item] += g.count;
    const colours c = colour_items(lengths);
    const layout l = lay_out(f);

    // The height is known before anything is drawn: a header, the legend (laid out once on a
    // scratch writer to learn its height), the ruler and one row per group.
    const double legend_top = 136;
    svg_writer scratch(page_width, 0);
    const double legend_bottom = draw_legend(scratch, c, lengths, task, labels, legend_top);
    const double ruler_y = legend_bottom + 34;
    const double rows_top = ruler_y + 12;
    const double height =
        rows_top + row_height * static_cast<double>(std::max<size_t>(f.groups.size(), 1)) + margin;

    svg_writer svg(page_width, height);
    svg.raw(
        "<defs>\n"
        "<pattern id=\"bad\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\">"
        "<rect width=\"6\" height=\"6\" fill=\"#fde0dd\"/>"
        "<rect width=\"2.4\" height=\"6\" fill=\"#c62828\"/></pattern>\n");
    if (c.scale) {
        svg.raw("<linearGradient id=\"lengths\">");
        for (int k = 0; k <= 10; ++k)
            svg.raw("<stop offset=\"" + num(k / 10.0) + "\" stop-color=\"" +
                    scale_colour(k / 10.0) + "\"/>");
        svg.raw("</linearGradient>\n");
    }
    svg.raw("</defs>\n");
    svg.empty("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
    svg.open("g",
             {{"font-family", "DejaVu Sans, Arial, Helvetica, sans-serif"}, {"fill", "#111111"}});

    // The title: what plan, of what task, its totals, and its gap to the bounds of the task.
    svg.text_element(
        "text", {{"x", num(margin)}, {"y", "30"}, {"font-size", "17"}, {"font-weight", "bold"}},
        "Cutting plan: block " + str(src.block) + " of " + str(src.blocks) + " in " +
            src.result_path);
    svg.text_element("text", {{"x", num(margin)}, {"y", "50"}, {"font-size", "12"}},
                     "Task " + src.task_path + ": cut loss " + str(task.cut_loss) +
                         ", leftover threshold " + str(task.gd_cut));
    svg.text_element("text", {{"x", num(margin)}, {"y", "70"}, {"font-size", "12"}},
                     str(f.pieces) + " stock pieces, " + str(f.stock_length) +
                         " in length; items " + str(f.item_pieces) + " pieces, " +
                         str(f.item_length) + "; cut loss " + str(f.cut_loss_total) +
                         "; leftover " + str(f.leftover) + " (" + percent(f.waste_percent) +
                         " %); bad leftovers " + str(f.bad_count) + ", " + str(f.bad_total));
    std::string status;
    if (f.valid && f.complete) {
        status = "Valid and complete";
    } else {
        if (!f.valid)
            status = "INVALID: " + str(static_cast<long long>(f.violations.size())) +
                     " violations (listed by the text report)";
        if (!f.complete)
            status += (status.empty() ? "INCOMPLETE: " : "; incomplete: ") + str(f.unplaced) +
                      " item pieces not cut";
    }
    attrs st{{"x", num(margin)}, {"y", "90"}, {"font-size", "12"}, {"font-weight", "bold"}};
    if (!(f.valid && f.complete)) st.push_back({"fill", "#b71c1c"});
    svg.text_element("text", st, status);
    svg.text_element("text", {{"x", num(margin)}, {"y", "110"}, {"font-size", "12"}},
                     "Lower bound: " + lower_bound_text(f));

    draw_legend(svg, c, lengths, task, labels, legend_top);

    // The ruler: one scale for every bar.
    const double step = ruler_step(l.longest);
    svg.empty("line", {{"x1", num(l.bar_left)},
                       {"y1", num(ruler_y)},
                       {"x2", num(l.bar_left + l.bar_width)},
                       {"y2", num(ruler_y)},
                       {"stroke", "#666666"},
                       {"stroke-width", "0.8"}});
    for (double t = 0; t <= l.longest + step / 1e6; t += step) {
        const double x = l.bar_left + t * l.scale();
        svg.empty("line", {{"x1", num(x)},
                           {"y1", num(ruler_y - 4)},
                           {"x2", num(x)},
                           {"y2", num(ruler_y + 3)},
                           {"stroke", "#666666"},
                           {"stroke-width", "0.8"}});
        svg.text_element("text",
                         {{"x", num(x)},
                          {"y", num(ruler_y - 6)},
                          {"font-size", "9"},
                          {"text-anchor", "middle"},
                          {"fill", "#444444"}},
                         str(static_cast<long long>(std::llround(t))));
    }
    svg.text_element("text",
                     {{"x", num(l.stock_right)},
                      {"y", num(ruler_y - 6)},
                      {"font-size", "9"},
                      {"text-anchor", "end"},
                      {"fill", "#444444"}},
                     "count \xC3\x97 stock");
    svg.text_element("text",
                     {{"x", num(l.bar_left + l.bar_width + 24)},
                      {"y", num(ruler_y - 6)},
                      {"font-size", "9"},
                      {"fill", "#444444"}},
                     "leftover");

    if (f.groups.empty())
        svg.text_element("text",
                         {{"x", num(l.bar_left)},
                          {"y", num(rows_top + bar_height / 2 + 4)},
                          {"font-size", "12"}},
                         "Nothing is cut in this block.");
    for (size_t k = 0; k < f.groups.size(); ++k)
        draw_group(svg, l, c, task, labels, f.groups[k],
                   rows_top + row_height * static_cast<double>(k) + 4);
    svg.close("g");
    return svg.finish();
}
