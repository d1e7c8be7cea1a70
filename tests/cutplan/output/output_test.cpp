// The shared writers: whole files under a temporary name, CSV quoting, SVG escaping.
#include "cutplan/output/output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace {

// The file count at the end of the next test assumes this fixture starts each test in a folder
// holding no other files.
class Output : public FolderTest {};

TEST_F(Output, WritesWholeFilesOrNothing) {
    std::string reason;
    ASSERT_TRUE(write_file_atomically("plan.csv", "a,b\n", reason)) << reason;
    EXPECT_EQ(read_file("plan.csv"), "a,b\n");
    // A write into a folder that does not exist must fail and leave a reason.
    EXPECT_FALSE(write_file_atomically("no-such-folder/plan.csv", "x", reason));
    EXPECT_FALSE(reason.empty());
    // Nothing but the finished file is left behind.
    int files = 0;
    // Only regular files are counted, so after one good write and one failed write, exactly one
    // file means no temporary file was left behind.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(Csv, QuotesFieldsThatNeedIt) {
    // Fields holding a comma, a quote or a semicolon are quoted, with inner quotes doubled; the
    // empty last field stays bare and the row ends in a newline.
    EXPECT_EQ(csv_row({"2150", "bar, long", "say \"hi\"", "a;b", ""}),
              "2150,\"bar, long\",\"say \"\"hi\"\"\",\"a;b\",\n");
}

TEST(Svg, EscapesTextAndReplacesBytesThatAreNotUtf8) {
    // Markup characters become entities, a valid two-byte sequence passes unchanged, and each
    // invalid byte becomes its own replacement character.
    EXPECT_EQ(svg_writer::escape("a<b & \"c\" \xC3\xA9 \xFF\x01"),
              "a&lt;b &amp; &quot;c&quot; \xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(svg_writer::num(12.5), "12.5");
    // A tiny negative value rounds to 0 with no minus sign.
    EXPECT_EQ(svg_writer::num(-0.001), "0");
    EXPECT_EQ(svg_writer::num(3.0), "3");
}

}  // namespace
