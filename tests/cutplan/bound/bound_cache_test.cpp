// The bounds a working folder keeps in DIR/bounds.csv: the named hash, rows read back as written,
// every damaged or edited row left out with a note, and cutplan summary over a folder of tasks of
// one and of several stock lengths, proving each bound once and again only when what it depends on
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cutplan/bound/bound.h"
#include "cutplan/import/import.h"
#include "cutplan/output/output.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace {

TEST(BoundCache, HashesTheBytesWithFnv1aOf64Bits) {
    EXPECT_EQ(content_hash(""), "fnv1a64:cbf29ce484222325");
    EXPECT_EQ(content_hash("a"), "fnv1a64:af63dc4c8601ec8c");
    EXPECT_NE(content_hash("0 0 0\n10 -1\n"), content_hash("0 0 0\n10 -1 \n"));
}

kept_bound kept(const std::string& task, std::optional<long long> pieces, bound_method pm,
                std::optional<long long> length, bound_method lm,
                infeasibility why = infeasibility::none) {
    kept_bound k;
    k.key.task = task;
    k.key.hash = content_hash(task);
    k.bounds.pieces = pieces;
    k.bounds.pieces_method = pm;
    k.bounds.stock_length = length;
    k.bounds.stock_length_method = lm;
    k.bounds.infeasible = why;
    k.bounds.rounds_pieces = 7;
    return k;
}

TEST(BoundCache, ReadsBackWhatItWrote) {
    std::vector<kept_bound> rows = {
        kept("plain", 48, bound_method::lp, 4800000, bound_method::lp),
        kept("large, \"quoted\"", 3000000000LL, bound_method::lp_limit, 9000000000000LL,
             bound_method::simple),
        kept("one", std::nullopt, bound_method::none, 12, bound_method::simple),
        kept("none", std::nullopt, bound_method::none, std::nullopt, bound_method::none,
             infeasibility::stock_sums),
    };
    rows[1].key.marker = -7;
    rows[1].key.work = 0;
    std::vector<file_error> notes;
    const std::vector<kept_bound> back = read_bound_cache(bound_cache_text(rows), notes);
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(back.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].key.task);
        EXPECT_EQ(back[k].key.task, rows[k].key.task);
        EXPECT_EQ(back[k].key.hash, rows[k].key.hash);
        EXPECT_EQ(back[k].key.marker, rows[k].key.marker);
        EXPECT_EQ(back[k].key.work, rows[k].key.work);
        EXPECT_EQ(back[k].key.version, bound_version);
        EXPECT_EQ(back[k].bounds.pieces, rows[k].bounds.pieces);
        EXPECT_EQ(back[k].bounds.stock_length, rows[k].bounds.stock_length);
        EXPECT_EQ(back[k].bounds.pieces_method, rows[k].bounds.pieces_method);
        EXPECT_EQ(back[k].bounds.stock_length_method, rows[k].bounds.stock_length_method);
        EXPECT_EQ(back[k].bounds.infeasible, rows[k].bounds.infeasible);
        EXPECT_EQ(back[k].bounds.rounds_pieces, 7);
    }
}

// A row of the given fields and its check, as the writer would end it (or a wrong check).
std::string row(const std::vector<std::string>& fields, bool checked = true) {
    std::vector<std::string> f = fields;
    f.push_back(checked ? content_hash(csv_row(fields)) : "fnv1a64:0000000000000000");
    return csv_row(f);
}

TEST(BoundCache, LeavesOutEveryRowThatIsDamagedOrEditedWithANote) {
    const std::string hash = content_hash("t");
    const std::vector<std::string> good = {"t",  hash,  "-1", "1000", "1", "2",
                                           "lp", "250", "lp", "",     "3", "4"};
    const auto with = [&](size_t k, const std::string& v) {
        std::vector<std::string> f = good;
        f[k] = v;
        return f;
    };
    const std::string header = bound_cache_text({});
    const struct {
        const char* name;
        std::string row;
        const char* note;
    } cases[] = {
        {"a bound edited by hand", row(with(5, "3"), false), "the check does not match"},
        {"a field lost", row(std::vector<std::string>(good.begin(), good.end() - 1)),
         "a row of 12 fields"},
        {"a line cut short", "t," + hash + ",-1,1000\n", "a row of 4 fields"},
        {"no task", row(with(0, "")), "no task"},
        {"a hash of another kind", row(with(1, "sha1:0123")), "is not fnv1a64:"},
        {"a marker that is no number", row(with(2, "x")), "not a whole number"},
        {"a work limit beyond 64 bits", row(with(3, "18446744073709551616")), "not a whole number"},
        {"a negative bound", row(with(5, "-2")), "a bound that is not"},
        {"a bound with a leading zero", row(with(7, "0250")), "a bound that is not"},
        {"an unknown method", row(with(6, "guess")), "an unknown method"},
        {"a bound without its method", row(with(6, "none")), "without its method"},
        {"a method without its bound", row(with(7, "")), "without its bound"},
        {"an unknown reason", row(with(9, "why-not")), "an unknown reason"},
        {"bounds beside a proof of no plan", row(with(9, "stock-sums")), "beside a proof"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<file_error> notes;
        const std::vector<kept_bound> rows =
            read_bound_cache(header + row(with(0, "other")) + c.row, notes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].key.task, "other");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].line, 3);
        EXPECT_NE(notes[0].what.find(c.note), std::string::npos) << notes[0].what;
    }

    // A file of another form gives no row at all, with one note.
    for (const std::string& text : {std::string("task,bound\nt,2\n"), "\"unclosed\n" + row(good)}) {
        std::vector<file_error> notes;
        EXPECT_TRUE(read_bound_cache(text, notes).empty());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].what.find("no bound is taken from the file"), std::string::npos);
    }
    // One keyed by the round limit, as written before the work limit, holds only bounds of an
    // earlier method: none is taken, and no note is owed.
    std::string before = header;
    before.replace(before.find(",work,"), 6, ",rounds,");
    std::vector<file_error> notes;
    EXPECT_TRUE(read_bound_cache(before + row(good), notes).empty());
    EXPECT_TRUE(notes.empty());
}

class SummaryBounds : public FolderTest {
protected:
    // Runs cutplan summary on this folder and returns its CSV rows by task: lower_bound, gap,
    // lower_bound_stock_length, gap_stock_length, then the message.
    std::map<std::string, std::vector<std::string>> summary(run_result& r) {
        r = run_cutplan({"summary", "."});
        std::vector<csv_record> records;
        file_error err;
        EXPECT_TRUE(parse_csv(read_file("summary.csv"), records, err)) << err.what;
        std::map<std::string, std::vector<std::string>> rows;
        for (const csv_record& c : records)
            if (c.fields.size() == 15)
                rows[c.fields[0]] = {c.fields[8], c.fields[9], c.fields[10], c.fields[11],
                                     c.fields[14]};
        return rows;
    }
};

TEST_F(SummaryBounds, ProvesEveryBoundOnceAndAgainWhenTheTaskOrTheMarkerChanges) {
    // One stock length; two (cut loss 2: a piece of 150 holds 40+40+30+30, the least plan is
    // that and one of 100); and "10 0", no piece with the built-in marker, unlimited with 0.
    write_file("algoritmi/one.in", "0 0 0\n10 -1\n-----\n5 4\n");
    write_file("rjesenja/ZELOR_one.out", "##########\n10\t5+5+\n10\t5+5+\n");
    write_file("algoritmi/two.in", "1 2 10\n100 2\n150 -1\n-----\n40 3\n30 2\n26 1\n");
    write_file("rjesenja/ZELOR_two.out", "##########\n100\t40+30+26+\n100\t40+40+\n150\t30+\n");
    write_file("algoritmi/zero.in", "0 0 0\n10 0\n-----\n5 4\n");
    write_file("rjesenja/ZELOR_zero.out", "##########\n10\t5+5+\n10\t5+5+\n");
    write_file("algoritmi/ZELOR.conf", "");

    run_result r;
    auto rows = summary(r);
    EXPECT_EQ(r.status, 1) << r.err;  // zero's plan uses pieces the task does not have
    EXPECT_NE(r.err.find("proved the lower bounds of 3 tasks"), std::string::npos) << r.err;
    EXPECT_EQ(rows["one"], (std::vector<std::string>{"2", "0", "20", "0", ""}));
    EXPECT_EQ(rows["two"], (std::vector<std::string>{"2", "1", "250", "100", ""}));
    EXPECT_EQ(rows["zero"][0], "");
    EXPECT_NE(rows["zero"][4].find("; no complete plan exists: an item is longer than every piece"),
              std::string::npos)
        << rows["zero"][4];

    // Nothing to prove the second time: the file is not even written.
    const auto stamp = std::filesystem::last_write_time("bounds.csv");
    const std::string kept = read_file("bounds.csv");
    EXPECT_EQ(summary(r), rows);
    EXPECT_EQ(r.err.find("proved"), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::last_write_time("bounds.csv"), stamp);
    EXPECT_EQ(read_file("bounds.csv"), kept);

    // A changed task is proven again, the others not.
    write_file("algoritmi/one.in", "0 0 0\n10 -1\n-----\n5 6\n");
    rows = summary(r);
    EXPECT_NE(r.err.find("proved the lower bounds of 1 task "), std::string::npos) << r.err;
    EXPECT_EQ(rows["one"][0], "3");

    // Another marker reads every task anew: "10 0" is unlimited now, and "-1" no piece at all.
    write_file("algoritmi/ZELOR.conf", "inf_stock_input 0\n");
    rows = summary(r);
    EXPECT_NE(r.err.find("proved the lower bounds of 3 tasks"), std::string::npos) << r.err;
    EXPECT_EQ(rows["zero"], (std::vector<std::string>{"2", "0", "20", "0", ""}));
    EXPECT_NE(rows["one"][4].find("no complete plan exists"), std::string::npos) << rows["one"][4];

    // A row edited by hand is proven again, with a note, and written right.
    std::string text = read_file("bounds.csv");
    const std::string key =
        ",0," + std::to_string(default_bound_work) + "," + std::to_string(bound_version);
    const size_t at = text.find(key + ",2,lp,20,");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, key.size() + 9, key + ",2,lp,30,");
    write_file("bounds.csv", text);
    rows = summary(r);
    EXPECT_NE(r.err.find("bounds.csv:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": the check does not match the row (edited or damaged); the bound is "
                         "proven again"),
              std::string::npos);
    EXPECT_NE(r.err.find("proved the lower bounds of 1 task "), std::string::npos) << r.err;
    EXPECT_EQ(rows["zero"][2], "20");
    EXPECT_NE(read_file("bounds.csv").find(key + ",2,lp,20,"), std::string::npos);
    summary(r);
    EXPECT_EQ(r.err.find("bounds.csv:"), std::string::npos) << r.err;
}

}  // namespace
