// The cutting diagram of one block, as the saw operator reads it: one bar per group of identical
// pieces with its count, every bar to one scale, items coloured by length and labelled where the
// label fits, the cut loss as thin dark gaps, scrap pale and an offcut in a neutral hatching
// with its length. Black labels on pale colours and the hatching keep it readable in grey.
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
const char* const pale_leftover = "#ececec";  // scrap
const char* const offcut_fill = "url(#offcut)";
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

// The legend's words for an item length: the pieces cut of it, and of each of its labels.
std::string legend_text(int length, long long pieces, const std::map<int, long long>& rows,
                        const task_facts& task, const item_labels& labels) {
    std::string text = length_words(length, task.units) + " \xC3\x97" + str(pieces);
    std::string named;
    for (const auto& [row, n] : rows) {
        const std::string name = label_name(labels, length, row);
        if (name.empty()) continue;
        named += (named.empty() ? "" : ", ") + name + (rows.size() > 1 ? " \xC3\x97" + str(n) : "");
    }
    return named.empty() ? text : text + " (" + named + ")";
}

// The legend: the colour of each item length, with its labels, and the pieces cut of it (or the
// colour scale), then what scrap, an offcut and the cut loss look like. Returns the baseline of
// its last line.
double draw_legend(svg_writer& svg, const colours& c, const std::map<int, long long>& lengths,
                   const std::map<int, std::map<int, long long>>& rows, const task_facts& task,
                   const item_labels& labels, double top) {
    legend_flow lf{svg, margin, top};
    if (!c.scale) {
        for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
            const auto r = rows.find(it->first);
            lf.swatch(c.of.at(it->first),
                      legend_text(it->first, it->second,
                                  r == rows.end() ? std::map<int, long long>{} : r->second, task,
                                  labels));
        }
    } else if (!lengths.empty()) {
        const std::string caption =
            "item length (" + str(static_cast<long long>(lengths.size())) + " lengths):";
        const std::string shortest = length_words(c.shortest, task.units),
                          longest = length_words(c.longest, task.units);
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
    lf.swatch(pale_leftover, "scrap");
    lf.swatch(offcut_fill,
              "offcut, kept (longer than " + length_words(task.gd_cut, task.units) + ")");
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

layout lay_out(const plan_figures& f, const task_facts& task) {
    size_t count_chars = 1, stock_chars = 1, leftover_chars = 1;
    double longest = 1;
    for (const plan_group& g : f.groups) {
        count_chars = std::max(count_chars, str(g.count).size() + 2);
        stock_chars = std::max(stock_chars, length_words(g.stock_length, task.units).size());
        leftover_chars =
            std::max(leftover_chars, (g.offcut > 0 ? length_words(g.offcut, task.units).size() + 7
                                                   : length_words(g.leftover, task.units).size()));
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

// A tick of the ruler, a round number of units: "1200", "0.5" (with the order's decimal mark).
std::string tick_text(double units, const order_units& u) {
    std::string text;
    if (std::fabs(units - std::round(units)) < 1e-9) {
        text = str(std::llround(units));
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", units);
        text = buf;
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (u.decimal_comma) std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// The bar of one group: its items in order, longest first, the cut loss between them, the
// leftover (scrap, or an offcut with its length), the outline of the stock piece, and the count
// and lengths beside it.
void draw_group(svg_writer& svg, const layout& l, const colours& c, const task_facts& task,
                const item_labels& labels, const plan_group& g, double y) {
    const auto len = [&](long long steps) { return length_words(steps, task.units); };
    const double scale = l.scale();
    const double kerf = static_cast<double>(task.cut_loss) * scale;
    svg.open("g", {{"class", "bar"}});
    svg.text_element("title", {},
                     str(g.count) + " x " + len(g.stock_length) + ": " +
                         items_text(g, task, labels) + "; leftover " + len(g.leftover) +
                         (g.offcut > 0 ? " (offcut " + len(g.offcut) + ")" : ""));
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
                     len(g.stock_length));

    const auto gap = [&](double at) {
        if (task.cut_loss == 0) return;
        svg.empty("rect", {{"x", num(l.bar_left + at * scale)},
                           {"y", num(y)},
                           {"width", num(std::max(min_kerf, kerf))},
                           {"height", num(bar_height)},
                           {"fill", kerf_colour}});
    };
    const auto row = [&](size_t k) { return k < g.labels.size() ? g.labels[k] : -1; };
    double at = 0;  // length laid so far, cut loss included
    for (size_t k = 0; k < g.items.size();) {
        const int item = g.items[k];
        size_t end = k;
        while (end < g.items.size() && g.items[end] == item && row(end) == row(k)) ++end;
        const size_t n = end - k;
        // The run of equal items of one label, with the cut loss between them.
        const double run = static_cast<double>(item) * static_cast<double>(n) +
                           static_cast<double>(task.cut_loss) * static_cast<double>(n - 1);
        const double w = std::max(0.0, static_cast<double>(item) * scale);
        const std::string& fill = c.of.at(item);
        const std::string one = len(item);
        const std::string name = label_name(labels, item, row(k));
        const std::string named = name.empty() ? one : one + " " + name;
        const bool each_labelled = w >= label_width(one.size());
        const std::string each = w >= label_width(named.size()) ? named : one;
        if (w < narrow_item) {
            item_rect(svg, l.bar_left + at * scale, y, run * scale, fill);
        } else {
            double a = at;
            for (size_t i = 0; i < n; ++i) {
                const double x = l.bar_left + a * scale;
                item_rect(svg, x, y, w, fill);
                if (each_labelled) label(svg, x + w / 2, y, each);
                a += item;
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
                           {"fill", g.offcut > 0 ? offcut_fill : pale_leftover}});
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
                         "over by " + len(-g.leftover));
    } else {
        attrs a{{"x", num(right)}, {"y", num(y + bar_height / 2 + 4)}, {"font-size", "11"}};
        if (g.offcut > 0) a.push_back({"font-weight", "bold"});
        svg.text_element("text", a, g.offcut > 0 ? "offcut " + len(g.offcut) : len(g.leftover));
    }
    svg.close("g");
}

}  // namespace

std::string report_svg(const report_source& src, const task_facts& task, const plan_figures& f,
                       const item_labels& labels) {
    const auto len = [&](long long steps) { return length_words(steps, task.units); };
    std::map<int, long long> lengths;              // item length -> pieces cut
    std::map<int, std::map<int, long long>> rows;  // item length -> its label rows' pieces
    for (const plan_group& g : f.groups)
        for (size_t k = 0; k < g.items.size(); ++k) {
            lengths[g.items[k]] += g.count;
            rows[g.items[k]][k < g.labels.size() ? g.labels[k] : -1] += g.count;
        }
    const colours c = colour_items(lengths);
    const layout l = lay_out(f, task);

    // The height is known before anything is drawn: a header, the legend (laid out once on a
    // scratch writer to learn its height), the ruler and one row per group.
    const double legend_top = 136;
    svg_writer scratch(page_width, 0);
    const double legend_bottom = draw_legend(scratch, c, lengths, rows, task, labels, legend_top);
    const double ruler_y = legend_bottom + 34;
    const double rows_top = ruler_y + 12;
    const double height =
        rows_top + row_height * static_cast<double>(std::max<size_t>(f.groups.size(), 1)) + margin;

    svg_writer svg(page_width, height);
    // An offcut is material kept: a neutral grey hatching, which no item colour resembles.
    svg.raw(
        "<defs>\n"
        "<pattern id=\"offcut\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\">"
        "<rect width=\"6\" height=\"6\" fill=\"#f5f5f5\"/>"
        "<rect width=\"1.6\" height=\"6\" fill=\"#8a8a8a\"/></pattern>\n");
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

    // The title: what plan (the order's name, or the files a user named), its totals, and its
    // gap to the bounds of the task.
    const order_units& u = task.units;
    const std::string settings =
        (u.declared ? std::string("lengths in ") + unit_words(u.unit) + "; " : std::string()) +
        "cut loss " + len(task.cut_loss) + ", leftover threshold " + len(task.gd_cut);
    svg.text_element(
        "text", {{"x", num(margin)}, {"y", "30"}, {"font-size", "17"}, {"font-weight", "bold"}},
        src.title.empty() ? "Cutting plan: block " + str(src.block) + " of " + str(src.blocks) +
                                " in " + src.result_path
                          : "Cutting plan: " + src.title);
    svg.text_element("text", {{"x", num(margin)}, {"y", "50"}, {"font-size", "12"}},
                     src.title.empty() ? "Task " + src.task_path + ": " + settings
                                       : "Order " + src.title + ": " + settings);
    svg.text_element("text", {{"x", num(margin)}, {"y", "70"}, {"font-size", "12"}},
                     str(f.pieces) + " stock pieces, " + len(f.stock_length) +
                         " in length; items " + str(f.item_pieces) + " pieces, " +
                         len(f.item_length) + "; cut loss " + len(f.cut_loss_total) +
                         "; leftover " + len(f.leftover) + " (" + percent_words(f.waste_percent, u) +
                         " %); offcuts " + str(f.offcut_count) + ", scrap " + str(f.scrap_count));
    std::string status;
    if (f.valid && f.complete) {
        status = "Valid and complete";
    } else {
        if (!f.valid)
            status = "INVALID: " + str(static_cast<long long>(f.violations.size())) +
                     " violations (listed by the text report)";
        if (!f.complete) {
            status += (status.empty() ? "INCOMPLETE, not cut: " : "; not cut: ") +
                      uncut_text(f, task, labels);
            if (!f.stock_to_add.empty()) status += "; add " + stock_to_add_text(f, task);
        }
    }
    attrs st{{"x", num(margin)}, {"y", "90"}, {"font-size", "12"}, {"font-weight", "bold"}};
    if (!(f.valid && f.complete)) st.push_back({"fill", "#b71c1c"});
    svg.text_element("text", st, status);
    svg.text_element("text", {{"x", num(margin)}, {"y", "110"}, {"font-size", "12"}},
                     "Lower bound: " + lower_bound_text(f, task));

    draw_legend(svg, c, lengths, rows, task, labels, legend_top);

    // The ruler: one scale for every bar, its ticks at round lengths of the order's unit.
    const double per_step = step_value(u);
    const double step = ruler_step(l.longest * per_step) / per_step;  // in steps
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
                         tick_text(t * per_step, u));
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
