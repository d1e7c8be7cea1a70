// cutplan solve with an offcut store: two orders of one material in a row, the first cut filling
// the store, the second using its offcuts and leaving exactly what is left and new; the store
// untouched without --cut and when damaged; the choice of plans by new stock first; and the early
// end of a run at the bound on cost.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cutplan/offcuts/offcuts.h"
#include "cutplan/solve/solve.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

class OffcutSolve : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        fs::remove("algoritmi");
        fs::remove("rjesenja");
        write_file("stock.csv", "length,quantity\n1000,unlimited\n");
    }
    // An order of the material "alu 40x20" planned by ZELORlp alone (deterministic, and quick
    // where the offcuts make every program run its budget).
    static run_result solve(const std::string& items, const std::vector<std::string>& more) {
        std::vector<std::string> args{"solve",       "--stock",     "stock.csv", "--items",
                                      items,         "--cut-loss",  "3",         "--threshold",
                                      "100",         "--budget",    "1",         "--program",
                                      "ZELORlp",     "--offcuts",   "rack.csv",  "--material",
                                      "alu 40x20"};
        args.insert(args.end(), more.begin(), more.end());
        return run_cutplan(args);
    }
    // The store's rows without their origins' dates: "material length count unit origin-order".
    static std::vector<std::string> rack() {
        offcut_store s;
        file_error err;
        EXPECT_TRUE(read_offcut_store(read_file("rack.csv"), s, err)) << err.what;
        std::vector<std::string> rows;
        for (const offcut_row& r : s.rows)
            rows.push_back(r.material + " " + offcut_length_text(r.length) + " x" +
                           std::to_string(r.count) + " " + unit_name(r.unit) + " " +
                           r.origin.substr(0, r.origin.find(' ')));
        return rows;
    }
};

TEST_F(OffcutSolve, TwoOrdersInARowTheSecondUsesTheFirstsOffcuts) {
    // Each 600 takes a bar of its own and frees 400 less a cut: 397, longer than the threshold.
    write_file("week1.csv", "length,quantity\n600,3\n");
    run_result r = solve("week1.csv", {"--cut"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Stock:         new bars: 3 (3000 mm), offcuts used: 0 (0 mm), scrap: "
                         "0 mm, new offcuts: 3\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("rack.csv: 0 offcuts taken out, 3 put in"), std::string::npos) << r.err;
    EXPECT_EQ(rack(), (std::vector<std::string>{"alu 40x20 397 x3 mm week1"}));

    // An offcut as long as a bar is not offered (and stays); the second order's four 190s go
    // two by two into two of the 397s (383 and 14 of scrap), the 850 on a new bar, which frees 147.
    write_file("rack.csv", read_file("rack.csv") + "alu 40x20,1000,1,by hand,mm\n");
    write_file("week2.csv", "length,quantity\n190,4\n850,1\n");
    const std::string before = read_file("rack.csv");
    r = solve("week2.csv", {"--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("rack.csv: note: 1 offcut of alu 40x20 as long as a bar of the order "
                         "(1000 mm): not offered"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file("rack.csv"), before);  // planned, not cut: the store is as it was
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["offcuts"]["new_bars"]["count"], 1);
    EXPECT_EQ(j["offcuts"]["offcuts_used"]["count"], 2);
    EXPECT_EQ(j["offcuts"]["store_written"], false);
    EXPECT_EQ(read_file("cutplan-runs/week2-1/algoritmi/week2.costs.csv"),
              "length,cost\n397,397\n1000,1192000\n");
    // The sheets name a stored offcut and the order that left it; a bar is a new bar.
    int offcut_blocks = 0;
    for (const auto& sheet : j["sheets"]) {
        if (sheet["stock_length"] == 397) {
            ++offcut_blocks;
            EXPECT_EQ(sheet["origin"].get<std::string>().rfind("offcut, from week1", 0), 0u)
                << sheet;
        } else {
            EXPECT_TRUE(sheet["origin"].is_null()) << sheet;
        }
    }
    EXPECT_GT(offcut_blocks, 0) << j["sheets"];

    r = solve("week2.csv", {"--cut"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("new bars: 1 (1000 mm), offcuts used: 2 (794 mm), scrap: 28 mm, new "
                         "offcuts: 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(rack(), (std::vector<std::string>{"alu 40x20 397 x1 mm week1",
                                                "alu 40x20 1000 x1 mm by",
                                                "alu 40x20 147 x1 mm week2"}));
}

TEST_F(OffcutSolve, ADamagedStoreIsRefusedAndKept) {
    write_file("week1.csv", "length,quantity\n600,3\n");
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"material,length,count\nalu 40x20,-397,1\n",
         "rack.csv:2: length -397: a length must be above 0"},
        {"material,length,count\nalu 40x20,397,many\n", "rack.csv:2: count"},
        {"material,length,count\nalu 40x20,\"397,1\n", "rack.csv:2: "},
    };
    for (const auto& c : cases) {
        write_file("rack.csv", c.text);
        const run_result r = solve("week1.csv", {"--cut"});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file("rack.csv"), c.text);
        EXPECT_FALSE(fs::exists("cutplan-runs")) << c.text;
    }
    // --cut without a store, a store without a material: refused by the command line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"solve", "--stock", "stock.csv", "--items", "week1.csv", "--cut"},
          {"solve", "--stock", "stock.csv", "--items", "week1.csv", "--offcuts", "rack.csv"}})
        EXPECT_EQ(run_cutplan(args).status, 2);
}

// Two programs side by side for up to 20 s each, the early end judged by cost.
run_result solve_side_by_side(const std::string& items, const std::string& first,
                              const std::string& second) {
    return run_cutplan({"solve", "--stock", "stock.csv", "--items", items, "--cut-loss", "3",
                        "--threshold", "100", "--budget", "20", "--program", first, "--program",
                        second, "--offcuts", "rack.csv", "--material", "alu 40x20", "--json"});
}

TEST_F(OffcutSolve, APlanAtTheBoundOnCostEndsTheRunEarly) {
    // ZELORlp plans the 850 on a new bar and the 190s two by two in the 397s, which is the least
    // cost: ZELORuzLS is stopped long before its 20 s.
    write_file("rack.csv", "material,length,count\nalu 40x20,397,3\n");
    write_file("week2.csv", "length,quantity\n190,4\n850,1\n");
    const run_result r = solve_side_by_side("week2.csv", "ZELORuzLS", "ZELORlp");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["ended_early"], true);
    EXPECT_EQ(j["program"], "ZELORlp");
    ASSERT_EQ(j["others"].size(), 1u);
    EXPECT_EQ(j["others"][0]["stopped_early"], true);
    // A new bar costs 1000 times 1192 (the offcuts' 1191 and one).
    EXPECT_EQ(j["offcuts"]["cost"], 1192000 + 2 * 397);
    EXPECT_EQ(j["offcuts"]["cost_bound"], 1192000 + 2 * 397);
}

TEST_F(OffcutSolve, APlanAtTheBoundsOnLengthOnlyDoesNotEndTheRun) {
    // The three 300s fit one bar, the least stock length and pieces, which would end a run
    // without offcuts; three 397s cost less. Neither program reads the costs, so no plan is at the
    // bound on cost and both run their budget.
    write_file("rack.csv", "material,length,count\nalu 40x20,397,3\n");
    write_file("three.csv", "length,quantity\n300,3\n");
    const run_result r = run_cutplan({"solve", "--stock", "stock.csv", "--items", "three.csv",
                                      "--cut-loss", "3", "--threshold", "100", "--budget", "1",
                                      "--program", "ZELOR", "--program", "ZELORuzLS",
                                      "--offcuts", "rack.csv", "--material", "alu 40x20",
                                      "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["at_proven_bounds"], true);
    EXPECT_EQ(j["ended_early"], false);
    EXPECT_EQ(j["others"][0]["stopped_early"], false);
    EXPECT_EQ(j["offcuts"]["cost_bound"], 3 * 397);
    EXPECT_EQ(j["offcuts"]["cost"], 1000 * 1192);
    // Nor does the text call it optimal: the bounds on length say nothing of its cost. A second
    // of search, as above: a search cut at its first generation may hold the three 397s, and
    // whether it does depends on the clock it was seeded from.
    const run_result t = run_cutplan({"solve", "--stock", "stock.csv", "--items", "three.csv",
                                      "--cut-loss", "3", "--threshold", "100", "--budget", "1",
                                      "--program", "ZELOR", "--offcuts", "rack.csv",
                                      "--material", "alu 40x20"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("Stock:         new bars: 1"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("Optimal:"), std::string::npos) << t.out;
}

TEST(OffcutPlans, APlanEndsTheRunAtTheBoundOnCostOnlyWhenValidAndComplete) {
    const auto plan = [](plan_status status, bool complete, long long bars, long long offcuts) {
        program_plan p;
        p.status = status;
        p.figures.complete = complete;
        p.figures.stock = {{397, offcuts, {}, {}, offcuts * 397}, {1000, bars, {}, {}, bars * 1000}};
        return p;
    };
    cost_proof proof;
    proof.costs = {{397, 397}, {1000, 5000}};
    EXPECT_EQ(plan_cost(plan(plan_status::ok, true, 2, 3).figures, proof.costs), 10000 + 3 * 397);
    // The length 1000 left out of the costs costs its length.
    EXPECT_EQ(plan_cost(plan(plan_status::ok, true, 2, 3).figures, {{397, 1}}), 2003);
    const std::vector<program_plan> plans{plan(plan_status::ok, true, 2, 0),
                                          plan(plan_status::incomplete, false, 1, 0),
                                          plan(plan_status::ok, true, 1, 2)};
    EXPECT_EQ(cost_optimal_plan(plans, proof), plans.size());  // no bound proven
    proof.cost = 5000;  // only the incomplete plan costs that
    EXPECT_EQ(cost_optimal_plan(plans, proof), plans.size());
    proof.cost = 5000 + 2 * 397;
    EXPECT_EQ(cost_optimal_plan(plans, proof), 2u);
    proof.cost = 10000;
    EXPECT_EQ(cost_optimal_plan(plans, proof), 0u);
}

TEST(OffcutPlans, TheBestBuysLessNewStockBeforeUsingLessLength) {
    const auto plan = [](long long bars, long long offcuts) {
        program_plan p;
        p.status = plan_status::ok;
        p.figures.stock = {{600, offcuts, {}, {}, offcuts * 600}, {6000, bars, {}, {}, bars * 6000}};
        p.figures.stock_length = bars * 6000 + offcuts * 600;
        p.figures.pieces = bars + offcuts;
        return p;
    };
    // 2 bars (12000 in all) against 1 bar and 9 offcuts (11400): the store decides.
    const std::vector<program_plan> plans{plan(2, 0), plan(1, 9), plan(1, 10)};
    EXPECT_EQ(best_plan(plans), 1u);
    EXPECT_EQ(best_plan(plans, {600}), 1u);
    const std::vector<program_plan> longer{plan(1, 10), plan(2, 0)};
    EXPECT_EQ(best_plan(longer), 1u);         // the same length: fewer pieces
    EXPECT_EQ(best_plan(longer, {600}), 0u);  // one new bar less
}

}  // namespace
