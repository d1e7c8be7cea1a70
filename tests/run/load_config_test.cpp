// The configuration reader: key-integer pairs over the program's built-in values, tokens that
// match no key, and the files it refuses because they cannot give a population.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "instance/instance.h"
#include "run/run.h"
#include "tests/support/support.h"

namespace {

// Mirrors the six process-wide parameters that load_config sets, so one EXPECT_EQ checks all of
// them after each read.
struct params {
    int s_pop, n_kids, n_i_3ptswaps, n_s_3ptswaps, f_ls, inf_stock_input;
};

// Field-by-field equality, which EXPECT_EQ needs in order to compare current() with the expected
// set.
bool operator==(const params& a, const params& b) {
    return a.s_pop == b.s_pop && a.n_kids == b.n_kids && a.n_i_3ptswaps == b.n_i_3ptswaps &&
           a.n_s_3ptswaps == b.n_s_3ptswaps && a.f_ls == b.f_ls &&
           a.inf_stock_input == b.inf_stock_input;
}

// Lets a failed EXPECT_EQ print each field by name instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const params& p) {
    return out << "{s_pop " << p.s_pop << ", n_kids " << p.n_kids << ", n_i_3ptswaps "
               << p.n_i_3ptswaps << ", n_s_3ptswaps " << p.n_s_3ptswaps << ", f_ls " << p.f_ls
               << ", inf_stock_input " << p.inf_stock_input << "}";
}

// ZELOR has no f_ls at all; it shows as 0 here.
#if WITH_LOCAL_SEARCH
constexpr params built_in{4, 1, 1, 1, 1, -1};
params current() {
    return {s_pop, n_kids, n_i_3ptswaps, n_s_3ptswaps, f_ls, inf_stock_input};
}
#else
// The built-in set differs between the two builds, so every expectation starts from the one
// compiled in.
constexpr params built_in{10, 1, 1, 4, 0, -1};
params current() {
    return {s_pop, n_kids, n_i_3ptswaps, n_s_3ptswaps, 0, inf_stock_input};
}
#endif

// The folder string is joined to al_name with no separator added, and the cases write and remove
// this exact path.
std::string config_path() {
    return std::string(algoritmi_folder) + al_name + ".conf";
}

class LoadConfig : public FolderTest {};

// Each case starts from cleared state and a fresh file, then checks the status and that only the
// case's own change lands on the built-in values.
TEST_F(LoadConfig, AppliesKnownKeysOverTheBuiltInValues) {
    struct config_case {
        const char* name;
        std::optional<std::string> content;  // none: no configuration file
        // A plain function pointer; the captureless lambdas in the table convert to it.
        void (*change)(params&);
        read_status status;
    };
    const config_case cases[] = {
        {"missing file", std::nullopt, [](params&) {}, read_status::cannot_open},
        {"empty file", "", [](params&) {}, read_status::ok},
        {"white space only", " \n\t\n", [](params&) {}, read_status::ok},
        {"one key", "n_kids 3\n", [](params& p) { p.n_kids = 3; }, read_status::ok},
        {"repeated key, the last wins", "s_pop 20\ns_pop 30\n", [](params& p) { p.s_pop = 30; },
         read_status::ok},
        {"case, colon, prefix and suffix match no key",
         "S_POP 20\ns_pop: 21\nxs_pop 22\nn_kids3 5\nn_kid 6\n", [](params&) {}, read_status::ok},
        {"pairs share and span lines", "s_pop 7 n_kids\n\n2\nn_i_3ptswaps 3 n_s_3ptswaps 5",
         [](params& p) {
             // Values are read as whitespace-separated tokens, so a key and its value may sit on
             // different lines and several pairs may share one.
             p.s_pop = 7;
             p.n_kids = 2;
             p.n_i_3ptswaps = 3;
             p.n_s_3ptswaps = 5;
         },
         read_status::ok},
        {"stray words and unknown pairs", "note s_pop 12\ncolour 5 n_kids 2\ntrailing",
         [](params& p) {
             // A token matching no key is passed over by itself: "colour" and then "5" are
             // dropped. A trailing word is no error because no key waits for a value.
             p.s_pop = 12;
             p.n_kids = 2;
         },
         read_status::ok},
        {"signed values", "n_i_3ptswaps +2 n_s_3ptswaps -1\n",
         [](params& p) {
             // A leading plus sign is accepted, and n_s_3ptswaps takes a negative value without
             // complaint.
             p.n_i_3ptswaps = 2;
             p.n_s_3ptswaps = -1;
         },
         read_status::ok},
        {"children -1 leaves parents only", "n_kids -1\n", [](params& p) { p.n_kids = -1; },
         read_status::ok},
        {"unlimited-supply marker", "inf_stock_input 0\n", [](params& p) { p.inf_stock_input = 0; },
         read_status::ok},
        {"over-long token starting with a key",
         "inf_stock_input" + std::string(10000, 'x') + " 7\ns_pop 9\n",
         [](params& p) { p.s_pop = 9; }, read_status::ok},
        {"largest population", "s_pop 2147483647 n_kids 0\n",
         [](params& p) {
             // The cases fit a population of s_pop × (1 + n_kids) held to 32 bits: 2147483647 × 1
             // is exactly the largest int and passes, while 1073741824 × 2 below is one past it.
             p.s_pop = 2147483647;
             p.n_kids = 0;
         },
         read_status::ok},
#if WITH_LOCAL_SEARCH
        {"local-search period", "f_ls 3\n", [](params& p) { p.f_ls = 3; }, read_status::ok},
        {"local search never", "f_ls 0\n", [](params& p) { p.f_ls = 0; }, read_status::ok},
#else
        {"f_ls is no key", "f_ls 3\n", [](params&) {}, read_status::ok},
        {"f_ls before a word is a stray word", "f_ls x s_pop 6\n", [](params& p) { p.s_pop = 6; },
         read_status::ok},
#endif
    };
    for (const config_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before every case so values from the previous one do not carry over into
        // current().
        reset_state();
        // Removed so the missing-file case finds no file at all.
        std::filesystem::remove(config_path());
        if (c.content) write_file(config_path(), *c.content);

        const read_result r = load_config();
        EXPECT_EQ(r.status, c.status) << r.problem;
        params expected = built_in;
        c.change(expected);
        EXPECT_EQ(current(), expected);
    }
}

// Every content here must be refused as malformed, with the problem text naming the offending key.
TEST_F(LoadConfig, RefusesWhatCannotGiveAPopulation) {
    struct refused_case {
        const char* name;
        const char* content;
        const char* key;  // the key the problem must name
    };
    // A known key followed by a non-integer or by the end of the file is refused, even when a
    // valid pair follows. This differs from an unknown word, which is simply skipped. In the last
    // case the built-in n_kids 1 enters: 1118926551 × 2 = 2237853102 passes 2147483647.
    const refused_case cases[] = {
        {"key then a word", "s_pop ten\n", "s_pop"},
        {"key then a word before a pair", "n_kids many s_pop 4\n", "n_kids"},
        {"key then the end of the file", "s_pop 5\nn_s_3ptswaps\n", "n_s_3ptswaps"},
        {"marker then the end of the file", "inf_stock_input", "inf_stock_input"},
        {"no parent", "s_pop 0\n", "s_pop"},
        {"negative parents", "s_pop -3\n", "s_pop"},
        {"negative population", "n_kids -2\n", "n_kids"},
        {"population beyond 32 bits", "s_pop 100000 n_kids 100000\n", "n_kids"},
        {"population one past 32 bits", "s_pop 1073741824 n_kids 1\n", "n_kids"},
        {"parents alone past 32 bits, the built-in n_kids named", "s_pop 1118926551\n",
         "s_pop 1118926551 and n_kids 1 make"},
#if WITH_LOCAL_SEARCH
        {"period then a word", "f_ls often\n", "f_ls"},
#endif
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        write_file(config_path(), c.content);
        const read_result r = load_config();
        EXPECT_EQ(r.status, read_status::malformed);
        // Only a substring is required, so the wording around the key may change freely.
        EXPECT_NE(r.problem.find(c.key), std::string::npos) << r.problem;
    }
}

// Another program's file read for its marker alone: the process-wide parameters stay as they are.
TEST_F(LoadConfig, ReadsAnyFileWithoutTouchingTheParameters) {
    write_file("other.conf", "s_pop 7 f_ls 3 inf_stock_input 0\n");
    config_values v;
    ASSERT_EQ(read_config_file("other.conf", v).status, read_status::ok);
    EXPECT_EQ(v.s_pop, 7);
    EXPECT_EQ(v.inf_stock_input, 0);
    // read_config_file fills only v; comparing the globals with built_in shows they were left
    // untouched.
    EXPECT_EQ(current(), built_in);
    EXPECT_EQ(read_config_file("absent.conf", v).status, read_status::cannot_open);
}

}  // namespace
