// The page's offcut store in a run book: two runs at once of one material never hold one offcut,
// a held offcut cannot be edited away, a run marked as cut takes its offcuts out and its undo puts
// them back, Mark as cut refuses offcuts gone since, and after a restart no run holds any.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cutplan/serve/serve.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

class OffcutBook : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        fs::create_directory("data");
        // A stand-in for ZELORlp that takes a second, then cuts the four 190s from two 397s.
        fs::create_directory("bin");
        write_file("bin/ZELORlp", "#!/bin/sh\nsleep 1\nprintf '##########\\n397\\t190+190+\\n397\\t190+190+\\n'"
                         " >>rjesenja/ZELORlp_$1.out\n");
        chmod("bin/ZELORlp", 0755);
        write_file("data/offcuts.csv", "material,length,count,origin,unit\nalu,397,3,week1,mm\n");
    }
    static page_order order() {
        page_order o;
        page_problem p;
        EXPECT_TRUE(read_page_order(
            R"({"title": "week2", "material": "alu", "programs": ["ZELORlp"], "budget": 1,
                "cut_loss": 3, "threshold": 100, "stock": [{"length": 1000, "quantity": ""}],
                "items": [{"length": 190, "quantity": 4}]})",
            {"ZELORlp"}, o, p))
            << problem_text(p);
        return o;
    }
    static bool ended(run_book& book, const std::string& id) {
        nlohmann::ordered_json j;
        return book.detail(id, j) && j["status"] != "queued" && j["status"] != "running";
    }
    std::string store() const { return read_file("data/offcuts.csv"); }
};

TEST_F(OffcutBook, RunsAtOnceHoldNoOffcutTwiceAndACutCanBeUndone) {
    {
        run_book book("data", {{"ZELORlp", folder + "/bin/ZELORlp"}}, 2);
        book.open();
        std::string a, b, problem;
        int status = 0;
        ASSERT_TRUE(book.add(order(), a, status, problem)) << problem;
        ASSERT_TRUE(book.add(order(), b, status, problem)) << problem;
        // The first holds the three 397s (its four pieces could use as many); the second is
        // offered none of them.
        EXPECT_EQ(read_file("data/" + a + "/offcuts-reserved.csv"),
                  "material,length,count,origin,unit\nalu,397,3,week1,mm\n");
        EXPECT_EQ(read_file("data/" + b + "/offcuts-reserved.csv"),
                  "material,length,count,origin,unit\n");
        EXPECT_NE(read_file("data/" + a + "/algoritmi/order.in").find("\n397 3\n"),
                  std::string::npos);
        EXPECT_EQ(read_file("data/" + b + "/algoritmi/order.in").find("397"), std::string::npos);
        EXPECT_EQ(book.offcuts()["rows"][0]["reserved"], 3);
        // Held offcuts are not scrapped from under a run.
        const nlohmann::json row = book.offcuts()["rows"][0];
        EXPECT_FALSE(book.edit_offcut(0, row, 2, status, problem));
        EXPECT_NE(problem.find("3 of these offcuts are held"), std::string::npos) << problem;
        EXPECT_FALSE(book.cut(a, false, status, problem));  // not ended yet
        ASSERT_TRUE(wait_until([&] { return ended(book, a) && ended(book, b); }, 30));
        EXPECT_EQ(book.offcuts()["rows"][0]["reserved"], 0);  // released once ended

        // Marked as cut: two 397s leave (each frees 11, below the minimum: scrap); undone, they
        // come back; cut twice is refused.
        const std::string before = store();
        ASSERT_TRUE(book.cut(a, false, status, problem)) << problem;
        EXPECT_EQ(store(), "material,length,count,origin,unit\nalu,397,1,week1,mm\n");
        EXPECT_FALSE(book.cut(a, false, status, problem));
        EXPECT_NE(problem.find("marked as cut already"), std::string::npos) << problem;
        nlohmann::ordered_json detail;
        ASSERT_TRUE(book.detail(a, detail));
        EXPECT_EQ(detail["result"]["offcuts"]["cut"], true);
        EXPECT_EQ(detail["result"]["offcuts"]["line"],
                  "new bars: 0 (0 mm), offcuts used: 2 (794 mm), scrap: 28 mm, new offcuts: 0");
        ASSERT_TRUE(book.cut(a, true, status, problem)) << problem;
        EXPECT_EQ(store(), before);
        // One of them scrapped meanwhile: Mark as cut names what is gone and changes nothing.
        ASSERT_TRUE(book.edit_offcut(0, book.offcuts()["rows"][0], 1, status, problem)) << problem;
        EXPECT_FALSE(book.cut(a, false, status, problem));
        EXPECT_NE(problem.find("no longer in the store: 1 of 397 mm"), std::string::npos)
            << problem;
        EXPECT_EQ(store(), "material,length,count,origin,unit\nalu,397,1,week1,mm\n");
        book.stop_all(true);
        ASSERT_TRUE(wait_until([&] { return book.idle(); }, 30));
        book.finish();
    }
    // A run whose server died while it was queued holds nothing after a restart: its state is
    // read as interrupted.
    nlohmann::json state = nlohmann::json::parse(read_file("data/run-1/state.json"));
    for (auto& p : state["programs"]) p["status"] = "queued";
    write_file("data/run-1/state.json", state.dump());
    run_book again("data", {{"ZELORlp", folder + "/bin/ZELORlp"}}, 1);
    again.open();
    EXPECT_EQ(again.offcuts()["rows"][0]["reserved"], 0);
    ASSERT_TRUE(wait_until([&] { return again.idle(); }, 30));
    again.finish();
}

}  // namespace
