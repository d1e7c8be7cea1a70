// Numbers as planners write them: a table of length cells in each unit and decimal mark with the
// exact value read or the refusal and its reason, and the one step that makes an order's lengths
// whole, with the orders it refuses as too fine or too long for a task file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cutplan/import/import.h"

namespace {

// Each cell is read with the order's unit and decimal mark; a refusal passes when its message
// contains the expected phrase anywhere, so a message may carry more words, such as the cell and
// column name, around that phrase.
TEST(LengthCell, ReadsNumbersAsPlannersWriteThemOrSaysHowToWriteThem) {
    using u = length_unit;
    const struct {
        const char* cell;
        length_unit unit;
        bool comma;
        // The expected value is a fraction num/den, and only its value is checked, so 12155/10
        // also matches a reading of 2431/2.
        long long num, den;   // the value, when it is read
        const char* refused;  // what the refusal says, nullptr when it is read
    } cases[] = {
        // Decimals, with the order's decimal mark.
        {"1215", u::mm, false, 1215, 1, nullptr},
        {" 1215.5 ", u::mm, false, 12155, 10, nullptr},
        {"1215,5", u::mm, true, 12155, 10, nullptr},
        {".5", u::mm, false, 5, 10, nullptr},
        {"0.001", u::m, false, 1, 1000, nullptr},
        {"6,5", u::mm, false, 0, 0, "the order's decimal mark is a point: write 6.5"},
        {"6.5", u::mm, true, 0, 0, "the order's decimal mark is a comma: write 6,5"},
        {"1.0000000001", u::mm, false, 0, 0, "more than 9 decimals"},
        // Thousands: a space, an apostrophe or a thin space, three digits a group.
        {"6 000", u::mm, false, 6000, 1, nullptr},
        {"6'000", u::mm, false, 6000, 1, nullptr},
        {"6\xE2\x80\x89"
         "000",
         u::mm, false, 6000, 1, nullptr},
        {"1 234 567,25", u::mm, true, 123456725, 100, nullptr},
        {"60 00", u::mm, false, 0, 0, "three digits each"},
        {"6,000", u::mm, false, 0, 0, "could be read two ways"},
        {"6.000", u::mm, true, 0, 0, "could be read two ways"},
        {"1.234.567", u::mm, false, 0, 0, "thousands are separated by a space or an apostrophe"},
        // Inches with fractions down to 1/64.
        {"47 1/2", u::in, false, 95, 2, nullptr},
        {"47-1/2", u::in, false, 95, 2, nullptr},
        {"3/8", u::in, false, 3, 8, nullptr},
        {"1/64", u::in, false, 1, 64, nullptr},
        {"1 047 5/16", u::in, false, 16757, 16, nullptr},
        {"-3/8", u::in, false, -3, 8, nullptr},
        {"1/128", u::in, false, 0, 0, "down to 1/64"},
        {"1/3", u::in, false, 0, 0, "down to 1/64"},
        {"3/2", u::in, false, 0, 0, "write the whole inches before it (1 1/2, not 3/2)"},
        {"47.5 1/2", u::in, false, 0, 0, "either decimals or a fraction"},
        {"1/2", u::mm, false, 0, 0, "fractions are written in inches only"},
        // A unit in the cell: the order's own, or refused.
        {"1215 mm", u::mm, false, 1215, 1, nullptr},
        {"1215mm", u::mm, false, 1215, 1, nullptr},
        {"121.5 CM", u::cm, false, 1215, 10, nullptr},
        {"47 1/2\"", u::in, false, 95, 2, nullptr},
        {"12 in", u::in, false, 12, 1, nullptr},
        {"1215 mm", u::cm, false, 0, 0, "is in mm, but this order's lengths are in cm"},
        {"47 1/2\"", u::mm, false, 0, 0, "is in in, but this order's lengths are in mm"},
        {"5'", u::in, false, 0, 0, "in feet"},
        {"12 yd", u::mm, false, 0, 0, "\"yd\" is no unit"},
        // Exponents, and what is no number at all.
        {"1e3", u::mm, false, 0, 0, "has an exponent"},
        {"1.5E-3", u::mm, false, 0, 0, "has an exponent"},
        {"12x5", u::mm, false, 0, 0, "is not a number"},
        {"", u::mm, false, 0, 0, "no length"},
        {"2147483648", u::mm, false, 0, 0, "beyond 32 bits"},
    };
    for (const auto& c : cases) {
        // One loop runs every case, so the trace names the cell, unit and mark that a failure
        // belongs to.
        SCOPED_TRACE(std::string(c.cell) + " in " + unit_name(c.unit) +
                     (c.comma ? ", decimal comma" : ""));
        written_length l;
        std::string problem;
        // The braced pair builds the order's reading rules from the case's unit and its
        // decimal-comma flag; the value goes into l and any refusal text into problem.
        const bool read = read_length_cell(c.cell, "length", {c.unit, c.comma}, l, problem);
        if (c.refused) {
            EXPECT_FALSE(read);
            EXPECT_NE(problem.find(c.refused), std::string::npos) << problem;
            continue;
        }
        ASSERT_TRUE(read) << problem;
        // Cross-multiplying compares values without requiring a reduced form: for "47 1/2" read as
        // 190/4, 190*2 equals 95*4, both 380.
        EXPECT_EQ(l.num * c.den, c.num * l.den) << l.num << "/" << l.den;
    }

    // Quantities stay whole, with the same thousands.
    long long n = 0;
    std::string problem;
    // Empty options still accept a space as thousands separator, and the ambiguous comma is
    // refused just as it is for lengths.
    EXPECT_TRUE(read_whole_cell("1 200", "quantity", {}, n, problem));
    EXPECT_EQ(n, 1200);
    EXPECT_FALSE(read_whole_cell("1,200", "quantity", {}, n, problem));
    EXPECT_NE(problem.find("could be read two ways"), std::string::npos) << problem;
    EXPECT_FALSE(read_whole_cell("2.5", "quantity", {}, n, problem));
    // The whole message is pinned here, showing that the name passed in ("quantity") starts it,
    // followed by the quoted cell.
    EXPECT_EQ(problem, "quantity \"2.5\" is not a whole number");
}

// scale_lengths picks one step fine enough for every length, coarsened by the lengths' common
// divisor. For the half-millimetre case, tenths give 12155, 60000 and 25. Their common divisor 5
// makes the step 0.5 and the steps 2431, 12000 and 5.
TEST(OrderScale, FinestPrecisionReducedByTheCommonDivisorOrRefused) {
    // Every cell is expected to read with a decimal point; a failed read is reported but its value
    // is still pushed, so the case keeps its shape.
    const auto cells = [](const std::vector<const char*>& texts, length_unit unit) {
        std::vector<written_length> values;
        for (const char* t : texts) {
            written_length l;
            std::string problem;
            EXPECT_TRUE(read_length_cell(t, "length", {unit, false}, l, problem)) << problem;
            values.push_back(l);
        }
        return values;
    };
    using u = length_unit;
    const struct {
        const char* name;
        std::vector<const char*> cells;
        length_unit unit;
        // This is the text length_words gives for a single step in the order's unit.
        const char* step;  // one step in the order's way, "" when refused
        std::vector<long long> steps;
        const char* refused;
    } cases[] = {
        {"half millimetres: steps of 0.5, not 0.1",
         {"1215.5", "6000", "2.5"},
         u::mm,
         "0.5",
         {2431, 12000, 5},
         nullptr},
        {"whole millimetres stay millimetres",
         {"6000", "1500", "0"},
         u::mm,
         "1",
         {6000, 1500, 0},
         nullptr},
        {"inches in eighths", {"47 1/2", "144", "1/8"}, u::in, "1/8", {380, 1152, 1}, nullptr},
        {"inches with decimals and a fraction",
         {"47.25", "3/8"},
         u::in,
         "0.125",
         {378, 3},
         nullptr},
        {"too fine for the longest length",
         {"6000000", "12.001"},
         u::mm,
         "",
         {},
         "length 6000000 is beyond what a task file holds (2147483647 steps) in steps of 0.001 "
         "mm, which 12.001 needs: the finest precision that fits is 0.01 mm"},
        {"too long even in halves of an inch",
         {"2000000000", "1/2"},
         u::in,
         "",
         {},
         "in steps of 1/2 in, which 1/2 needs: the finest precision that fits is 1 in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<written_length> values = cells(c.cells, c.unit);
        order_units units;
        units.unit = c.unit;
        std::vector<long long> steps;
        scale_refusal refusal;
        const bool scaled = scale_lengths(values, units, steps, refusal);
        if (c.refused) {
            ASSERT_FALSE(scaled);
            // refusal.longest and refusal.finest index the case's cells, so the message quotes the
            // length that overflowed and the one that forced the fine step.
            const std::string problem =
                scale_problem(refusal, "length", c.cells[refusal.longest], c.cells[refusal.finest]);
            EXPECT_NE(problem.find(c.refused), std::string::npos) << problem;
            continue;
        }
        // On an unexpected refusal, the refused step is printed to show where the scale was
        // rejected.
        ASSERT_TRUE(scaled) << refusal.step;
        EXPECT_EQ(length_words(1, units), c.step);
        EXPECT_EQ(steps, c.steps);
        // Before the call only the unit is set, so this checks that a successful scale_lengths
        // marks the order's units as declared.
        EXPECT_TRUE(units.declared);
    }
}

}  // namespace
