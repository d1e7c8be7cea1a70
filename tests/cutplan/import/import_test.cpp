// The import of production orders and benchmark files: CSV as spreadsheets write it, the tables
// and files refused by line, the task text the solvers read, and a refused import that leaves
// nothing behind.
#include "cutplan/import/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cutplan/output/output.h"
#include "tests/cutplan/run_cutplan.h"
#include "tests/support/support.h"

namespace {

// An order's tables made into a task as cutplan import csv makes it: budget 10, the given cut
// loss and threshold, millimetres with a decimal point unless f says otherwise.
bool imported(const std::string& stock, const std::string& items, imported_task& t,
              std::vector<order_message>& notes, order_message& fault,
              const std::string& cut_loss = "3", const std::string& threshold = "100",
              const number_format& f = {}) {
    // import_order reports a refusal through faults and a success through its return value; only
    // the first fault is handed back, which is enough for the cases here, where each test looks at
    // one message.
    std::vector<order_message> faults;
    if (import_order(stock, items, cut_loss, threshold, f, t, faults, notes)) return true;
    fault = faults.front();
    return false;
}

// Names only, without the directory part, sorted so that comparisons against an expected list do
// not depend on the order in which the file system yields entries.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The byte order mark is dropped, CRLF and LF both end a line, and the header's ";" makes the
// semicolon the separator for the whole text. A row of blank fields only, like " ;  ", gives no
// record at all.
TEST(Csv, ReadsQuotedFieldsEitherSeparatorAndLineEnd) {
    std::vector<csv_record> records;
    file_error err;
    const std::string text =
        "\xEF\xBB\xBF"
        "length;label\r\n"
        "\r\n"
        " ;  \n"                         // blank fields only: dropped
        "2150;\"Door; \"\"left\"\"\"\n"  // a separator and quotes inside quotes
        "1870; \"two\nlines\" \n"        // a quoted line break, blanks around quotes
        "615;a,b";                       // a comma is text when ";" separates
    ASSERT_TRUE(parse_csv(text, records, err)) << err.line << ": " << err.what;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"length", "label"}));
    EXPECT_EQ(records[1].line, 4);
    EXPECT_EQ(records[1].fields[1], "Door; \"left\"");
    EXPECT_EQ(records[2].line, 5);
    EXPECT_EQ(records[2].fields[1], "two\nlines");
    EXPECT_EQ(records[3].line, 7);
    EXPECT_EQ(records[3].fields, (std::vector<std::string>{"615", "a,b"}));
}

// Tabs are taken as the separator only when they separate the cells. A comma row padded with tabs
// keeps the tabs as part of its fields.
TEST(Csv, TabsSeparateCellsCopiedFromASpreadsheet) {
    using fields = std::vector<std::string>;
    const struct {
        const char* name;
        std::string text;
        std::vector<fields> records;
    } cases[] = {
        {"a header, a comma inside a label",
         "length\tquantity\tlabel\n2150\t12\tDoor, left\n",
         {{"length", "quantity", "label"}, {"2150", "12", "Door, left"}}},
        {"no header, empty fields kept in place",
         "2150\t\tA\n\t12\t\n",
         {{"2150", "", "A"}, {"", "12", ""}}},
        {"quoted fields holding tabs, spaces around a quote",
         "\"a\tb\" \t \"c\"\n1\t\"x\ty\"\n",
         {{"a\tb", "c"}, {"1", "x\ty"}}},
        {"commas padded with tabs stay comma-separated",
         "2150,\t12,\tDoor\n",
         {{"2150", "\t12", "\tDoor"}}},
    };
    // Each case is parsed, written back with csv_row, and parsed again. The second reading must
    // give the same fields, so the writer has to quote tabs and any other separator it meets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<csv_record> records;
        file_error err;
        ASSERT_TRUE(parse_csv(c.text, records, err)) << err.line << ": " << err.what;
        std::vector<fields> got;
        for (const csv_record& r : records) got.push_back(r.fields);
        EXPECT_EQ(got, c.records);
        // What the writer makes of the records reads back the same, tabs quoted.
        std::string again;
        for (const fields& f : got) again += csv_row(f);
        std::vector<csv_record> back;
        ASSERT_TRUE(parse_csv(again, back, err)) << again;
        ASSERT_EQ(back.size(), records.size());
        for (size_t k = 0; k < back.size(); ++k) EXPECT_EQ(back[k].fields, got[k]) << again;
    }

    // A spreadsheet's tab-separated tables make the same task as their comma-separated twins.
    imported_task t;
    std::vector<order_message> notes;
    order_message fault;
    // With the helper's defaults (budget 10, cut loss 3, threshold 100) the header line is "10 3
    // 100". "unlimited" becomes the quantity -1, and the label holding a comma is quoted in the
    // side file.
    ASSERT_TRUE(imported("length\tquantity\n6000\t20\n12000\tunlimited\n",
                         "2150\t12\tDoor, left\n615\t30\t\n", t, notes, fault))
        << fault.what;
    EXPECT_EQ(task_text(t), "10 3 100\n6000 20\n12000 -1\n-----\n2150 12\n615 30\n");
    EXPECT_EQ(labels_text(t), "length,quantity,label\n2150,12,\"Door, left\"\n");
}

TEST(Csv, RefusesBrokenQuotesNamingTheLine) {
    const struct {
        const char* name;
        std::string text;
        int line;
    } cases[] = {
        {"a quote never closed", "length,label\n5,\"open\n6,x\n", 2},
        {"text after the closing quote", "length,label\n\n5,\"a\"b\n", 3},
        {"a quote inside an unquoted field", "length,label\n5,12\" pipe\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<csv_record> records;
        file_error err;
        EXPECT_FALSE(parse_csv(c.text, records, err));
        EXPECT_EQ(err.line, c.line) << err.what;
    }
}

// Rows of one length are merged in the task, but their labels stay apart in the side file, each
// with its own count. In the first case, 2150 x 12 "Door, frame" and 2150 x 2 "Post" give the task
// line "2150 14" and two label rows. The last figure in each case is the number of notes the
// import leaves, not faults.
TEST(ImportCsv, TablesBecomeTheTaskAndItsLabels) {
    const struct {
        const char* name;
        std::string stock, items;
        std::string task;    // with the budget 10, cut loss 3, threshold 100
        std::string labels;  // the side file
        size_t notes;
    } cases[] = {
        {"headers; rows of one length with other labels kept apart, with their counts",
         "length,quantity\n6000,20\n12000,-1\n",
         "Length,Qty,Label\n2150,12,\"Door, frame\"\n1870,16,Sill\n2150,2,Post\n615,30,\n",
         "10 3 100\n6000 20\n12000 -1\n-----\n2150 14\n1870 16\n615 30\n",
         "length,quantity,label\n2150,12,\"Door, frame\"\n2150,2,Post\n1870,16,Sill\n", 0},
        {"no header, semicolons, CRLF; unlimited written three ways; finite plus unlimited",
         "6000;5\r\n9000;\r\n12000;Unlimited\r\n6000;-1\r\n", "2150;12\r\n\r\n;;\r\n615;0\r\n",
         "10 3 100\n6000 -1\n9000 -1\n12000 -1\n-----\n2150 12\n615 0\n", "", 1},
        {"columns found by name in any order, others passed over; one label twice added up",
         "material,quantity,length\nsteel,3,6000\n", "quantity,length,name\n4,2150,A\n4,2150,A\n",
         "10 3 100\n6000 3\n-----\n2150 8\n", "length,quantity,label\n2150,8,A\n", 1},
        {"an unlabelled row beside a labelled one of the same length keeps its count", "6000,1\n",
         "2150,2,Door\n2150,3,\n2150.0,1,Door\n", "10 3 100\n6000 1\n-----\n2150 6\n",
         "length,quantity,label\n2150,3,Door\n2150,3,\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imported_task t;
        std::vector<order_message> notes;
        order_message fault;
        ASSERT_TRUE(imported(c.stock, c.items, t, notes, fault))
            << fault.line << ": " << fault.what;
        EXPECT_EQ(task_text(t), c.task);
        EXPECT_EQ(labels_text(t), c.labels);
        EXPECT_EQ(notes.size(), c.notes);
        // The side file must read back into the same labels the import holds, so labels_text and
        // read_labels stay in step.
        item_labels back;
        file_error err;
        ASSERT_TRUE(read_labels(labels_text(t), back, err));
        EXPECT_EQ(back, t.labels);
    }
}

// A label file is refused at the line whose length or count cannot be read, or whose row has no
// field at the length column.
TEST(ImportCsv, RefusesLabelFilesWithoutALengthNamingTheLine) {
    const struct {
        const char* name;
        std::string text;
        int line;
    } cases[] = {
        {"a row shorter than its length column", "labels,length\nDoor,2150\nSill\n", 3},
        {"text for a length", "length,labels\n2150,Door\nabc,Sill\n", 3},
        {"text for a count", "length,quantity,label\n2150,2,Door\n2150,two,Post\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        item_labels labels;
        file_error err;
        EXPECT_FALSE(read_labels(c.text, labels, err));
        EXPECT_EQ(err.line, c.line) << err.what;
    }
    // An older side file, labels without their counts: every piece of the length carries them.
    item_labels labels;
    file_error err;
    ASSERT_TRUE(read_labels("length,labels\n2150,Door,Post\n", labels, err));
    EXPECT_EQ(labels[2150], (std::vector<label_row>{{"Door", -1}, {"Post", -1}}));
}

TEST(ImportCsv, RefusesBadTablesNamingTheLine) {
    const std::string stock = "length,quantity\n6000,-1\n";
    const std::string items = "length,quantity\n2150,12\n";
    const struct {
        const char* name;
        std::string stock, items;
        bool stock_bad;  // which of the two is refused
        int line;
        const char* what;
    } cases[] = {
        {"no quantity column", "length,qty2\n6000,1\n", items, true, 1, "\"quantity\""},
        {"text in a number", stock, "length,quantity\n2150,12\n12x5,3\n", false, 3,
         "length \"12x5\" is not a number"},
        {"a quantity with decimals", stock, "2150,1.5\n", false, 1,
         "quantity \"1.5\" is not a whole number"},
        {"a negative item quantity", stock, "2150,-1\n", false, 1, "quantity -1 is negative"},
        {"a negative stock quantity", "6000,-2\n", items, true, 1, "quantity -2 is negative"},
        {"a length of 0", "0,5\n", items, true, 1, "a length must be above 0"},
        {"a negative length", stock, "length,quantity\n-5,1\n", false, 2,
         "a length must be above 0"},
        {"a length beyond 32 bits", "2147483648,1\n", items, true, 1, "beyond 32 bits"},
        {"quantities that add up beyond 32 bits", stock, "5,2147483647\n6,1\n", false, 2,
         "beyond 2147483647"},
        {"a row one field short", "6000,1\n7000\n", items, true, 2, "no quantity"},
        {"an empty item quantity", stock, "2150,\n", false, 1, "no quantity"},
        {"a header and no rows", stock, "length,quantity\n", false, 0, "holds no item"},
        {"a quote never closed", "6000,\"1\n", items, true, 1, "never closed"},
        {"a thousands comma left unquoted", stock, "length,quantity\n6,000,2\n", false, 2,
         "the row has 3 fields, the header 2: a number written with a comma must be quoted"},
        {"a NUL byte in a number, shown as \\0", stock,
         std::string("length,quantity\n2150,2\0x\n", 25), false, 2,
         "quantity \"2\\0x\" is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<order_row> rows;
        file_error err;
        // Both readers take the same rows and err. The message and line checked below come from
        // whichever read was refused.
        const bool stock_ok = read_stock_rows(c.stock, {}, rows, err);
        if (c.stock_bad) {
            EXPECT_FALSE(stock_ok);
        } else {
            ASSERT_TRUE(stock_ok) << err.what;
            EXPECT_FALSE(read_item_rows(c.items, {}, rows, err));
        }
        EXPECT_EQ(err.line, c.line) << err.what;
        EXPECT_NE(err.what.find(c.what), std::string::npos) << err.what;
    }
}

// BPPLIB text gives the count of item lines, then the capacity, then "length demand" lines. The
// capacity becomes one unlimited stock length, cut loss and threshold are 0, and the seconds come
// from the caller (5 here).
TEST(ImportBpplib, BenchmarkFilesBecomeTasksOfOneUnlimitedLength) {
    std::vector<task_line> stock, items;
    std::vector<file_error> notes;
    file_error err;
    // As the public files are written: CRLF, tabs; a blank line and a repeated length added.
    ASSERT_TRUE(read_bpplib("4\r\n150\r\n98\t3\r\n\r\n96\t2\r\n98\t1\r\n20 1\r\n", stock, items,
                            notes, err))
        << err.line << ": " << err.what;
    imported_task t;
    t.seconds = 5;
    t.stock = stock;
    t.items = items;
    EXPECT_EQ(task_text(t), "5 0 0\n150 -1\n-----\n98 4\n96 2\n20 1\n");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].line, 6);

    const struct {
        const char* name;
        std::string text;
        int line;
        const char* what;
    } refused[] = {
        {"an empty file", "\r\n", 0, "no number of item lengths"},
        {"two numbers on the first line", "2 150\n", 1, "alone"},
        {"no capacity", "1\n", 1, "no capacity"},
        {"a capacity of 0", "1\n0\n5 1\n", 2, "above 0"},
        {"an item longer than the capacity", "1\n150\n151\t1\n", 3, "longer than the capacity"},
        {"a negative demand", "1\n150\n50\t-1\n", 3, "negative"},
        {"a demand missing", "2\n150\n50\t1\n40\n", 4, "a length and a demand"},
        {"text in a number", "1\n150\n5O\t1\n", 3, "not a whole number"},
        {"a number beyond 32 bits", "1\n4294967296\n", 2, "beyond 32 bits"},
        {"fewer lines than announced", "3\n150\n50\t1\n40\t1\n", 1, "announces 3"},
        {"more lines than announced", "1\n150\n50\t1\n40\t1\n", 4, "more item lines"},
    };
    // stock, items, notes and err are reused from the accepted file above. Only the refusal, its
    // line and its message are checked for each text.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_bpplib(c.text, stock, items, notes, err));
        EXPECT_EQ(err.line, c.line) << err.what;
        EXPECT_NE(err.what.find(c.what), std::string::npos) << err.what;
    }
}

// Runs the cutplan program in a folder of its own, so the files each test writes do not meet those
// of another.
class ImportCommand : public FolderTest {};

// The steps depend on one another. The first import writes the task and its two side files; a
// refused import must leave them as they are; an import without labels must remove the old labels
// file; a refused BPPLIB batch must write nothing at all.
TEST_F(ImportCommand, WritesTasksTheSolversReadAndNothingWhenRefused) {
    write_file("stock.csv", "length;quantity\n6000;20\n12000;\n6000;5\n");
    write_file("items.csv", "length,quantity,label\n2150,12,Door\n615,30,Sill\n");
    run_result r = run_cutplan({"import", "csv", "--stock", "stock.csv", "--items", "items.csv",
                                "--budget", "3", "--cut-loss", "2", "-o", "algoritmi/order.in"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The two 6000 rows of the stock table are summed into one length (20 + 5 = 25), with one
    // note. The empty quantity for 12000 is read as unlimited.
    EXPECT_EQ(r.err,
              "stock.csv:4: note: length 6000 repeats line 2: the quantities are added up "
              "(now 25)\n");
    // The solvers' own reader takes the task as written.
    task_file task;
    ASSERT_EQ(read_task_file("algoritmi/order.in", task).status, read_status::ok);
    EXPECT_EQ(task.seconds, 3);
    EXPECT_EQ(task.cut_loss, 2);
    EXPECT_EQ(task.stock_lines, (std::vector<task_line>{{6000, 25, 2}, {12000, -1, 3}}));
    EXPECT_EQ(task.item_lines, (std::vector<task_line>{{2150, 12, 5}, {615, 30, 6}}));
    EXPECT_EQ(read_file("algoritmi/order.labels.csv"),
              "length,quantity,label\n2150,12,Door\n615,30,Sill\n");
    // No unit options are given, so the unit side file records millimetres, step 1 and a decimal
    // point.
    EXPECT_EQ(read_file("algoritmi/order.unit.csv"),
              "unit,step,decimal_mark,lengths\nmm,1,point,decimal\n");
    const std::string before = read_file("algoritmi/order.in");

    // A refused table: one message naming file and line, status 2, the old task untouched.
    write_file("items.csv", "length,quantity\n2150,12\n615,x\n");
    r = run_cutplan({"import", "csv", "--stock", "stock.csv", "--items", "items.csv", "-o",
                     "algoritmi/order.in"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "items.csv:3: quantity \"x\" is not a whole number\n");
    EXPECT_EQ(read_file("algoritmi/order.in"), before);
    // Only the three files of the first import remain. The refused run leaves no partial or
    // temporary file beside them.
    EXPECT_EQ(files_in("algoritmi"),
              (std::vector<std::string>{"order.in", "order.labels.csv", "order.unit.csv"}));

    // Imported again without labels: the old labels no longer apply and go.
    write_file("items.csv", "2150,1\n");
    r = run_cutplan({"import", "csv", "--stock", "stock.csv", "--items", "items.csv", "-o",
                     "algoritmi/order.in"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The items now carry no label, so order.labels.csv is removed and a report cannot pair the
    // task with labels that no longer apply.
    EXPECT_EQ(files_in("algoritmi"), (std::vector<std::string>{"order.in", "order.unit.csv"}));

    // Benchmark files: one refused file stops them all before anything is written.
    write_file("u_00.txt", "1\r\n150\r\n50\t2\r\n");
    write_file("u_01.txt", "1\r\n150\r\n");
    // Every file is read before any is written. u_01.txt announces one item line and has none, so
    // the missing "work" folder is never created.
    r = run_cutplan({"import", "bpplib", "u_00.txt", "u_01.txt", "--out-dir", "work/algoritmi"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "u_01.txt:1: announces 1 item lengths, the file has 0\n");
    EXPECT_FALSE(file_exists("work"));
    write_file("u_01.txt", "1\r\n150\r\n60\t1\r\n");
    r = run_cutplan({"import", "bpplib", "u_00.txt", "u_01.txt", "--budget", "1", "--out-dir",
                     "work/algoritmi"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in("work/algoritmi"), (std::vector<std::string>{"u_00.in", "u_01.in"}));
    EXPECT_EQ(read_file("work/algoritmi/u_01.in"), "1 0 0\n150 -1\n-----\n60 1\n");
    // An input that cannot be read gives status 2, and the output named by -o is not created.
    EXPECT_EQ(run_cutplan({"import", "bpplib", "missing.txt", "-o", "x.in"}).status, 2);
    EXPECT_FALSE(file_exists("x.in"));
}

// Labels are given out piece by piece in the order of the item rows. The first 2150 cut is the
// Door, the second the Post, although both share one task line.
TEST_F(ImportCommand, ReportNamesItemsByTheirLabels) {
    write_file("stock.csv", "6000,-1\n");
    write_file("items.csv", "2150,1,Door\n615,1,Sill\n2150,1,Post\n");
    ASSERT_EQ(run_cutplan({"import", "csv", "--stock", "stock.csv", "--items", "items.csv", "-o",
                           "algoritmi/order.in"})
                  .status,
              0);
    write_file("plan.out", "##########\n6000\t2150+615+2150+\n");
    run_result r = run_cutplan({"report", "algoritmi/order.in", "plan.out", "--csv", "list.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One label per piece: the first 2150 cut is the door, the second the post.
    EXPECT_NE(r.out.find(" 2150 (Door) + 2150 (Post) + 615 (Sill)\n"), std::string::npos) << r.out;
    EXPECT_NE(read_file("list.csv").find(",2150 (Door) + 2150 (Post) + 615 (Sill),"),
              std::string::npos);
    r = run_cutplan({"report", "algoritmi/order.in", "plan.out", "--json"});
    EXPECT_NE(r.out.find("\"item_labels\": {\n    \"615\": [\n      \"Sill\"\n    ],\n    "
                         "\"2150\": [\n      \"Door\",\n      \"Post\"\n    ]"),
              std::string::npos)
        << r.out;

    // A side file that cannot be read as labels is trouble, named by its line.
    write_file("algoritmi/order.labels.csv", "length,labels\n2150,Door\nx,Sill\n");
    r = run_cutplan({"report", "algoritmi/order.in", "plan.out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "algoritmi/order.labels.csv:3: length \"x\" is not a whole number\n");
}

}  // namespace
