// The cost side file: files accepted as written by hand and by a spreadsheet, every refusal with
// its line and words, the file written back and read again, and a file absent or unreadable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "planning/planning.h"
#include "tests/support/support.h"

namespace {

// The lengths the parser accepts as the task's stock lengths. 0 and INT_MAX sit at the edges of
// int, so rows there must parse. 5000 and 2147483648 are not in the set, and the refusal cases
// below rely on that.
const std::set<int> lengths = {0, 3000, 6000, 12000, INT_MAX};

// Each text must parse with status ok and leave exactly the expected map in out. An empty map
// means every length costs its own length.
TEST(CostFile, AcceptsRowsOfTheTasksLengths) {
    const struct {
        const char* name;
        std::string text;
        stock_costs costs;
    } cases[] = {
        {"header only: every piece costs its length", "length,cost\n", {}},
        {"two rows, the last without a line feed",
         "length,cost\n3000,30\n6000,6000",
         {{3000, 30}, {6000, 6000}}},
        {"blank lines, blanks around cells, carriage returns",
         "\n  \nLength , Cost\r\n\r\n 3000 ,\t0 \r\n",
         {{3000, 0}}},
        {"a byte-order mark before the header", "\xEF\xBB\xBFlength,cost\n12000,7\n", {{12000, 7}}},
        {"the most a piece may cost, leading zeros and a plus sign",
         "length,cost\n2147483647,2147483647\n0,+007\n",
         {{INT_MAX, INT_MAX}, {0, 7}}},
        {"-0 is 0", "length,cost\n6000,-0\n", {{6000, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Length 1 is in no expected map, so this prior entry shows that a successful parse
        // replaces out instead of adding to it.
        stock_costs out = {{1, 1}};
        const cost_file_result r = parse_cost_file(c.text, lengths, out);
        // On a failure, the reported line and message are streamed so the broken case can be read
        // from the log.
        EXPECT_EQ(r.status, cost_file_status::ok) << r.line << ": " << r.what;
        EXPECT_EQ(out, c.costs);
    }
}

TEST(CostFile, RefusesNamingTheLineAndTheFault) {
    const struct {
        const char* name;
        std::string text;
        long long line;
        std::string what;
    } cases[] = {
        {"an empty file", "", 1, "the file is empty; expected the header \"length,cost\""},
        {"blank lines only", "\n \r\n", 1,
         "the file is empty; expected the header \"length,cost\""},
        {"no header", "3000,30\n", 1, "expected the header \"length,cost\""},
        {"the columns the other way round", "cost,length\n", 1,
         "expected the header \"length,cost\""},
        {"a row of one cell", "length,cost\n3000\n", 2,
         "expected two cells, a length and its cost, not 1"},
        {"a row of three cells", "length,cost\n\n3000,30,\n", 3,
         "expected two cells, a length and its cost, not 3"},
        {"text as a length", "length,cost\n30 00,5\n", 2,
         "the length \"30 00\" is not a whole number"},
        {"a decimal cost", "length,cost\n3000,1.5\n", 2,
         "the cost \"1.5\" of the length 3000 is not a whole number"},
        {"an empty cost", "length,cost\n3000,\n", 2,
         "the cost \"\" of the length 3000 is not a whole number"},
        {"a NUL byte in a cost", std::string("length,cost\n3000,1\0", 19) + "2\n", 2,
         "the cost \"1\\02\" of the length 3000 is not a whole number"},
        {"a length the task does not offer", "length,cost\n3000,30\n5000,1\n", 3,
         "the length 5000 is not a stock length of the task"},
        {"a length beyond 32 bits", "length,cost\n2147483648,1\n", 2,
         "the length 2147483648 is not a stock length of the task"},
        {"a length beyond 64 bits", "length,cost\n99999999999999999999999,1\n", 2,
         "the length 99999999999999999999999 is not a stock length of the task"},
        {"a length given twice", "length,cost\n6000,1\n3000,2\n6000,3\n", 4,
         "the length 6000 has its cost on line 2 already"},
        {"a negative cost", "length,cost\n3000,-5\n", 2,
         "the cost -5 of the length 3000 is below 0"},
        {"a cost above the most", "length,cost\n3000,2147483648\n", 2,
         "the cost 2147483648 of the length 3000 is above the most a piece may cost, 2147483647"},
        {"a cost beyond 64 bits", "length,cost\n3000,-99999999999999999999\n", 2,
         "the cost -99999999999999999999 of the length 3000 is below 0"},
    };
    // Text that overflows int or even 64 bits must still be reported by its written digits, not by
    // a wrapped value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Out is filled before the parse so that the check below can catch a refusal that wrote
        // some rows.
        stock_costs out = {{1, 1}};
        const cost_file_result r = parse_cost_file(c.text, lengths, out);
        EXPECT_EQ(r.status, cost_file_status::malformed);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.what, c.what);
        EXPECT_EQ(out, (stock_costs{{1, 1}})) << "a refused file changed the costs";
    }
}

// The written text is the header plus one row per entry, in the order the expected string shows.
// Parsing it back gives the same map, including a cost of 0 and INT_MAX.
TEST(CostFile, ReadsBackWhatItWrites) {
    const stock_costs costs = {{0, 5}, {3000, 0}, {12000, INT_MAX}};
    EXPECT_EQ(cost_file_text(costs), "length,cost\n0,5\n3000,0\n12000,2147483647\n");
    stock_costs out;
    ASSERT_EQ(parse_cost_file(cost_file_text(costs), lengths, out).status, cost_file_status::ok);
    EXPECT_EQ(out, costs);
    // A listed length returns its cost even when that cost is 0. The unlisted 6000 costs its own
    // length, 6000.
    EXPECT_EQ(piece_cost(costs, 3000), 0);
    EXPECT_EQ(piece_cost(costs, 6000), 6000);
}

class CostFileOnDisk : public FolderTest {};

// The order matters: the path is absent at first, then a directory at it gives cannot_open, and
// the directory is removed so the same path can hold a real file.
TEST_F(CostFileOnDisk, AbsentCostsNothingExtraAndAFolderCannotBeRead) {
    // The path joins the folder, the task name and ".costs.csv".
    EXPECT_EQ(cost_file_path("algoritmi/", "t"), "algoritmi/t.costs.csv");
    stock_costs out;
    EXPECT_EQ(read_cost_file("algoritmi/t.costs.csv", lengths, out).status,
              cost_file_status::absent);
    std::filesystem::create_directory("algoritmi/t.costs.csv");
    EXPECT_EQ(read_cost_file("algoritmi/t.costs.csv", lengths, out).status,
              cost_file_status::cannot_open);
    std::filesystem::remove("algoritmi/t.costs.csv");
    write_file("algoritmi/t.costs.csv", "length,cost\n6000,60\n");
    EXPECT_EQ(read_cost_file("algoritmi/t.costs.csv", lengths, out).status, cost_file_status::ok);
    // The map holds only the row from the file.
    EXPECT_EQ(out, (stock_costs{{6000, 60}}));
}

}  // namespace
