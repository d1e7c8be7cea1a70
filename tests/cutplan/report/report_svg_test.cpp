// The cutting diagram: well-formed XML with one bar per group and the gap to the lower bounds in
// its title for sound, tampered and odd plans; small for ten thousand pieces; a palette for few
// item lengths and a colour scale for many; and drawn by a real browser into a picture that is
// not blank.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cutplan/bound/bound.h"
#include "cutplan/report/report.h"
#include "tests/support/support.h"

namespace {

// SOURCE_DIR is a string macro pasted in front of both paths, so the tests find the example task
// and its three-run result file wherever they are run.
const std::string example_task = SOURCE_DIR "/examples/algoritmi/example.in";
const std::string example_plans = SOURCE_DIR "/tests/cutplan/data/example_three_runs.out";

// The shell's command -v answers whether the tool is on PATH; its output is discarded and only
// exit status 0 counts as found.
bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The search resumes one past each match, so overlapping matches count: "aa" in "aaa" gives 2.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The task is written to task.in in the current folder and read back; a failed read is recorded as
// a test failure, but the task is still returned so the case can go on.
task_facts facts_of(const std::string& task_text) {
    write_file("task.in", task_text);
    task_facts task;
    const read_result r = read_task_facts("task.in", -1, task);
    EXPECT_EQ(r.status, read_status::ok) << r.problem;
    return task;
}

// The last block is taken, as a report does by default; when nothing parsed, an empty plan_block
// is returned so the caller keeps running after the recorded failure.
plan_block block_of(const std::string& result_text) {
    std::vector<plan_block> blocks;
    file_error err;
    EXPECT_TRUE(parse_result_text(result_text, blocks, err)) << err.line << ": " << err.what;
    return blocks.empty() ? plan_block{} : blocks.back();
}

class ReportSvg : public FolderTest {};

TEST_F(ReportSvg, IsWellFormedWithOneBarPerGroup) {
    struct drawn {
        const char* name;
        std::string task, result;
        std::string task_path = "task.in";
        // An empty bound text is found at position 0 in any SVG, so cases that leave it empty add
        // no check.
        std::string bound = "";  // the title's line of the bound, where it matters
    };
    std::string many_lengths_task = "1 0 5\n1000 -1\n-----\n", many_lengths_plan = "##########\n";
    // Lengths 10, 16, …, 244 give 40 item lengths, each wanted twice and cut as a pair on one
    // piece of 1000.
    for (int len = 10; len < 250; len += 6) {
        many_lengths_task += std::to_string(len) + " 2\n";
        many_lengths_plan += "1000\t" + std::to_string(len) + "+" + std::to_string(len) + "+\n";
    }
    // 500 items of length 1 on a piece of 100000 are each far narrower than anything that can be
    // drawn one by one.
    std::string narrow_plan = "##########\n100000\t";
    for (int k = 0; k < 500; ++k) narrow_plan += "1+";
    narrow_plan += "\n";
    const std::string small = "1 2 10\n100 2\n150 -1\n-----\n40 3\n30 2\n26 1\n";
    const drawn cases[] = {
        {"a sound plan", small, "##########\n100\t40+30+26+\n100\t40+40+\n150\t30+\n", "task.in",
         "Lower bound: 2 pieces, 250 in stock length (relaxation solved); this plan: +1 piece, "
         "+100"},
        {"nothing cut", small, "##########\n"},
        {"pieces that are not offered, too short, negative or of length 0", small,
         "##########\n100\t40+40+40+\n-150\t30+\n0\t0+0+\n2147483647\t-2147483648+26+\n"},
        {"items too narrow to draw one by one", "1 1 10\n100000 -1\n-----\n1 500\n", narrow_plan},
        {"a colour scale for many item lengths", many_lengths_task, many_lengths_plan},
        {"markup and bytes that are not UTF-8 in the task's name", small,
         "##########\n150\t40+40+40+\n", "a<b>&\"c\xFF\x01.in"},
    };
    for (const drawn& c : cases) {
        SCOPED_TRACE(c.name);
        const task_facts task = facts_of(c.task);
        const plan_block block = block_of(c.result);
        plan_figures f = check_plan(task, block);
        // Bounds are set before drawing so the title can carry the lower bound and the plan's gap
        // to it.
        set_bounds(f, bounds_of(task, {}));
        const std::string svg = report_svg({c.task_path, "plans.out", 1, 1, 1, ""}, task, f);
        // Each group of identical pieces must be drawn as exactly one bar.
        EXPECT_EQ(occurrences(svg, "<g class=\"bar\">"), f.groups.size());
        EXPECT_NE(svg.find(">Lower bound: " + lower_bound_text(f, task) + "</text>"),
                  std::string::npos);
        EXPECT_NE(svg.find(c.bound), std::string::npos) << c.bound;
        write_file("plan.svg", svg);
        if (have("xmllint")) {
            // xmllint --noout prints nothing and exits with 0 only for well-formed XML.
            EXPECT_EQ(std::system("xmllint --noout plan.svg"), 0);
        }
    }
    // The skip comes after the loop, so the other checks of every case still run without xmllint.
    if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed; well-formedness not checked";
}

TEST_F(ReportSvg, StaysSmallForTenThousandPieces) {
    // 10,000 pieces of three kinds, in shuffled item orders: three bars.
    const task_facts task =
        facts_of("1 3 100\n12000 -1\n-----\n2150 20000\n1870 10000\n615 10000\n");
    std::string plan = "##########\n";
    for (int k = 0; k < 10000; ++k) {
        // Over k from 0 to 9999, case 0 occurs 3334 times and cases 1 and 2 occur 3333 times each.
        switch (k % 3) {
            case 0:
                plan += "12000\t2150+1870+2150+615+\n";
                break;
            case 1:
                plan += "12000\t615+2150+2150+1870+\n";
                break;
            default:
                plan += "12000\t2150+2150+2150+2150+1870+615+\n";
        }
    }
    const plan_figures f = check_plan(task, block_of(plan));
    // Cases 0 and 1 hold the same items in different orders, so they form one group of 3334 + 3333
    // = 6667 pieces; case 2 forms the second group.
    ASSERT_EQ(f.groups.size(), 2u);
    const std::string svg = report_svg({"task.in", "plans.out", 1, 1, 1, ""}, task, f);
    EXPECT_EQ(occurrences(svg, "<g class=\"bar\">"), 2u);
    // The size limit holds only if the diagram is drawn once per group, not once per piece.
    EXPECT_LT(svg.size(), 20000u);
    EXPECT_NE(svg.find(">6667 \xC3\x97</text>"), std::string::npos);  // the count beside its bar
}

TEST_F(ReportSvg, ColoursFewLengthsFromAPaletteAndManyOnAScale) {
    const task_facts few = facts_of("1 0 5\n100 -1\n-----\n50 2\n30 1\n");
    const std::string palette =
        report_svg({"t", "p", 1, 1, 1, ""}, few,
                   check_plan(few, block_of("##########\n100\t50+50+\n100\t30+\n")));
    // With two item lengths the colours come from a palette, so no gradient appears.
    EXPECT_EQ(palette.find("linearGradient"), std::string::npos);
    EXPECT_NE(palette.find(">50 \xC3\x97"
                           "2</text>"),
              std::string::npos);  // legend: length, pieces
    EXPECT_NE(palette.find(">30 \xC3\x97"
                           "1</text>"),
              std::string::npos);

    std::string task_text = "1 0 5\n1000 -1\n-----\n", plan = "##########\n";
    // Forty lengths, 1 to 40, each wanted once, push the colouring onto a scale.
    for (int len = 1; len <= 40; ++len) {
        task_text += std::to_string(len) + " 1\n";
        plan += "1000\t" + std::to_string(len) + "+\n";
    }
    const task_facts many = facts_of(task_text);
    const std::string scale =
        report_svg({"t", "p", 1, 1, 1, ""}, many, check_plan(many, block_of(plan)));
    EXPECT_NE(scale.find("<linearGradient id=\"lengths\">"), std::string::npos);
    EXPECT_NE(scale.find("40 lengths"), std::string::npos);
}

// Headless Chromium draws the diagram of the example's last run; a picture with only a few
// colours would be blank or nearly so. The sanitizer build leaves this to the normal one.
TEST_F(ReportSvg, RendersInAHeadlessBrowser) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the browser check runs in the normal build";
#endif
    std::string browser;
    // The first name found on PATH is used.
    for (const char* name : {"chromium", "chromium-browser"})
        if (browser.empty() && have(name)) browser = name;
    if (browser.empty()) GTEST_SKIP() << "Chromium is not installed";
    if (!have("identify")) GTEST_SKIP() << "ImageMagick is not installed";

    // The built program draws the diagram; the paths are wrapped in single quotes for the shell.
    const std::string report = std::string(CUTPLAN_PATH) + " report '" + example_task + "' '" +
                               example_plans + "' --svg plan.svg >/dev/null";
    ASSERT_EQ(std::system(report.c_str()), 0);
    const std::string svg = read_file("plan.svg");
    const size_t h = svg.find("height=\"");
    ASSERT_NE(h, std::string::npos);
    // atoi stops at the closing quote of the first height attribute, so height="812" gives 812.
    const int height = std::atoi(svg.c_str() + h + 8);
    ASSERT_GT(height, 100);

    // As root the browser runs only without its sandbox.
    const std::string cmd = "timeout 120 " + browser +
                            " --headless --disable-gpu --disable-background-networking "
                            "--disable-component-update --disable-sync --no-first-run "
                            "--hide-scrollbars " +
                            (geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir='" + folder +
                            "/profile' --window-size=1000," + std::to_string(height) +
                            " --screenshot='" + folder + "/plan.png' 'file://" + folder +
                            "/plan.svg' >browser.log 2>&1";
    // The window is as tall as the SVG, so the screenshot holds the whole diagram, and timeout
    // stops a browser that hangs.
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, so the exit code is read only after WIFEXITED confirms a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file("browser.log");
    ASSERT_TRUE(file_exists("plan.png")) << read_file("browser.log");

    // identify prints the number of distinct colours, then the width and the height.
    ASSERT_EQ(std::system("identify -format '%k %w %h' plan.png >colours.txt"), 0);
    int colours = 0, width = 0, png_height = 0;
    ASSERT_EQ(
        std::sscanf(read_file("colours.txt").c_str(), "%d %d %d", &colours, &width, &png_height),
        3);
    EXPECT_EQ(width, 1000);
    // The picture's height matches the window size given from the SVG's height.
    EXPECT_EQ(png_height, height);
    EXPECT_GT(colours, 50);  // a blank page has one; the diagram, with text, has hundreds
}

}  // namespace
