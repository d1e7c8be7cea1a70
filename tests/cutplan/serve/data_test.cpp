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

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST_F(DataFolder, MadePrivateAndHeldByOneServer) {
    const mode_t mask = umask(0);  // even so, the folder is the user's alone
    int fd = -1, other = -1;
    std::string problem;
    ASSERT_TRUE(open_data_folder("nested/data", fd, problem)) << problem;
    umask(mask);
    EXPECT_EQ(mode_of("nested/data"), 0700u);
    EXPECT_FALSE(open_data_folder("nested/data", other, problem));
    EXPECT_NE(problem.find("another cutplan serve"), std::string::npos) << problem;
    close(fd);
    EXPECT_TRUE(open_data_folder("nested/data", other, problem)) << problem;
    close(other);

    std::filesystem::create_directory("shared");
    chmod("shared", 0755);
    EXPECT_FALSE(open_data_folder("shared", fd, problem));
    EXPECT_EQ(problem,
              "shared: other users can read it (mode 0755); make it private with: "
              "chmod 700 shared");
    write_file("plain", "");
    EXPECT_FALSE(open_data_folder("plain", fd, problem));
    EXPECT_EQ(problem, "plain: is not a folder");
}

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
    EXPECT_EQ(state_text(back), state_text(r));

    const struct {
        const char* name;
        const char* text;
    } damaged[] = {
        {"cut short", "{\"title\": \"a\", \"programs\": [{\"program\""},
        {"not an object", "[1, 2]"},
        {"no program", "{\"title\": \"a\", \"programs\": []}"},
        {"an unknown status", "{\"programs\": [{\"program\": \"ZELOR\", \"status\": \"odd\"}]}"},
        {"a program that is a number", "{\"programs\": [7]}"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(parse_state(d.text, back, problem));
    }
    // Fields of the wrong type keep what they had; numbers beyond an int are not taken.
    run_state odd;
    ASSERT_TRUE(
        parse_state("{\"budget\": \"ten\", \"cut_loss\": 1e300, \"title\": 5, "
                    "\"programs\": [{\"program\": \"ZELOR\", \"status\": \"done\"}]}",
                    odd, problem));
    EXPECT_EQ(odd.budget, 0);
    EXPECT_EQ(odd.cut_loss, 0);
    EXPECT_EQ(odd.title, "");
}

TEST_F(DataFolder, RunsOfAnEarlierServerComeBack) {
    run_state going;
    going.created = 2;
    going.programs = {{"ZELORuzLS", program_status::running, "", false, 1, 5, 0},
                      {"ZELORlp", program_status::queued, "", false, 0, 0, 0}};
    run_state done;
    done.created = 1;
    done.programs = {{"ZELORlp", program_status::done, "", true, 0.1, 1, 2}};
    std::string reason;
    for (const char* dir : {"run-1", "run-2", "run-3", "other"})
        std::filesystem::create_directory(dir);
    ASSERT_TRUE(save_state("run-1", done, reason)) << reason;
    ASSERT_TRUE(save_state("run-2", going, reason)) << reason;
    write_file("run-3/state.json", "{\"programs\": [");

    const std::vector<run_state> runs = load_runs(".");
    ASSERT_EQ(runs.size(), 3u);      // "other" has no state file: not a run of the page
    EXPECT_EQ(runs[0].id, "run-3");  // created 0: its state file is damaged
    EXPECT_NE(runs[0].problem, "");
    EXPECT_EQ(run_status(runs[0]), "interrupted");
    EXPECT_EQ(runs[1].id, "run-1");
    EXPECT_EQ(run_status(runs[1]), "done");
    EXPECT_EQ(runs[2].id, "run-2");
    EXPECT_EQ(run_status(runs[2]), "interrupted");
    EXPECT_EQ(runs[2].programs[0].status, program_status::interrupted);
    EXPECT_NE(runs[2].programs[0].message.find("running"), std::string::npos);
    EXPECT_NE(runs[2].programs[1].message.find("queue"), std::string::npos);
}

TEST(RunStatus, FollowsItsPrograms) {
    using s = program_status;
    const struct {
        const char* name;
        std::vector<program_status> programs;
        int stops;
        const char* status;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_state r;
        r.stops = c.stops;
        for (const program_status p : c.programs)
            r.programs.push_back({"P", p, "", false, 0, 0, 0});
        EXPECT_EQ(run_status(r), c.status);
    }
}

}  // namespace
