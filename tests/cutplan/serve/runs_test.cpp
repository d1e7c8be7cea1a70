// The words of a program's end on the page: what the runner saw, the stops it was given and
// whether its result file holds a new block, however close together two stops came.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "cutplan/runner/runner.h"
#include "cutplan/serve/serve.h"

namespace {

TEST(ProgramEnd, WordsFollowTheResultFile) {
    // The runner's message when a result cannot be written. Wherever it is the output, the
    // expected status is failed and the message is that output word for word, even when the file
    // holds a block.
    const std::string cannot_write =
        "Could not write result to rjesenja/ZELORuzLS_order.out. Exiting ...";
    // Raw wait statuses as waitpid reports them on Linux: 0 for an exit with code 0, and the
    // signal's number for a death by that signal.
    const int exited = 0, by_term = SIGTERM, by_kill = SIGKILL;  // wait statuses
    const struct {
        const char* name;
        bool termed, killed, cancelled;
        int wait_status;
        std::string output;
        bool failed;  // as the runner judged it
        bool written;
        program_status status;
        bool plan;
        std::string message;
    } cases[] = {
        {"one stop, the plan written", true, false, false, exited, "Interrupted: ...", false, true,
         program_status::stopped, true, "stopped: it wrote the plan found so far"},
        {"two stops, the plan written before the second", true, true, false, exited,
         "Interrupted: ...", false, true, program_status::stopped, true,
         "stopped: it wrote the plan found so far"},
        {"two stops, killed once its block was written", true, true, false, by_kill, "", true, true,
         program_status::stopped, true, "stopped: it wrote the plan found so far"},
        {"two stops, killed before it wrote", true, true, false, by_kill, "", true, false,
         program_status::stopped, false, "ended at once by a second stop, without a plan"},
        {"one stop before the search began", true, false, false, by_term, "", true, false,
         program_status::stopped, false, "stopped before its search began: it has no plan"},
        {"one stop, the result could not be written", true, false, false, exited, cannot_write,
         true, true, program_status::failed, false, cannot_write},
        {"two stops, the result could not be written", true, true, false, exited, cannot_write,
         true, false, program_status::failed, false, cannot_write},
        {"no stop, done", false, false, false, exited, "", false, true, program_status::done, true,
         ""},
        {"no stop, the result could not be written", false, false, false, exited, cannot_write,
         true, false, program_status::failed, false, cannot_write},
        {"taken out of the queue", false, false, true, exited, "", true, false,
         program_status::cancelled, false,
         "it was cancelled before it started (taken out of the queue)"},
    };
    // Each case builds the job_status the runner would leave for an ended program, its outcome
    // pairing the failed flag with the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job_status s;
        s.state = job_state::ended;
        s.termed = c.termed;
        s.killed = c.killed;
        s.cancelled = c.cancelled;
        s.wait_status = c.wait_status;
        s.output = c.output;
        s.outcome = {c.failed, c.output};
        // written says whether the result file holds a new block. A second stop that killed the
        // program still yields a plan when it does, while a SIGTERM before the search began yields
        // none.
        const program_state p = program_end(s, "ZELORuzLS", c.written);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.plan, c.plan);
        EXPECT_EQ(p.message, c.message);
    }
}

}  // namespace
