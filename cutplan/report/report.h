// The writers of cutplan report: the figures of a checked block as text, JSON, CSV and an SVG
// cutting diagram, and the one-row-per-block summary of a whole result file. Each writer only
// formats the figures check_plan computed; the command reads the files and picks the writer.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cutplan/plan/plan.h"

// Item length -> the labels of its items, from the label side file beside the task.
using item_labels = std::map<int, std::vector<std::string>>;

// What a report names besides the figures: the files and where the block stands.
struct report_source {
    std::string task_path;
    std::string result_path;
    size_t block = 0;   // 1 = first
    size_t blocks = 0;  // blocks in the result file
    int line = 0;       // line of the block's marker
};

// ---- report.cpp ----

// The task file as a command reads it: with the unlimited marker of the configuration file when
// one is named (its other keys are passed over), else the built-in one. 0, or the status of the
// trouble reported on standard error.
int read_command_task(const std::string& task_path, const std::string& config_path, int& marker,
                      task_facts& task);

// ---- report_text.cpp ----

// The items of a group, equal lengths written once with their count: "2150 x 2 + 615".
std::string items_text(const std::vector<int>& items);
// The same with the labels of each length after it, those of one length together (the plan
// cannot tell them apart): "2150 (Door / Post) x 2 + 615 (Sill)".
std::string items_text(const std::vector<int>& items, const item_labels& labels);
// One item length with its labels: "2150 (Door / Post)", or "2150" without any.
std::string length_text(int length, const item_labels& labels);
// The bounds of the plan's task, how they were found, and the plan's gap to them (a valid and
// complete plan only): "11 pieces, 129000 in stock length (relaxation solved); this plan: +0
// pieces, +0"; or that no complete plan exists.
std::string lower_bound_text(const plan_figures& f);
// The whole report for people: valid and complete, violations, stock per length, totals,
// leftovers, lower bound, cutting list. Percentages rounded to two decimals.
// Items are named with their labels when there are any.
std::string report_text(const report_source& src, const task_facts& task, const plan_figures& f,
                        const item_labels& labels = {});
// The grouped cutting list as CSV: a header row, then one row per group in order of first use;
// with labels, a last column of the items with their labels.
std::string report_csv(const plan_figures& f, const item_labels& labels = {});

// The block that is best among the valid and complete ones that are not damaged: fewest pieces,
// then least leftover, then the earliest. 0 when there is none; blocks counted from 1.
size_t best_block(const std::vector<plan_block>& plans, const std::vector<plan_figures>& blocks);
// One summary row per block of a result file (plans and their figures, in file order), the best
// marked; a damaged block's row says "damaged", and a line below the table where and why.
std::string summary_text(const report_source& src, const std::vector<plan_block>& plans,
                         const std::vector<plan_figures>& blocks);

// ---- report_json.cpp ----

// The same figures as report_text, as one object; integers exact, percentages unrounded.
// With labels, also "item_labels": item length -> its labels.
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
// length and labelled where the label fits; cut loss as dark gaps; leftovers pale, or hatched red
// when bad; a title with the task, the block, the totals and the gap to the lower bounds.
// With labels, the legend and each bar's title name the items by them.
std::string report_svg(const report_source& src, const task_facts& task, const plan_figures& f,
                       const item_labels& labels = {});
