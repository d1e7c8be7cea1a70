// The page's order read by the import's own rules: a good order becomes the task, a bad one is
// refused naming the table, the row and the column; pasted table text is split into cells.
#include <gtest/gtest.h>

#include <string>

#include "cutplan/serve/serve.h"

namespace {

// The program names these tests let an order choose from. A name outside them is refused. An order
// that names no program gets ZELORuzLS and ZELORlp, in that order, as the last case of the first
// test expects.
const std::vector<std::string> known{"ZELOR", "ZELORuzLS", "ZELORlp"};

TEST(PageOrder, BecomesTheTaskTheImportWouldWrite) {
    const std::string body = R"({
        "title": "Order\u0007 17",
        "stock": [{"length": "6000", "quantity": "unlimited"}, {"length": 9000, "quantity": 10}],
        "items": [{"length": "2150", "quantity": "2", "label": "Door"},
                  {"length": "615", "quantity": "4", "label": ""},
                  {"length": "2150", "quantity": "1", "label": "Post"},
                  {"length": "615", "quantity": "1"}],
        "budget": "5", "cut_loss": 3, "threshold": "100", "programs": ["ZELORlp"]})";
    page_order o;
    page_problem p;
    ASSERT_TRUE(read_page_order(body, known, o, p)) << problem_text(p);
    EXPECT_EQ(o.title, "Order 17");  // the bell is gone
    // Traced: the first line is budget 5, cut loss 3 and threshold 100, and "unlimited" becomes
    // -1. Rows of one length are merged in the order first seen: 2150 as 2+1=3 and 615 as 4+1=5.
    EXPECT_EQ(o.task.text, "5 3 100\n6000 -1\n9000 10\n-----\n2150 3\n615 5\n");
    // Two labels of one length stay two rows, with their counts.
    EXPECT_EQ(o.task.labels, "length,quantity,label\n2150,2,Door\n2150,1,Post\n");
    EXPECT_EQ(o.programs, (std::vector<std::string>{"ZELORlp"}));
    // Only row 4, an unlabelled 615 repeating row 2, draws a note. Row 3 repeats the 2150 of row 1
    // under another label and draws none.
    ASSERT_EQ(o.notes.size(), 1u);
    EXPECT_EQ(o.notes[0],
              "Items, row 4, length: length 615 repeats row 2: the quantities are "
              "added up (now 5)");

    // An order in inches with fractions: planned in eighths, the cut loss one of them.
    ASSERT_TRUE(read_page_order(R"({"unit": "in", "stock": [{"length": "144"}],
        "items": [{"length": "47 1/2\"", "quantity": "2"}], "cut_loss": "1/8"})",
                                known, o, p))
        << problem_text(p);
    // Traced in eighths of an inch: 144 in is 1152 and 47 1/2 in is 380. The budget, not given,
    // appears as 10, with threshold 0.
    EXPECT_EQ(o.task.text, "10 1 0\n1152 -1\n-----\n380 2\n");
    EXPECT_EQ(o.task.units, "unit,step,decimal_mark,lengths\nin,0.125,point,fraction\n");
    // The cut loss is kept in planning steps: 1/8 in is one step of 0.125.
    EXPECT_EQ(o.cut_loss, 1);

    // An order with only its tables, so the programs, budget, cut loss and threshold all take the
    // values checked below.
    ASSERT_TRUE(read_page_order(R"({"stock": [{"length": 10}], "items": [{"length": 5,
        "quantity": 1}]})",
                                known, o, p))
        << problem_text(p);
    EXPECT_EQ(o.programs, (std::vector<std::string>{"ZELORuzLS", "ZELORlp"}));
    // Budget 10, cut loss and threshold 0, and a stock length with no quantity written as -1.
    EXPECT_EQ(o.task.text, "10 0 0\n10 -1\n-----\n5 1\n");
}

TEST(PageOrder, RefusalsNameTableRowAndColumn) {
    const std::string stock = R"("stock": [{"length": "6000", "quantity": ""}])";
    const std::string items = R"("items": [{"length": "100", "quantity": "1"}])";
    // Each body must be refused with exactly its message. The decimal-comma case also holds a row
    // whose label contains a newline. Its message still names row 3, so that label is not what
    // stops the read.
    const struct {
        const char* name;
        std::string body;
        std::string message;
    } cases[] = {
        {"not JSON", "{\"stock\": [", "the order is not a JSON object"},
        {"a decimal comma in an order of decimal points",
         "{" + stock + R"(, "items": [{"length": "5", "quantity": "1"},
                                      {"length": "5", "quantity": "1", "label": "a\nb"},
                                      {"length": "12,5", "quantity": "1"}]})",
         "Items, row 3, length: length \"12,5\": the order's decimal mark is a point: write "
         "12.5, or give the order a decimal comma"},
        {"a cut loss in another unit", "{" + stock + ", " + items + R"(, "cut_loss": "3 cm"})",
         "cut loss \"3 cm\" is in cm, but this order's lengths are in mm: write the number "
         "alone, in mm, or make cm the order's unit"},
        {"an unknown unit", "{" + stock + ", " + items + R"(, "unit": "ft"})",
         "the unit is none of mm, cm, m and in"},
        {"a negative stock quantity",
         R"({"stock": [{"length": "10"}, {"length": "20", "quantity": "-3"}], )" + items + "}",
         "Stock, row 2, quantity: quantity -3 is negative (an empty quantity, -1 or "
         "\"unlimited\" means unlimited supply)"},
        {"a negative length", R"({"stock": [{"length": "-5"}], )" + items + "}",
         "Stock, row 1, length: length -5: a length must be above 0"},
        {"no item", "{" + stock + R"(, "items": []})", "Items: the table holds no item"},
        {"a cell that is neither", "{" + stock + R"(, "items": [{"length": true}]})",
         "Items, row 1, length: is neither a number nor text"},
        {"a negative budget", "{" + stock + ", " + items + R"(, "budget": "-1"})",
         "budget -1 is negative"},
        {"a program unknown", "{" + stock + ", " + items + R"(, "programs": ["rm"]})",
         "\"rm\" is not a program of this server"},
        {"a program twice", "{" + stock + ", " + items + R"(, "programs": ["ZELOR", "ZELOR"]})",
         "ZELOR is named twice"},
    };
    // SCOPED_TRACE adds the case's name to any failure inside this iteration, so one loop covers
    // every refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page_order o;
        page_problem p;
        EXPECT_FALSE(read_page_order(c.body, known, o, p));
        EXPECT_EQ(problem_text(p), c.message);
    }

    // k runs from 0 to page_max_rows inclusive, so the table gets page_max_rows + 1 empty rows,
    // with a comma before each but the first.
    std::string many = "{" + stock + R"(, "items": [)";
    for (size_t k = 0; k <= page_max_rows; ++k) many += std::string(k ? "," : "") + "{}";
    page_order o;
    page_problem p;
    EXPECT_FALSE(read_page_order(many + "]}", known, o, p));
    // Every empty row lacks its length, yet the refusal is the row count alone, so the count is
    // checked before any cell. The expected message takes page_max_rows to be 10000.
    EXPECT_EQ(problem_text(p), "Items: more than 10000 rows");
}

// A name is only cut where it is too long, and then never inside a character.
TEST(PageOrder, TitlesKeepTheirCharacters) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    // The last two cases put the limit at 200 bytes. 199 letters and a two-byte é make 201 bytes;
    // the cut would split the é, so it goes whole. 198 letters, é and b also make 201, and there
    // the cut falls after the é.
    const struct {
        const char* name;
        std::string given, kept;
    } cases[] = {
        {"a last letter of two bytes", "Caf" + e, "Caf" + e},
        {"blanks around it", "  Hall 3 ", "Hall 3"},
        {"control characters", "Hall\t3\x7f", "Hall3"},
        {"cut inside a character", std::string(199, 'a') + e, std::string(199, 'a')},
        {"cut after a character", std::string(198, 'a') + e + "b", std::string(198, 'a') + e},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_title(c.given), c.kept);
    }
}

// While the order is typed, every refused cell is named, not only the first.
TEST(PageOrder, CheckedCellByCell) {
    const std::string stock = R"("stock": [{"length": "6000", "quantity": ""}])";
    // In the second case row 2 is blank in every cell and draws no problem. The problems come in
    // row order, with the order-wide cut loss last, and a good order yields an empty list.
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> problems;
    } cases[] = {
        {"a good order", "{" + stock + R"(, "items": [{"length": "12.5", "quantity": "1"}]})", {}},
        {"two bad cells, a blank row between them",
         "{" + stock + R"(, "unit": "cm", "items": [{"length": "12 mm", "quantity": "1"},
             {"length": "", "quantity": " ", "label": ""}, {"length": "5", "quantity": "x"}],
             "cut_loss": "-1"})",
         {"Items, row 1, length: length \"12 mm\" is in mm, but this order's lengths are in "
          "cm: write the number alone, in cm, or make mm the order's unit",
          "Items, row 3, quantity: quantity \"x\" is not a whole number",
          "cut loss -1 is negative"}},
        {"only the whole order refused",
         "{" + stock + R"(, "items": []})",
         {"Items: the table holds no item"}},
        {"not JSON", "[", {"the order is not a JSON object"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const page_problem& p : check_page_order(c.body, known))
            got.push_back(problem_text(p));
        EXPECT_EQ(got, c.problems);
    }
}

// The first text is tab-separated, with a header naming the columns Label, Length and Qty in its
// own order, so the comma in "Door, left" stays inside the cell.
TEST(PageTables, PastedTextSplitIntoCells) {
    std::vector<page_row> rows;
    file_error err;
    ASSERT_TRUE(
        page_table_cells("Label\tLength\tQty\nDoor, left\t2150\t2\n\t615\t\n", true, rows, err))
        << err.what;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].length, "2150");
    EXPECT_EQ(rows[0].quantity, "2");
    EXPECT_EQ(rows[0].label, "Door, left");
    EXPECT_EQ(rows[1].quantity, "");  // left for the check to name

    // Semicolon-separated text with no header: the first row's empty quantity and the second's 10
    // are read as given.
    ASSERT_TRUE(page_table_cells("6000;\n9000;10\n", false, rows, err)) << err.what;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].quantity, "10");

    EXPECT_FALSE(page_table_cells("width,count\n1,2\n", true, rows, err));
    EXPECT_EQ(err.line, 1);
    EXPECT_FALSE(page_table_cells("1,\"2\n", true, rows, err));
}

}  // namespace
