// Runs the built program (PROGRAM_NAME: ZELOR, ZELORuzLS or ZELORlp) in a fresh working folder:
// the messages of every refused run, the result blocks it appends, the stock-ran-out notice, and
// plans checked against the template that the same readers build from the same files. The cases
// of the search (PROGRAM_SEARCHES) and of ZELORlp's planning stand apart.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "instance/instance.h"
#include "run/run.h"
#include "tests/support/support.h"
#if PROGRAM_SEARCHES
#include "evolution/evolution.h"
#include "solution/solution.h"
#else
#include "planning/planning.h"
#endif

namespace {

struct run_output {
    int status = -1;  // as filled in by waitpid
    std::string out;
    std::string err;
};

std::string read_all(FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

// Runs the program of this test binary with the given arguments in the current folder; with a
// file-size limit (bytes, as ulimit -f sets it) when one is given.
run_output run_program(std::vector<std::string> args, long long file_size_limit = -1) {
    run_output r;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (!out || !err) {
        ADD_FAILURE() << "no temporary file for the program's output";
        return r;
    }
    std::vector<char*> argv{const_cast<char*>(PROGRAM_PATH)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{static_cast<rlim_t>(file_size_limit),
                           static_cast<rlim_t>(file_size_limit)};
        if (file_size_limit >= 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        execv(PROGRAM_PATH, argv.data());
        _exit(127);
    }
    if (pid < 0 || waitpid(pid, &r.status, 0) != pid)
        ADD_FAILURE() << "could not run " << PROGRAM_PATH;
    r.out = read_all(out);
    r.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// Every path ends with status 0 and leaves standard output empty.
void expect_quiet_exit(const run_output& r) {
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "wait status " << r.status;
    EXPECT_EQ(r.out, "");
}

// One message: a single line of text framed by newlines, ending in "Exiting ...".
void expect_one_exit_message(const std::string& err) {
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err.front(), '\n') << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    const std::string tail = "Exiting ...\n";
    EXPECT_TRUE(err.size() >= tail.size() &&
                err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
        << err;
}

std::string ran_out_message(int unplaced, int items, const std::string& task) {
    return "\n" + std::to_string(unplaced) + " of the " + std::to_string(items) +
           " item pieces of " + task + " could not be cut: the stock ran out.\n";
}

// A file shipped with the sources, e.g. "examples/algoritmi/example.in": its path and its text.
std::string source_path(const std::string& relative) {
    const std::filesystem::path root(SOURCE_DIR);
    return (root / relative).string();
}
std::string source_file(const std::string& relative) {
    return read_file(source_path(relative));
}

// One used piece of a written plan.
struct cut {
    int stock;
    std::vector<int> items;
};

// Reads a result block: the marker line, then "stock<TAB>item+item+...+" per used piece.
std::vector<cut> parse_block(const std::string& block) {
    std::vector<cut> plan;
    std::istringstream lines(block);
    std::string line;
    if (!std::getline(lines, line) || line != "##########") {
        ADD_FAILURE() << "no marker line in: " << block;
        return plan;
    }
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.back() != '+') {
            ADD_FAILURE() << "not a piece line: " << line;
            continue;
        }
        cut c{std::stoi(line.substr(0, tab)), {}};
        std::istringstream items(line.substr(tab + 1));
        std::string item;
        while (std::getline(items, item, '+')) c.items.push_back(std::stoi(item));
        plan.push_back(c);
    }
    EXPECT_EQ(block.back(), '\n');
    return plan;
}

bool sub_multiset(std::vector<int> part, std::vector<int> whole) {
    std::sort(part.begin(), part.end());
    std::sort(whole.begin(), whole.end());
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

class Program : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        write_config("");  // the program's built-in parameters
    }

    static std::string task_path(const std::string& task) { return "algoritmi/" + task + ".in"; }
    static std::string config_path() { return std::string("algoritmi/") + PROGRAM_NAME ".conf"; }
    static std::string result_of(const std::string& task) {
        return std::string("rjesenja/") + PROGRAM_NAME "_" + task + ".out";
    }
    static void write_task(const std::string& task, const std::string& text) {
        write_file(task_path(task), text);
    }
    static void write_config(const std::string& text) { write_file(config_path(), text); }
    static bool no_result_written() {
        return !std::filesystem::exists("rjesenja") || std::filesystem::is_empty("rjesenja");
    }

    // The template the program builds from the same files, read here by the same pure readers
    // with the built-in values of the core the test links.
    void load_template(const std::string& task) {
        config_values v = current_config();
        ASSERT_EQ(read_config_file(config_path(), v).status, read_status::ok);
        task_file file;
        ASSERT_EQ(read_task_file(task_path(task), file).status, read_status::ok);
        ASSERT_EQ(expand_task(file, v.inf_stock_input, 2LL * INT_MAX, tmpl).status,
                  read_status::ok);
        tmpl_cut_loss = file.cut_loss;
    }

    // Checks a written plan against the loaded template: every piece holds what it is written
    // with, the pieces come from the template's stock and the items from its items (all of them
    // when complete). Returns the number of item pieces placed.
    int expect_valid_plan(const std::vector<cut>& plan, bool complete) const {
        std::vector<int> stock, items;
        for (const cut& c : plan) {
            EXPECT_FALSE(c.items.empty());
            long long used = -tmpl_cut_loss;
            for (int x : c.items) used += x + tmpl_cut_loss;
            EXPECT_LE(used, c.stock);
            stock.push_back(c.stock);
            items.insert(items.end(), c.items.begin(), c.items.end());
        }
        EXPECT_TRUE(sub_multiset(stock, tmpl.stock))
            << "a written piece is not in the template's stock";
        EXPECT_TRUE(sub_multiset(items, tmpl.items))
            << "a written item is not in the template's items";
        if (complete) {
            EXPECT_EQ(items.size(), tmpl.items.size());
        }
        return static_cast<int>(items.size());
    }

    expanded_task tmpl;     // the template of the last load_template
    int tmpl_cut_loss = 0;  // its task's cut loss
};

// Three 30s fit on a piece of 100 with a cut loss of 2 (94), four do not: every order gives this.
const char* const cut_loss_task = "0 2 0\n100 -1\n-----\n30 5\n";
const char* const cut_loss_block = "##########\n100\t30+30+30+\n100\t30+30+\n";

TEST_F(Program, RefusesAnyArgumentCountButOne) {
    write_task("a", cut_loss_task);
    struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {{"no argument", {}}, {"two arguments", {"a", "a"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run_program(c.args);
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, "\nInvalid arguments, expected only the output file name. Exiting ...\n");
        EXPECT_TRUE(no_result_written());
    }
}

TEST_F(Program, ReportsTheFirstMissingFileTaskBeforeConfiguration) {
    const std::string task_missing = "\nCould not open algoritmi/t.in. Exiting ...\n";
    const std::string config_missing =
        std::string("\nCould not open algoritmi/") + PROGRAM_NAME ".conf. Exiting ...\n";
    struct {
        const char* name;
        bool task, config;
        std::string err;
    } cases[] = {
        {"both missing", false, false, task_missing},
        {"task missing", false, true, task_missing},
        {"configuration missing", true, false, config_missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(task_path("t"));
        std::filesystem::remove(config_path());
        if (c.task) write_task("t", cut_loss_task);
        if (c.config) write_config("");
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(no_result_written());
    }
}

TEST_F(Program, ReportsAResultThatCannotBeWritten) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    write_task("t", cut_loss_task);
    const std::string message =
        std::string("\nCould not write result to rjesenja/") + PROGRAM_NAME "_t.out. Exiting ...\n";
    struct {
        const char* name;
        void (*prepare)(const std::string& result);
    } cases[] = {
        {"no result folder", [](const std::string&) { std::filesystem::remove_all("rjesenja"); }},
        {"result file on a full device",
         [](const std::string& result) { std::filesystem::create_symlink("/dev/full", result); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("rjesenja");
        std::filesystem::create_directory("rjesenja");
        c.prepare(result_of("t"));
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, message);
        EXPECT_FALSE(std::filesystem::is_regular_file(result_of("t")));
    }
}

// A write that stops part way, as on a full disk (here a file-size limit, with SIGXFSZ at its
// default), leaves the result file as it was: the block goes out whole or not at all, and the
// next run appends behind the earlier blocks.
TEST_F(Program, AWriteThatFailsPartWayLeavesTheResultFileAsItWas) {
    write_task("t", cut_loss_task);
    const std::string earlier = std::string(cut_loss_block) + cut_loss_block + cut_loss_block;
    const std::string message =
        std::string("\nCould not write result to rjesenja/") + PROGRAM_NAME "_t.out. Exiting ...\n";
    // The limit applies to the file of the message too, which is shorter than the earlier blocks.
    ASSERT_LT(message.size(), earlier.size());
    struct {
        const char* name;
        long long room;  // bytes the limit leaves behind what the file held
    } cases[] = {
        {"no room at all", 0},
        {"room within the marker line", 4},
        {"room within a piece line", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(result_of("t"), earlier);
        const run_output r = run_program({"t"}, static_cast<long long>(earlier.size()) + c.room);
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(read_file(result_of("t")), earlier);
    }
    expect_quiet_exit(run_program({"t"}));
    EXPECT_EQ(read_file(result_of("t")), earlier + cut_loss_block);
}

TEST_F(Program, RefusesAMalformedConfigurationNamingTheKey) {
    write_task("t", cut_loss_task);
    struct {
        const char* name;
        const char* config;
        const char* key;
    } cases[] = {
        {"key followed by a word", "n_kids 1\ns_pop ten\n", "s_pop"},
        {"no parent", "s_pop 0\n", "s_pop"},
        {"key at the end of the file", "s_pop 3 n_kids", "n_kids"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_config(c.config);
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        expect_one_exit_message(r.err);
        EXPECT_NE(r.err.find(config_path()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
        EXPECT_TRUE(no_result_written());
    }
}

TEST_F(Program, RefusesAMalformedTaskNamingTheLine) {
    struct {
        const char* name;
        const char* task;
        const char* line;
    } cases[] = {
        {"text in an item line", "0 0 0\n100 -1\n-----\n50 two\n", "line 4"},
        {"text in a later item line", "0 0 0\n100 -1\n-----\n50 2\nabc 3\n", "line 5"},
        {"text in a stock line", "0 0 0\n100 x\n-----\n50 2\n", "line 2"},
        {"negative item count", "0 0 0\n100 -1\n-----\n50 -2\n", "line 4"},
        // A header of two numbers is the header line's fault, whatever follows it.
        {"header of two numbers before the separator", "0 0\n-----\n50 2\n", "line 1"},
        {"header of two numbers before a stock line", "0 0\n100 -1\n-----\n50 2\n", "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_task("t", c.task);
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        expect_one_exit_message(r.err);
        EXPECT_NE(r.err.find(std::string("algoritmi/t.in, ") + c.line + ":"), std::string::npos)
            << r.err;
        EXPECT_TRUE(no_result_written());
    }
}

TEST_F(Program, UsesAnyTaskNameVerbatim) {
    struct {
        const char* name;
        std::string task;
    } cases[] = {
        {"odd characters", "odd name %s%n 'q\"\t\xc5\xbe *?"},
        {"150 characters", "long-" + std::string(145, 'n')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_task(c.task, cut_loss_task);
        const run_output r = run_program({c.task});
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(result_of(c.task)), cut_loss_block);
    }
}

TEST_F(Program, ReportsANameTheSystemRefusesAsAFileThatCannotBeOpened) {
    const std::string task(300, 'x');
    const run_output r = run_program({task});
    expect_quiet_exit(r);
    EXPECT_EQ(r.err, "\nCould not open algoritmi/" + task + ".in. Exiting ...\n");
    EXPECT_TRUE(no_result_written());
}

// The shipped example with its shipped configuration, with a budget of one second.
TEST_F(Program, WritesAValidPlanForTheExampleTask) {
    std::string task = source_file("examples/algoritmi/example.in");
    const std::string shipped = std::string("examples/algoritmi/") + PROGRAM_NAME ".conf";
    ASSERT_NE(task, "");
    ASSERT_TRUE(std::filesystem::is_regular_file(source_path(shipped)));  // ZELORlp's is empty
    const std::string config = source_file(shipped);
    task.replace(0, task.find(' '), "1");
    write_task("example", task);
    write_config(config);

    const run_output r = run_program({"example"});
    expect_quiet_exit(r);
    EXPECT_EQ(r.err, "");
    const std::string block = read_file(result_of("example"));
    ASSERT_NO_FATAL_FAILURE(load_template("example"));
    expect_valid_plan(parse_block(block), true);
}

#if PROGRAM_SEARCHES
// With no budget no generation runs: the plan is that of the first parent as built, which the
// same set-up reproduces here from the calendar second the program seeded its stream with.
TEST_F(Program, WithNoBudgetWritesTheFirstParentAsBuilt) {
    std::string task = source_file("examples/algoritmi/example.in");
    ASSERT_NE(task, "");
    task.replace(0, task.find(' '), "0");
    write_task("example", task);

    const std::time_t before = std::time(nullptr);
    const run_output r = run_program({"example"});
    const std::time_t after = std::time(nullptr);
    expect_quiet_exit(r);
    EXPECT_EQ(r.err, "");
    const std::string block = read_file(result_of("example"));

    task_name = "example";
    ASSERT_EQ(load_config().status, read_status::ok);
    ASSERT_EQ(load_input().status, read_status::ok);
    bool found = false;
    for (std::time_t seed = before; seed <= after && !found; ++seed) {
        pop.clear();
        std::srand(static_cast<unsigned>(seed));
        init_pop_1();
        found = format_plan(*pop.front()) == block;
    }
    EXPECT_TRUE(found) << block;
}
#endif

TEST_F(Program, AppendsOneBlockPerRun) {
    write_task("t", "0 0 0\n100 10\n-----\n50 4\n");
    expect_quiet_exit(run_program({"t"}));
    write_task("t", "0 0 0\n100 10\n-----\n25 8\n");
    expect_quiet_exit(run_program({"t"}));
    EXPECT_EQ(read_file(result_of("t")),
              "##########\n100\t50+50+\n100\t50+50+\n"
              "##########\n100\t25+25+25+25+\n100\t25+25+25+25+\n");
}

TEST_F(Program, WritesTheUsedPiecesAndCountsWhatTheStockCouldNotTake) {
    struct {
        const char* name;
        const char* task;
        const char* block;  // nullptr where the plan depends on the random stream
    } cases[] = {
        {"finite supply too small", "0 0 0\n200 1\n-----\n150 2\n", "##########\n200\t150+\n"},
        {"an item longer than every piece", "0 0 0\n100 -1\n-----\n50 3\n150 1\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_task("t", c.task);
        std::filesystem::remove(result_of("t"));
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        const std::string block = read_file(result_of("t"));
        if (c.block) {
            EXPECT_EQ(block, c.block);
        }
        ASSERT_NO_FATAL_FAILURE(load_template("t"));
        const int placed = expect_valid_plan(parse_block(block), false);
        EXPECT_LT(placed, tmpl.n_item);
        EXPECT_EQ(r.err, ran_out_message(tmpl.n_item - placed, tmpl.n_item, "t"));
    }
}

// Four of the six item orders cut both pieces without waste, so the search meets a perfect plan
// long before its hundred seconds (ZELORlp's first plan is one); a run that missed it would not
// end in time.
TEST_F(Program, StopsOnAPlanWithoutWaste) {
    write_task("t", "100 0 0\n100 10\n-----\n60 2\n40 2\n");
    const run_output r = run_program({"t"});
    expect_quiet_exit(r);
    EXPECT_EQ(r.err, "");
    ASSERT_NO_FATAL_FAILURE(load_template("t"));
    const std::vector<cut> plan = parse_block(read_file(result_of("t")));
    expect_valid_plan(plan, true);
    for (const cut& c : plan) {
        int used = 0;
        for (int x : c.items) used += x;
        EXPECT_EQ(used, c.stock);
    }
}

TEST_F(Program, ConfiguredMarkerMakesAZeroCountUnlimited) {
    write_task("t", "0 0 0\n100 0\n-----\n50 6\n");
    struct {
        const char* name;
        const char* config;
        const char* block;
        std::string err;
    } cases[] = {
        {"zero count unlimited", "inf_stock_input 0\n",
         "##########\n100\t50+50+\n100\t50+50+\n100\t50+50+\n", ""},
        {"zero count finite", "", "##########\n", ran_out_message(6, 6, "t")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_config(c.config);
        std::filesystem::remove(result_of("t"));
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(result_of("t")), c.block);
    }
}

#if !PROGRAM_SEARCHES
// At budget 0 ZELORlp writes the simple rule's plan, decided before any relaxation.
TEST_F(Program, WithNoBudgetWritesTheSimpleRulesPlan) {
    std::string task = source_file("examples/algoritmi/example.in");
    ASSERT_NE(task, "");
    task.replace(0, task.find(' '), "0");
    write_task("example", task);
    const run_output r = run_program({"example"});
    expect_quiet_exit(r);
    EXPECT_EQ(r.err, "");
    lp_task t;
    ASSERT_EQ(read_lp_task(task_path("example"), -1, 1000000, t).status, read_status::ok);
    EXPECT_EQ(read_file(result_of("example")), format_lp_plan(simple_rule(t)));
}

// Both tasks are planned from the relaxation, not by the simple rule: the example with its budget
// of two seconds, and a task whose finite pieces the least plan takes.
TEST_F(Program, TwoRunsOfATaskWriteTheSameBlock) {
    const struct {
        const char* name;
        std::string task;
    } cases[] = {
        {"example", source_file("examples/algoritmi/example.in")},
        {"finite", "1 0 0\n78 2\n113 1\n200 -1\n-----\n30 2\n35 1\n55 2\n70 1\n75 1\n80 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_task(c.name, c.task);
        expect_quiet_exit(run_program({c.name}));
        expect_quiet_exit(run_program({c.name}));
        const std::string both = read_file(result_of(c.name));
        ASSERT_EQ(both.size() % 2, 0u);
        EXPECT_EQ(both.substr(0, both.size() / 2), both.substr(both.size() / 2));
    }
}

// The cost file beside the task: a length that costs less than a shorter one is cut instead, a
// cost file that names every length at its own length changes nothing, and a file refused names
// its line and writes no plan.
TEST_F(Program, PlansAtTheCostsOfTheCostFile) {
    const char* const task = "1 0 0\n100 -1\n150 -1\n-----\n90 2\n";
    const struct {
        const char* name;
        const char* costs;  // nullptr: no cost file
        const char* block;
    } cases[] = {
        {"no cost file: the shorter length", nullptr, "##########\n100\t90+\n100\t90+\n"},
        {"every length at its own length", "length,cost\n100,100\n150,150\n",
         "##########\n100\t90+\n100\t90+\n"},
        {"the longer length cheaper", "length,cost\n150,60\n",
         "##########\n150\t90+\n150\t90+\n"},
        {"the longer length free", "length,cost\n100,5\n150,0\n",
         "##########\n150\t90+\n150\t90+\n"},
    };
    write_task("t", task);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("algoritmi/t.costs.csv");
        if (c.costs) write_file("algoritmi/t.costs.csv", c.costs);
        std::filesystem::remove(result_of("t"));
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(result_of("t")), c.block);
    }

    std::filesystem::remove(result_of("t"));
    write_file("algoritmi/t.costs.csv", "length,cost\n100,1\n120,1\n");
    run_output r = run_program({"t"});
    expect_quiet_exit(r);
    EXPECT_EQ(r.err,
              "\nalgoritmi/t.costs.csv:3: the length 120 is not a stock length of the task. "
              "Exiting ...\n");
    EXPECT_TRUE(no_result_written());

    std::filesystem::remove("algoritmi/t.costs.csv");
    std::filesystem::create_directory("algoritmi/t.costs.csv");
    r = run_program({"t"});
    expect_quiet_exit(r);
    EXPECT_EQ(r.err, "\nCould not open algoritmi/t.costs.csv. Exiting ...\n");
    EXPECT_TRUE(no_result_written());
}

// cutplan report's verdict on the last block of t's result, without the relaxation's bound.
struct report_verdict {
    int status = -1;     // 0 valid and complete, 1 not
    bool valid = false;  // the report's "Valid:" line says yes
    std::string text;
};
report_verdict report_last_block() {
    const std::string command = std::string(CUTPLAN_PATH) +
                                " report --no-bound algoritmi/t.in rjesenja/" PROGRAM_NAME
                                "_t.out >report.txt 2>&1";
    const int raw = std::system(command.c_str());
    report_verdict v;
    v.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    v.text = read_file("report.txt");
    const size_t at = v.text.find("\nValid:");
    const size_t word = at == std::string::npos ? at : v.text.find_first_not_of(' ', at + 7);
    v.valid = word != std::string::npos && v.text.compare(word, 4, "yes\n") == 0;
    return v;
}

// Each task planned with a budget of a second (the last at budget 0): the block where only
// one plan is right, the least stock length where several are, and cutplan report's verdict.
TEST_F(Program, PlansTheCasesOfTheTable) {
    const struct {
        const char* name;
        const char* task;
        const char* block;  // nullptr: any block of the stock length below
        long long stock_length;
        std::string err;
        int report;  // cutplan report's exit status
    } cases[] = {
        {"three items, any two share a piece: the relaxation wants half a piece of three patterns",
         "1 0 0\n100 2\n60 -1\n-----\n50 1\n49 1\n48 1\n", nullptr, 160, "", 0},
        {"one finite piece that the relaxation may share out among three patterns: rounding one "
         "up must not take a second",
         "1 0 0\n100 1\n60 -1\n-----\n50 1\n49 1\n48 1\n", nullptr, 160, "", 0},
        {"one finite piece of the shorter length, the longer unlimited",
         "1 0 0\n100 1\n150 -1\n-----\n90 2\n", "##########\n100\t90+\n150\t90+\n", 250, "", 0},
        {"a length both finite and unlimited is unlimited", "1 0 0\n100 2\n100 -1\n-----\n50 6\n",
         "##########\n100\t50+50+\n100\t50+50+\n100\t50+50+\n", 300, "", 0},
        {"an item longer than every piece", "1 0 0\n100 -1\n-----\n50 3\n150 1\n",
         "##########\n100\t50+50+\n100\t50+\n", 200, ran_out_message(1, 4, "t"), 1},
        {"no items: the marker line only", "1 0 0\n100 -1\n-----\n", "##########\n", 0, "", 0},
        {"a negative cut loss", "1 -5 0\n100 -1\n-----\n52 2\n", "##########\n100\t52+52+\n", 100,
         "", 0},
        {"a folded size of 0 or less: the simple rule alone", "1 -5 0\n10 -1\n-----\n5 3\n",
         "##########\n10\t5+5+5+\n", 10, "", 0},
        {"items and stock of length 0", "1 0 0\n0 -1\n-----\n0 3\n", "##########\n0\t0+0+0+\n", 0,
         "", 0},
        {"budget 1: the least plan of two finite lengths beside an unlimited one",
         "1 0 0\n78 2\n113 1\n200 -1\n-----\n30 2\n35 1\n55 2\n70 1\n75 1\n80 1\n", nullptr, 469,
         "", 0},
        {"budget 0: the simple rule's plan of the same task",
         "0 0 0\n78 2\n113 1\n200 -1\n-----\n30 2\n35 1\n55 2\n70 1\n75 1\n80 1\n", nullptr, 478,
         "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_task("t", c.task);
        std::filesystem::remove(result_of("t"));
        const run_output r = run_program({"t"});
        expect_quiet_exit(r);
        EXPECT_EQ(r.err, c.err);
        const std::string block = read_file(result_of("t"));
        if (c.block) {
            EXPECT_EQ(block, c.block);
        }
        long long stock_length = 0;
        for (const cut& piece : parse_block(block)) stock_length += piece.stock;
        EXPECT_EQ(stock_length, c.stock_length) << block;
        const report_verdict v = report_last_block();
        EXPECT_EQ(v.status, c.report) << v.text;
        EXPECT_TRUE(v.valid) << v.text;
    }
}
#endif

}  // namespace
