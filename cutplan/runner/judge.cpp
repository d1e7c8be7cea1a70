// How a run of a solver program ended, judged from its output, its wait status and the blocks of
// its result file before and after, the same way for a batch's rows and for solve's plans.
#include <sys/wait.h>

#include <cstring>

#include "cutplan/import/import.h"
#include "cutplan/plan/plan.h"
#include "cutplan/runner/runner.h"

namespace {

// The lines of text that are not blank, joined by " / ", at most 400 bytes.
std::string one_line(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = csv_trimmed(text.substr(at, end - at));
        std::string clean;
        for (const char c : line)
            if (c != '\r') clean += c;
        if (!clean.empty()) out += (out.empty() ? "" : " / ") + clean;
        at = end + 1;
    }
    return out.size() <= 400 ? out : out.substr(0, 397) + "...";
}

bool has_exiting_line(const std::string& text) {
    const std::string tail = "Exiting ...";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t e = end;
        while (e > at && (text[e - 1] == '\r' || text[e - 1] == ' ')) --e;
        if (e - at >= tail.size() && text.compare(e - tail.size(), tail.size(), tail) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

run_outcome judge_run(const std::string& output, int wait_status, int blocks_before,
                      int blocks_after) {
    run_outcome o;
    o.message = one_line(output);
    const auto with_output = [&](const std::string& what) {
        return o.message.empty() ? what : what + ": " + o.message;
    };
    if (has_exiting_line(output)) {
        o.failed = true;
    } else if (WIFSIGNALED(wait_status)) {
        o.failed = true;
        const int sig = WTERMSIG(wait_status);
        o.message = with_output("killed by signal " + std::to_string(sig) + " (" +
                                std::string(strsignal(sig)) + ")");
    } else if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
        o.failed = true;
        o.message =
            with_output("exited with status " +
                        std::to_string(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1));
    } else if (blocks_after <= blocks_before) {
        o.failed = true;
        o.message = with_output("appended no result block");
    }
    return o;
}

int count_blocks(const std::string& text) {
    return count_result_blocks(text);
}
