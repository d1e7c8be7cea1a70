// The workshop sheets: where each cut falls along a bar and what the bar leaves at its end, bars
// cut alike grouped into blocks and numbered, the saw cuts counted, and the CSV for a saw row by
// row against the sheet it comes from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cutplan/plan/plan.h"
#include "cutplan/report/report.h"

namespace {

// Bars of 6000 and 3000 (unlimited), cut loss 3, threshold 500.
task_facts bar_task(const std::map<int, long long>& wanted) {
    task_facts t;
    t.cut_loss = 3;
    t.gd_cut = 500;
    t.offered = {3000, 6000};
    t.unlimited = {3000, 6000};
    t.wanted = wanted;
    for (const auto& [length, n] : wanted) {
        t.item_pieces += n;
        t.item_length += length * n;
    }
    return t;
}

plan_block block_of(const std::vector<std::pair<int, std::vector<int>>>& bars) {
    plan_block b;
    b.line = 1;
    for (const auto& [stock, items] : bars)
        b.pieces.push_back({stock, items, static_cast<int>(b.pieces.size()) + 2});
    return b;
}

TEST(CutBar, HandComputedBarWithAnOffcutAtTheEnd) {
    // 1500 | 3 | 1200 | 3 | 1200 | 3 | 800 | 3 | 1288: the cuts at 1500, 2703, 3906 and 4709;
    // the plan's leftover 1291 frees an offcut of 1288, above the threshold of 500.
    const bar_cuts b = cut_bar(6000, 3, 500, {1500, 1200, 1200, 800}, {0, 1, 1});
    ASSERT_EQ(b.pieces.size(), 4u);
    const long long at[] = {1500, 2703, 3906, 4709};
    const int label[] = {0, 1, 1, -1};  // labels shorter than the pieces: the rest have none
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(b.pieces[k].position, at[k]) << k;
        EXPECT_EQ(b.pieces[k].label, label[k]) << k;
        EXPECT_TRUE(b.pieces[k].cut) << k;
    }
    EXPECT_EQ(b.leftover, 1291);
    EXPECT_EQ(b.offcut, 1288);
    EXPECT_EQ(b.scrap, 0);
    EXPECT_EQ(b.cuts, 4);
}

TEST(CutBar, TheEndOfABarAsOffcutScrapOrNothing) {
    struct bar_case {
        const char* name;
        long long bar;
        int cut_loss;
        std::vector<int> items;
        std::vector<long long> positions;
        bool last_cut;
        long long leftover, offcut, scrap, cuts;
    };
    // Threshold 100 throughout.
    const bar_case cases[] = {
        {"used exactly to its end: no last cut",
         1000,
         3,
         {497, 500},
         {497, 1000},
         false,
         0,
         0,
         0,
         1},
        {"one piece the bar's length: no cut at all", 1000, 3, {1000}, {1000}, false, 0, 0, 0, 0},
        {"a leftover within the threshold is scrap",
         1000,
         3,
         {500, 400},
         {500, 903},
         true,
         97,
         0,
         97,
         2},
        {"a leftover under one cut loss still takes the last cut",
         1000,
         3,
         {500, 495},
         {500, 998},
         true,
         2,
         0,
         2,
         2},
        {"a freed piece of exactly the threshold is scrap",
         1000,
         3,
         {500, 394},
         {500, 897},
         true,
         103,
         0,
         103,
         2},
        {"one step more is an offcut", 1000, 3, {500, 393}, {500, 896}, true, 104, 101, 0, 2},
        {"no cut loss", 1000, 0, {600, 400}, {600, 1000}, false, 0, 0, 0, 1},
        {"a plan that overfills the bar leaves nothing",
         1000,
         3,
         {600, 400},
         {600, 1003},
         false,
         0,
         0,
         0,
         1},
    };
    for (const bar_case& c : cases) {
        SCOPED_TRACE(c.name);
        const bar_cuts b = cut_bar(c.bar, c.cut_loss, 100, c.items);
        ASSERT_EQ(b.pieces.size(), c.items.size());
        for (size_t k = 0; k < b.pieces.size(); ++k) {
            EXPECT_EQ(b.pieces[k].position, c.positions[k]) << k;
            EXPECT_EQ(b.pieces[k].cut, k + 1 < b.pieces.size() || c.last_cut) << k;
        }
        EXPECT_EQ(b.leftover, c.leftover);
        EXPECT_EQ(b.offcut, c.offcut);
        EXPECT_EQ(b.scrap, c.scrap);
        EXPECT_EQ(b.cuts, c.cuts);
    }
}

TEST(SheetBlocks, BarsWithTheSamePiecesAndLabelsAreOneBlockCutInTheFirstsOrder) {
    task_facts task = bar_task({{1500, 5}, {1200, 8}, {800, 3}, {1497, 1}});
    task.origins[3000] = "offcut of order 12";  // where a store names it; 6000 stays new bars
    // 1500: Top twice, then Bottom; 1200: Side six times, then Rail.
    const item_labels labels{{1500, {{"Top", 2}, {"Bottom", 2}}},
                             {1200, {{"Side", 6}, {"Rail", 2}}}};
    const plan_block plan = block_of({
        {6000, {1500, 1200, 1200, 800}},  // Top, Side, Side: block 1
        {3000, {1497, 1500}},             // Top: block 2, used to its end
        {6000, {1500, 1200, 1200, 800}},  // Bottom: another label, block 3
        {6000, {1200, 1500, 1200, 800}},  // the same as the one before in another order
        {6000, {1500, 1200, 1200}},       // none (the counts are spent), Rail, Rail: block 4
    });
    const plan_figures f = check_plan(task, plan, labels);
    ASSERT_TRUE(f.valid) << f.violations.front();
    ASSERT_EQ(f.sheets.size(), 4u);
    // A block per group of the cutting list, in its order.
    ASSERT_EQ(f.groups.size(), f.sheets.size());
    for (size_t k = 0; k < f.sheets.size(); ++k) {
        EXPECT_EQ(f.sheets[k].count, f.groups[k].count) << k;
        EXPECT_EQ(f.sheets[k].stock_length, f.groups[k].stock_length) << k;
    }
    EXPECT_EQ(f.sheets[1].origin, "offcut of order 12");
    EXPECT_EQ(f.sheets[0].origin, "");
    EXPECT_EQ(f.sheets[0].bar.pieces[0].label, 0);  // Top
    // Bars 3 and 4 of the sheets, both cut as the first of them is written: 1500 first.
    EXPECT_EQ(f.sheets[2].count, 2);
    EXPECT_EQ(f.sheets[2].first_bar, 3);
    EXPECT_EQ(f.sheets[2].bar.pieces[0].length, 1500);
    EXPECT_EQ(f.sheets[2].bar.pieces[0].label, 1);  // Bottom
    EXPECT_EQ(f.sheets[2].bar.pieces[1].position, 2703);
    EXPECT_EQ(f.sheets[3].first_bar, 5);
    EXPECT_EQ(f.sheets[3].bar.pieces[1].label, 1);  // Rail
    // Saw cuts: 4 on each 6000 of four pieces, 1 on the 3000 used to its end, 3 on the last.
    EXPECT_EQ(f.cuts, 4 * 3 + 1 + 3);
}

TEST(SheetWriters, TheCsvHasARowPerCutOfEveryBarAsTheSheetSaysIt) {
    const task_facts task = bar_task({{1500, 3}, {1200, 4}, {800, 2}, {1497, 1}});
    const item_labels labels{{1500, {{"Frame, top", 3}}}, {1200, {{"Side", 4}}}};
    const plan_block plan = block_of(
        {{6000, {1500, 1200, 1200, 800}}, {3000, {1497, 1500}}, {6000, {1500, 1200, 1200, 800}}});
    const plan_figures f = check_plan(task, plan, labels);
    ASSERT_TRUE(f.valid && f.complete);
    ASSERT_EQ(f.sheets.size(), 2u);  // the two 6000 bars alike, then the 3000
    EXPECT_EQ(f.cuts, 4 + 4 + 1);
    // The 3000 is used to its end: its last piece has a row without a cut, at the bar's end.
    EXPECT_EQ(cuts_csv(task, f, labels),
              "bar,stock_length,cut,position,piece_length,label\n"
              "1,6000,1,1500,1500,\"Frame, top\"\n"
              "1,6000,2,2703,1200,Side\n"
              "1,6000,3,3906,1200,Side\n"
              "1,6000,4,4709,800,\n"
              "2,6000,1,1500,1500,\"Frame, top\"\n"
              "2,6000,2,2703,1200,Side\n"
              "2,6000,3,3906,1200,Side\n"
              "2,6000,4,4709,800,\n"
              "3,3000,1,1497,1497,\n"
              "3,3000,,3000,1500,\"Frame, top\"\n");

    report_source src;
    src.title = "Alu windows";
    const std::string text = sheets_text(src, task, f, labels);
    for (const char* want :
         {"Order:   Alu windows\n", "Sheets:  2 patterns, 3 bars, 9 cuts;",
          "Pattern 1 of 2: 6000, new bar, cut 2 times (bars 1-2)\n", "    2      2703   1200  Side\n",
          "  At the end: offcut 1288; 4 cuts a bar\n", "  Cut: [ ] 1 [ ] 2\n",
          "Pattern 2 of 2: 3000, new bar, cut 1 time (bar 3)\n", "    -  bar's end   1500  Frame, top\n",
          "  At the end: nothing: used to its end, no last cut; 1 cut a bar\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST(SheetWriters, PositionsAsTheOrderWritesItsLengths) {
    // Half millimetres with a decimal comma: a step is 0.5 mm; cut loss 2.5 mm (5 steps).
    task_facts task = bar_task({{2431, 1}, {1601, 1}});
    task.cut_loss = 5;
    task.units.step_den = 2;
    task.units.decimal_comma = true;
    const plan_figures f = check_plan(task, block_of({{6000, {2431, 1601}}}));
    EXPECT_EQ(cuts_csv(task, f),
              "bar,stock_length,cut,position,piece_length,label\n"
              "1,3000,1,\"1215,5\",\"1215,5\",\n"
              "1,3000,2,\"2018,5\",\"800,5\",\n");
}

}  // namespace
