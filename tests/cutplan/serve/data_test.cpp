// The page's data folder: made private, refused when others can read it or another server holds
// it; state files read back as far as they can be trusted; runs that were going when
// the last server ended listed as interrupted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cutplan/serve/serve.h"
#include "tests/support/support.h"

namespace {

using DataFolder = FolderTest;

// Only the permission bits are kept, because the mask 07777 drops the file-type bits, so the
// result compares straight against 0700. A failed stat is reported as a test failure and leaves
// the zeroed struct, so it returns 0.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// One folder is opened under umask 0 and checked for mode 0700. It is then checked to be held
// while its descriptor stays open and freed once closed. A folder others can read and a plain file
// are each refused with an exact message.
TEST_F(DataFolder, MadePrivateAndHeldByOneServer) {
    // The umask is cleared before the open and restored at once after it. With umask 0, a 0700
    // result can only come from the mode open_data_folder sets itself.
    const mode_t mask = umask(0);  // even so, the folder is the user's alone
    int fd = -1, other = -1;
    std::string problem;
    ASSERT_TRUE(open_data_folder("nested/data", fd, problem)) << problem;
    umask(mask);
    EXPECT_EQ(mode_of("nested/data"), 0700u);
    // The hold is tied to the open descriptor. A second open of the same folder from this same
    // process is refused, and its message names the other server.
    EXPECT_FALSE(open_data_folder("nested/data", other, problem));
    EXPECT_NE(problem.find("another cutplan serve"), std::string::npos) << problem;
    close(fd);
    // Closing the first descriptor frees the hold, so the same folder opens again.
    EXPECT_TRUE(open_data_folder("nested/data", other, problem)) << problem;
    close(other);

    std::filesystem::create_directory("shared");
    // The mode is set with chmod because the mode create_directory gives follows the restored
    // umask. 0755 lets group and others read, and the message quotes it in octal together with the
    // command that fixes it.
    chmod("shared", 0755);
    EXPECT_FALSE(open_data_folder("shared", fd, problem));
    EXPECT_EQ(problem,
              "shared: other users can read it (mode 0755); make it private with: "
              "chmod 700 shared");
    // A regular file at the path is refused as not a folder, not for its mode.
    write_file("plain", "");
    EXPECT_FALSE(open_data_folder("plain", fd, problem));
    EXPECT_EQ(problem, "plain: is not a folder");
}

// First comes a round trip: the text of a full run, parsed and written again, gives the same text.
// Then each damaged text must fail with its phrase, and fields of the wrong type must be ignored
// rather than fail the parse.
TEST_F(DataFolder, StateFilesReadBackAsFarAsTrusted) {
    run_state r;
    r.title = "Order 17 \xE2\x80\x94 hall";
    r.created = 1700000000.5;
    r.task = "order";
    r.budget = 10;
    r.cut_loss = 3;
    r.threshold = 100;
    r.stops = 1;
    r.programs = {
        {"ZELORuzLS", program_status::stopped, "stopped", true, 4.5, 1700000001, 1700000006},
        {"ZELORlp", program_status::failed, "Could not write", false, 0.1, 1700000001, 1700000001}};
    run_state back;
    std::string problem;
    ASSERT_TRUE(parse_state(state_text(r), back, problem)) << problem;
    // The check compares written texts, not structs, so it covers every field state_text writes,
    // including the failed program's message.
    EXPECT_EQ(state_text(back), state_text(r));

    // This is one valid program entry, reused so that each damaged case breaks only the field it
    // names.
    const std::string zelor = "{\"program\": \"ZELOR\", \"status\": \"done\"}";
    const struct {
        const char* name;
        std::string text;
        const char* problem;
    } damaged[] = {
        {"cut short", "{\"title\": \"a\", \"programs\": [{\"program\"", "not a JSON object"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"no program", "{\"task\": \"order\", \"programs\": []}", "names no program"},
        {"an unknown status",
         "{\"task\": \"order\", \"programs\": [{\"program\": \"ZELOR\", \"status\": \"odd\"}]}",
         "known status"},
        {"a program that is a number", "{\"task\": \"order\", \"programs\": [7]}", "not an object"},
        {"a task with a path", "{\"task\": \"../../secret\", \"programs\": [" + zelor + "]}",
         "not a plain task name"},
        {"an absolute task", "{\"task\": \"/etc/passwd\", \"programs\": [" + zelor + "]}",
         "not a plain task name"},
        {"no task", "{\"programs\": [" + zelor + "]}", "not a plain task name"},
        {"an unknown program",
         "{\"task\": \"order\", \"programs\": [{\"program\": \"../../bin/sh\", \"status\": "
         "\"done\"}]}",
         "none of ZELOR, ZELORuzLS or ZELORlp"},
        {"a program twice", "{\"task\": \"order\", \"programs\": [" + zelor + ", " + zelor + "]}",
         "ZELOR twice"},
    };
    // Each damaged text must fail, and its problem must contain the expected phrase.
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        run_state r;
        EXPECT_FALSE(parse_state(d.text, r, problem));
        EXPECT_NE(problem.find(d.problem), std::string::npos) << problem;
        // A fresh run_state starts with an empty task, and only "order" is a valid task in these
        // texts. So a refused task such as "../../secret" is never left behind in r.
        EXPECT_TRUE(r.task.empty() || r.task == "order");
    }
    // Fields of the wrong type keep what they had; numbers beyond an int are not taken.
    run_state odd;
    // The parse still succeeds: "ten" is not a number, 1e300 is beyond an int, and 5 is not a
    // string. Each of these fields is skipped instead of making the parse fail.
    ASSERT_TRUE(
        parse_state("{\"budget\": \"ten\", \"cut_loss\": 1e300, \"title\": 5, \"task\": "
                    "\"order\", \"programs\": [{\"program\": \"ZELOR\", \"status\": \"done\"}]}",
                    odd, problem));
    // "What they had" here means the defaults of a fresh run_state: 0, 0 and "".
    EXPECT_EQ(odd.budget, 0);
    EXPECT_EQ(odd.cut_loss, 0);
    EXPECT_EQ(odd.title, "");
}

// Three run folders are set up: run-1 finished (created 1), run-2 saved with programs running and
// queued (created 2), and run-3 with a broken state file. A fourth folder, "other", has no state
// file. Here the list comes back in order of created: 0, 1, 2.
TEST_F(DataFolder, RunsOfAnEarlierServerComeBack) {
    run_state going;
    going.task = "order";
    going.created = 2;
    going.programs = {{"ZELORuzLS", program_status::running, "", false, 1, 5, 0},
                      {"ZELORlp", program_status::queued, "", false, 0, 0, 0}};
    run_state done;
    done.task = "order";
    done.created = 1;
    done.programs = {{"ZELORlp", program_status::done, "", true, 0.1, 1, 2}};
    std::string reason;
    for (const char* dir : {"run-1", "run-2", "run-3", "other"})
        std::filesystem::create_directory(dir);
    ASSERT_TRUE(save_state("run-1", done, reason)) << reason;
    ASSERT_TRUE(save_state("run-2", going, reason)) << reason;
    // The file is written directly as JSON that stops after "[", so parsing it fails and the run
    // is listed with its problem.
    write_file("run-3/state.json", "{\"programs\": [");

    const std::vector<run_state> runs = load_runs(".");
    ASSERT_EQ(runs.size(), 3u);      // "other" has no state file: not a run of the page
    EXPECT_EQ(runs[0].id, "run-3");  // created 0: its state file is damaged
    EXPECT_NE(runs[0].problem, "");
    EXPECT_EQ(run_status(runs[0]), "damaged");
    EXPECT_EQ(runs[1].id, "run-1");
    EXPECT_EQ(run_status(runs[1]), "done");
    EXPECT_EQ(runs[2].id, "run-2");
    // Programs saved as running or queued cannot still be going after a restart. On load they
    // become interrupted, and each message says what the program was doing.
    EXPECT_EQ(run_status(runs[2]), "interrupted");
    EXPECT_EQ(runs[2].programs[0].status, program_status::interrupted);
    EXPECT_NE(runs[2].programs[0].message.find("running"), std::string::npos);
    EXPECT_NE(runs[2].programs[1].message.find("queue"), std::string::npos);
}

// Five broken run folders must each be listed, in the order of the table. Each must have status
// damaged, an empty task, no programs, and a problem containing its phrase. A half-made ".new-"
// folder and "notes" are left out.
TEST_F(DataFolder, DamagedRunsAreListedWithTheirProblem) {
    run_state good;
    good.task = "order";
    good.programs = {{"ZELORlp", program_status::done, "", true, 0.1, 1, 2}};
    std::string state = state_text(good);
    // The last two characters of a valid state text are cut off, and a padding field of 1 << 20 =
    // 1048576 'x' characters is added. The padding alone pushes the file past 1 MiB.
    const std::string huge =
        state.substr(0, state.size() - 2) + ", \"padding\": \"" + std::string(1 << 20, 'x') + "\"}";
    // This valid state is what the file link points to. So refusing run-3 rests on the link
    // itself, not on what it holds.
    write_file("elsewhere.json", state);
    const struct {
        const char* name;
        const char* folder;
        std::string state;  // "": no state file
        const char* problem;
    } cases[] = {
        {"no state file", "run-1", "", "state.json is missing"},
        {"a state file above 1 MiB", "run-2", huge, "state.json is larger than 1 MiB"},
        {"a state file that is a link", "run-3", "link", "state.json cannot be read"},
        {"a folder that is a link", "run-4", "folder link", "folder is a link to elsewhere"},
        {"a task with a path", "run-5",
         "{\"task\": \"../../secret\", \"programs\": [{\"program\": \"ZELOR\", \"status\": "
         "\"done\"}]}",
         "not a plain task name"},
    };
    std::filesystem::create_directory("data");
    std::filesystem::create_directory("elsewhere");
    for (const auto& c : cases) {
        const std::string dir = std::string("data/") + c.folder;
        if (c.state == "folder link") {
            // The link target is resolved from data/, so it reaches the empty "elsewhere" folder
            // beside it.
            std::filesystem::create_directory_symlink("../elsewhere", dir);
            continue;
        }
        std::filesystem::create_directory(dir);
        if (c.state == "link")
            std::filesystem::create_symlink("../../elsewhere.json", dir + "/state.json");
        else if (!c.state.empty())
            write_file(dir + "/state.json", c.state);
    }
    std::filesystem::create_directory("data/.new-x1y2z3");  // a run being made: not listed
    std::filesystem::create_directory("data/notes");        // not a run of the page
    const std::vector<run_state> runs = load_runs("data");
    // Five cases go in and five runs come out, which shows ".new-x1y2z3" and "notes" were left
    // out.
    ASSERT_EQ(runs.size(), std::size(cases));
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(runs[k].id, cases[k].folder);
        EXPECT_NE(runs[k].problem.find(cases[k].problem), std::string::npos) << runs[k].problem;
        EXPECT_EQ(run_status(runs[k]), "damaged");
        EXPECT_EQ(runs[k].task, "");
        EXPECT_TRUE(runs[k].programs.empty());
    }
}

// A deleted run's number is not given again: an old link or an open page shows no other order.
TEST_F(DataFolder, RunNumbersAreNeverGivenTwice) {
    run_setup setup;
    setup.task = {"order", "10 0 0\n10 -1\n-----\n5 1\n", "", ""};
    setup.programs = {"ZELORlp"};
    std::string reason;
    // The lambda makes a fresh queued run in "." and returns the id make_run gave it. It uses
    // EXPECT, not ASSERT, because a failing ASSERT cannot return from a lambda that returns a
    // value.
    const auto make = [&] {
        run_state r;
        r.task = "order";
        r.programs = {{"ZELORlp", program_status::queued, "", false, 0, 0, 0}};
        EXPECT_TRUE(make_run(".", setup, r, reason)) << reason;
        return r.id;
    };
    EXPECT_EQ(make(), "run-1");
    EXPECT_EQ(make(), "run-2");
    // The delete leaves neither the run nor its ".deleted-" name behind. Even so, the next run is
    // run-3, not run-2 again.
    ASSERT_TRUE(delete_run(".", "run-2", reason)) << reason;
    EXPECT_FALSE(std::filesystem::exists("run-2"));
    EXPECT_FALSE(std::filesystem::exists(".deleted-run-2"));
    EXPECT_EQ(make(), "run-3");
    // A delete cut short after its rename and a run half made: the next start removes both, and
    // the numbers go on.
    std::filesystem::rename("run-3", ".deleted-run-3");
    std::filesystem::create_directory(".new-x1y2z3");
    // Both leftovers are removed: the renamed run and the half-made ".new-" folder.
    remove_unfinished_runs(".");
    EXPECT_FALSE(std::filesystem::exists(".deleted-run-3"));
    EXPECT_FALSE(std::filesystem::exists(".new-x1y2z3"));
    EXPECT_EQ(make(), "run-4");
    // A data folder of an earlier server, without the last-run file: after its highest run.
    std::filesystem::remove("last-run");
    // With last-run gone, the number comes from the folders left, run-1 and run-4, giving 4 + 1 =
    // 5.
    EXPECT_EQ(next_run_number("."), 5);
    // delete_run refuses "last-run" by its name, and the reason quotes that name.
    EXPECT_FALSE(delete_run(".", "last-run", reason));
    EXPECT_EQ(reason, "last-run is not the name of a run");
}

// Statuses derived from this table: any running program gives running, and a queued one gives
// queued. Any stop from the page gives stopped. Done with failed or cancelled gives done, and all
// failed gives failed. Stopped or cancelled with nothing done gives stopped, unless the last
// program ended early, in which case the run is done.
TEST(RunStatus, FollowsItsPrograms) {
    using s = program_status;
    const struct {
        const char* name;
        std::vector<program_status> programs;
        int stops;
        const char* status;
        bool early = false;  // the last program stopped because another's plan was optimal
    } cases[] = {
        {"one running", {s::done, s::running}, 0, "running"},
        {"one waiting", {s::queued, s::done}, 0, "queued"},
        {"both done", {s::done, s::done}, 0, "done"},
        {"one failed, one done", {s::failed, s::done}, 0, "done"},
        {"both failed", {s::failed, s::failed}, 0, "failed"},
        {"stopped by the page", {s::done, s::failed}, 1, "stopped"},
        {"stopped with the server", {s::stopped, s::cancelled}, 0, "stopped"},
        {"every program cancelled", {s::cancelled, s::cancelled}, 0, "stopped"},
        {"one cancelled, one done", {s::cancelled, s::done}, 0, "done"},
        {"ended early: the other stopped", {s::done, s::stopped}, 0, "done", true},
        {"ended early: the other taken out of the queue", {s::done, s::cancelled}, 0, "done", true},
        {"ended early, then stopped by the page", {s::done, s::stopped}, 1, "stopped", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_state r;
        r.stops = c.stops;
        for (const program_status p : c.programs)
            r.programs.push_back({"P", p, "", false, 0, 0, 0});
        // Only the last program gets the early flag. The flag's default of false leaves every
        // other row as plain statuses.
        r.programs.back().stopped_early = c.early;
        EXPECT_EQ(run_status(r), c.status);
    }
}

}  // namespace
