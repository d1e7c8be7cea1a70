// The writers of cutplan report: the figures of a checked block as text, JSON, CSV and an SVG
// cutting diagram, and the one-row-per-block summary of a whole result file. Each writer only
// formats the figures check_plan computed; the command reads the files and picks the writer.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cutplan/plan/plan.h"

// What a report names besides the figures: the files and where the block stands.
struct report_source {
    std::string task_path;    // as the report names it: as given, or within a run folder
    std::string result_path;  // likewise
    size_t block = 0;         // 1 = first
    size_t blocks = 0;        // blocks in the result file
    int line = 0;             // line of the block's marker
    std::string title;        // the order's name, which titles name instead of the files; "" for
                              // files a user named
};

// ---- report.cpp ----

// The task file as a command reads it: with the unlimited marker of the configuration file when
// one is named (its other keys are passed over), else the built-in one. 0, or the status of the
// trouble reported on standard error.
int read_command_task(const std::string& task_path, const std::string& config_path, int& marker,
                      task_facts& task);

// ---- shortfall.cpp ----

// Puts on the figures of an incomplete plan the stock that would cut what it leaves: one complete
// plan of the pieces not cut, by the simple rule on unlimited stock of every length the task
// offers, counted per length; pieces that no length holds are counted apart. Nothing for a
// complete plan, nor beyond a million pieces not cut.
void add_stock_to_add(const task_facts& task, plan_figures& f);

// ---- report_text.cpp ----

// One item length in the order's unit with the label of its row: "2150 (Door)", "1215.5".
std::string item_text(int length, int row, const task_facts& task, const item_labels& labels);
// The items of a group, equal lengths of one label written once with their count:
// "2150 (Door) x 2 + 2150 (Post) + 615".
std::string items_text(const plan_group& g, const task_facts& task, const item_labels& labels);
// The pieces not cut, as the items of a group: "2150 (Door) x 2, 615 x 3".
std::string uncut_text(const plan_figures& f, const task_facts& task, const item_labels& labels);
// The stock to add: "1 x 9000, 2 x 6000".
std::string stock_to_add_text(const plan_figures& f, const task_facts& task);
// The offcuts, longest first with their count: "1152, 286 x 6".
std::string offcuts_text(const plan_figures& f, const task_facts& task);
// Why a finite length has fewer pieces available than its stock line enters: "10 entered, 5
// needed at most"; "" where they are the same.
std::string available_note(const stock_use& s, const task_facts& task);
// The bounds of the plan's task, how they were found, and the plan's gap to them (a valid and
// complete plan only): "11 pieces, 129000 in stock length (relaxation solved); this plan: +0
// pieces, +0"; or that no complete plan exists.
std::string lower_bound_text(const plan_figures& f, const task_facts& task);
// The whole report for people: the order (its title, when it has one), valid and complete,
// violations, what is not cut and the stock to add, stock per length, totals, offcuts and scrap,
// lower bound, cutting list. Lengths in the order's unit, percentages rounded to two decimals.
std::string report_text(const report_source& src, const task_facts& task, const plan_figures& f,
                        const item_labels& labels = {});
// The grouped cutting list as CSV: a header row, then one row per group in order of first use,
// lengths in the order's unit; with labels, a column of the items with their labels; then a row
// per length and label not cut ("not cut") and per stock length to add ("to add").
std::string report_csv(const task_facts& task, const plan_figures& f,
                       const item_labels& labels = {});

// The block that is best among the valid and complete ones that are not damaged: fewest pieces,
// then least leftover, then the earliest. 0 when there is none; blocks counted from 1.
size_t best_block(const std::vector<plan_block>& plans, const std::vector<plan_figures>& blocks);
// One summary row per block of a result file (plans and their figures, in file order), the best
// marked; a damaged block's row says "damaged", and a line below the table where and why.
std::string summary_text(const report_source& src, const task_facts& task,
                         const std::vector<plan_block>& plans,
                         const std::vector<plan_figures>& blocks);

// ---- report_sheets.cpp ----

// The workshop sheets as text, for print: the order (its title, when it has one) and the sheets'
// totals, then per block (a bar pattern) the stock length and its origin, how many bars, their numbers with a box
// to tick each, the pieces in cutting order with their labels and each cut's position from the
// bar's start, and what the bar leaves at its end. Lengths in the order's unit.
std::string sheets_text(const report_source& src, const task_facts& task, const plan_figures& f,
                        const item_labels& labels = {});
// The sheets as CSV for a saw: a header row "bar,stock_length,cut,position,piece_length,label",
// then one row per cut of every bar, bars numbered as on the sheets, cuts from 1 along each bar,
// lengths in the order's unit. The last piece of a bar used to its end has a row of its own with
// no cut number and its end, the bar's length, as its position.
std::string cuts_csv(const task_facts& task, const plan_figures& f, const item_labels& labels = {});

// ---- report_json.cpp ----

// The same figures as report_text, as one object; integers exact (lengths in whole steps),
// percentages unrounded; "unit" and "scale" (units per step) say what a step is. With labels,
// also "item_labels" (item length -> its labels) and each group's "labels".
nlohmann::ordered_json report_json(const report_source& src, const task_facts& task,
                                   const plan_figures& f, const item_labels& labels = {});
// The same rows as summary_text, as one object with a "blocks" array, the "best" block and the
// number of "damaged_blocks"; a damaged block's row has "damaged" (its line and what) and no
// figures, every other row "damaged": null.
nlohmann::ordered_json summary_json(const report_source& src, const std::vector<plan_block>& plans,
                                    const std::vector<plan_figures>& blocks);
// The text of a JSON value; bytes that are not UTF-8 (a path, say) are replaced, never thrown on.
std::string json_text(const nlohmann::ordered_json& j);

// ---- report_svg.cpp ----

// The cutting diagram: a bar per group with its count, all to one scale; items coloured by
// length and labelled where the label fits; cut loss as dark gaps; scrap pale, offcuts in a
// neutral pattern with their length; a title with the order (or the files), the totals and the
// gap to the lower bounds. With labels, the legend and each bar's title name the items by them.
std::string report_svg(const report_source& src, const task_facts& task, const plan_figures& f,
                       const item_labels& labels = {});
