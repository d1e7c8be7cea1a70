// The offcut store: its file read and written back, bad rows refused by line and cell, lengths
// carried between units, what it offers an order, a cut order's change and its undo, and the
// file changed under its lock and never over a damaged store.
#include "cutplan/offcuts/offcuts.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/support.h"

namespace {

offcut_store store_of(const std::string& text) {
    offcut_store s;
    file_error err;
    EXPECT_TRUE(read_offcut_store(text, s, err)) << err.line << ": " << err.what;
    return s;
}

order_units mm_units() {
    order_units u;
    u.declared = true;
    return u;
}

const char* const rack =
    "material,length,count,origin,unit\n"
    "6060 40x20,2400,3,order 1,mm\n"
    "6060 40x20,1215.5,1,order 1,mm\n"
    "C24 45x95,47.5,2,,in\n"
    "6060 40x20,2400,1,order 2,mm\n";

TEST(OffcutStore, ReadsAndWritesBackTheSameStore) {
    const offcut_store s = store_of(rack);
    ASSERT_EQ(s.rows.size(), 4u);
    EXPECT_EQ(s.rows[1].material, "6060 40x20");
    EXPECT_EQ(offcut_length_text(s.rows[1].length), "1215.5");
    EXPECT_EQ(s.rows[2].unit, length_unit::in);
    EXPECT_EQ(s.rows[2].line, 4);
    EXPECT_EQ(offcut_store_text(s), rack);
    // Columns found by name in any order, no unit column (millimetres), a fraction of an inch
    // written back in decimals; an empty file is an empty store.
    const offcut_store t =
        store_of("Length;Qty;Material;Unit\n\"47 1/2\";2;pine;in\n600;1;oak;\n");
    EXPECT_EQ(offcut_store_text(t),
              "material,length,count,origin,unit\npine,47.5,2,,in\noak,600,1,,mm\n");
    EXPECT_TRUE(store_of("").rows.empty());
}

TEST(OffcutStore, RefusesBadRowsNamingTheLineAndCell) {
    const std::string header = "material,length,count,origin,unit\n";
    const struct {
        std::string text;
        int line;
        std::string what;  // a part of the message
    } cases[] = {
        {"length,count\n100,1\n", 1, "no column \"material\""},
        {header + "alu,0,1,,mm\n", 2, "length 0: a length must be above 0"},
        {header + "alu,-5,1,,mm\n", 2, "a length must be above 0"},
        {header + "alu,12x,1,,mm\n", 2, "length"},
        {header + "alu,100,0,,mm\n", 2, "count 0: a count must be above 0"},
        {header + "alu,100,-2,,mm\n", 2, "count -2"},
        {header + "alu,100,two,,mm\n", 2, "count"},
        {header + "alu,100,99999999999,,mm\n", 2, "count"},
        {header + ",100,1,,mm\n", 2, "no material"},
        {header + "alu,100,1,,ft\n", 2, "unit \"ft\" is not mm, cm, m or in"},
        {header + "alu,100,1,,mm\nalu,4,1,,in\n", 3, "material \"alu\" is in mm (line 2)"},
        {header + "alu,\"100,5\",1,,mm\n", 2, "length"},
        {header + "alu,100\",1\n", 2, "quote"},
    };
    for (const auto& c : cases) {
        offcut_store s;
        file_error err;
        EXPECT_FALSE(read_offcut_store(c.text, s, err)) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text << " -> " << err.what;
        EXPECT_NE(err.what.find(c.what), std::string::npos) << c.text << " -> " << err.what;
    }
    // Longer than the longest bar, where it is known; as long is fine, in another unit too.
    offcut_limit limit;
    limit.known = true;
    limit.length = {6000, 1};
    offcut_store s;
    file_error err;
    EXPECT_FALSE(read_offcut_store(header + "alu,600.1,1,,cm\n", s, err, limit));
    EXPECT_NE(err.what.find("longer than the longest bar, 6000 mm"), std::string::npos) << err.what;
    EXPECT_TRUE(read_offcut_store(header + "alu,6,1,,m\n", s, err, limit)) << err.what;
}

TEST(OffcutStore, CarriesLengthsBetweenUnitsRoundingDown) {
    order_units half_mm = mm_units();
    half_mm.step_den = 2;
    order_units inches;
    inches.unit = length_unit::in;
    inches.step_den = 8;
    const struct {
        written_length length;
        length_unit unit;
        order_units to;
        long long steps;
    } cases[] = {
        {{12155, 10}, length_unit::mm, mm_units(), 1215},  // 1215.5 mm in whole mm
        {{12155, 10}, length_unit::mm, half_mm, 2431},
        {{12157, 10}, length_unit::mm, half_mm, 2431},     // 1215.7: down to 1215.5
        {{95, 2}, length_unit::in, mm_units(), 1206},      // 47.5 in = 1206.5 mm
        {{1206, 1}, length_unit::mm, inches, 379},         // 47.48 in: 47 3/8
        {{24, 10}, length_unit::m, mm_units(), 2400},
        {{3, 10}, length_unit::mm, mm_units(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps_of_length(c.length, c.unit, c.to), c.steps)
            << c.length.num << "/" << c.length.den << " " << unit_name(c.unit);
    // Back into the store's unit: exact where it has a decimal, else down to a thousandth.
    EXPECT_EQ(offcut_length_text(length_of_steps(2431, half_mm, length_unit::mm)), "1215.5");
    EXPECT_EQ(offcut_length_text(length_of_steps(379, inches, length_unit::mm)), "1203.325");
    EXPECT_EQ(offcut_length_text(length_of_steps(1203, mm_units(), length_unit::in)), "47.362");
    EXPECT_EQ(offcut_length_text(length_of_steps(2400, mm_units(), length_unit::m)), "2.4");
}

TEST(OffcutStore, OffersAMaterialsOffcutsLongestFirstWithoutBarLengths) {
    const offcut_store s = store_of(std::string(rack) + "6060 40x20,6000,2,order 3,mm\n" +
                                    "6060 40x20,0.4,5,order 3,mm\n" +
                                    "6060 40x20,900,1,order 3,mm\n");
    const offcut_offer o = offer_offcuts(s, "6060 40x20", mm_units(), {6000}, 3);
    ASSERT_EQ(o.lines.size(), 3u);
    EXPECT_EQ(o.lines[0].length, 2400);
    EXPECT_EQ(o.lines[0].count, 3);  // 4 in the store, at most as many as the order's items
    EXPECT_EQ(o.lines[1].length, 1215);
    EXPECT_EQ(o.lines[2].length, 900);
    EXPECT_EQ(o.equal_to_bar, (std::map<int, long long>{{6000, 2}}));
    EXPECT_EQ(o.too_short, 5);
    // At most so many lengths: the longest kept, the others named.
    const offcut_offer two = offer_offcuts(s, "6060 40x20", mm_units(), {}, 100, 2);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_EQ(two.lines[0].length, 6000);
    EXPECT_EQ(two.beyond, (std::map<int, long long>{{1215, 1}, {900, 1}}));
    EXPECT_TRUE(offer_offcuts(s, "steel", mm_units(), {}, 100).lines.empty());
}

TEST(OffcutStore, ACutOrderTakesItsOffcutsAndAddsItsNewOnesAndUndoes) {
    offcut_store s = store_of(rack);
    const std::string before = offcut_store_text(s);
    offcut_change change;
    std::map<int, long long> missing;
    // 4 of 2400 (rows of two orders), 1 of 1215 (from 1215.5).
    ASSERT_TRUE(offcuts_to_take(s, "6060 40x20", mm_units(), {}, {{2400, 4}, {1215, 1}}, change,
                                missing));
    change.in = offcuts_to_add("6060 40x20", length_unit::mm, mm_units(), {{800, 2}, {2400, 1}},
                               "order 4");
    std::string gone;
    ASSERT_TRUE(apply_offcut_change(s, change, gone)) << gone;
    EXPECT_EQ(offcut_store_text(s),
              "material,length,count,origin,unit\n"
              "C24 45x95,47.5,2,,in\n"
              "6060 40x20,2400,1,order 4,mm\n"
              "6060 40x20,800,2,order 4,mm\n");
    ASSERT_TRUE(apply_offcut_change(s, reverse_change(change), gone)) << gone;
    std::string again = offcut_store_text(s);
    // The same offcuts, the rows that had left now at the end.
    offcut_store a = store_of(before), b = store_of(again);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (const offcut_row& r : a.rows) {
        bool found = false;
        for (const offcut_row& t : b.rows) found = found || (same_offcut(r, t) && r.count == t.count);
        EXPECT_TRUE(found) << offcut_length_text(r.length) << " " << r.origin;
    }
    // More than the store holds: what is missing named, nothing changed.
    EXPECT_FALSE(offcuts_to_take(s, "6060 40x20", mm_units(), {}, {{2400, 5}, {700, 1}}, change,
                                 missing));
    EXPECT_EQ(missing, (std::map<int, long long>{{2400, 1}, {700, 1}}));
    offcut_change twice;
    twice.out = {s.rows[0], s.rows[0]};
    twice.out[1].count = s.rows[0].count;
    EXPECT_FALSE(apply_offcut_change(s, twice, gone));
    EXPECT_NE(gone.find(" of 47.5 in C24 45x95"), std::string::npos) << gone;
    EXPECT_EQ(offcut_store_text(s), again);
}

class OffcutFile : public FolderTest {};

TEST_F(OffcutFile, ChangesUnderTheLockAndKeepsADamagedFile) {
    const std::string path = folder + "/offcuts.csv";
    offcut_store s;
    file_error err;
    ASSERT_TRUE(load_offcut_store(path, s, err));  // no file yet: an empty store
    EXPECT_TRUE(s.rows.empty());
    // Two writers at once, each adding one offcut many times: none is lost.
    const auto add = [&](const std::string& material) {
        for (int k = 0; k < 40; ++k) {
            std::string reason;
            ASSERT_TRUE(update_offcut_store(
                path,
                [&](offcut_store& st, std::string&) {
                    offcut_change c;
                    c.in = offcuts_to_add(material, length_unit::mm, mm_units(), {{500, 1}}, "");
                    std::string gone;
                    return apply_offcut_change(st, c, gone);
                },
                reason))
                << reason;
        }
    };
    std::thread one(add, "alu"), two(add, "steel");
    one.join();
    two.join();
    ASSERT_TRUE(load_offcut_store(path, s, err)) << err.what;
    std::map<std::string, long long> counts;
    for (const offcut_row& r : s.rows) counts[r.material] += r.count;
    EXPECT_EQ(counts, (std::map<std::string, long long>{{"alu", 40}, {"steel", 40}}));
    EXPECT_EQ(s.rows.size(), 2u);
    // A change that refuses writes nothing; a damaged file is refused and kept byte for byte.
    const std::string kept = read_file(path);
    std::string reason;
    EXPECT_FALSE(update_offcut_store(
        path, [](offcut_store&, std::string& why) { return why = "no", false; }, reason));
    EXPECT_EQ(read_file(path), kept);
    const std::string damaged = kept + "alu,\"500,1,,mm\n";
    write_file(path, damaged);
    EXPECT_FALSE(load_offcut_store(path, s, err));
    EXPECT_FALSE(update_offcut_store(path, [](offcut_store&, std::string&) { return true; }, reason));
    EXPECT_NE(reason.find("offcuts.csv:4: "), std::string::npos) << reason;
    EXPECT_EQ(read_file(path), damaged);
}

}  // namespace
