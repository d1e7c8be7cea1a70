/*
 * Runs the cutplan binary through the shell with each argument single-quoted, sends its output to
 * files in the current folder, then reads them back along with the exit status.
 */
#include "tests/cutplan/run_cutplan.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/support.h"

run_result run_cutplan(const std::vector<std::string>& args) {
    std::string cmd = CUTPLAN_PATH;
    for (const std::string& a : args) {
        std::string quoted = "'";
        // A single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
        // 'it'\''s'.
        for (const char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " " + quoted + "'";
    }
    const int raw = std::system((cmd + " >stdout.txt 2>stderr.txt").c_str());
    run_result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file("stdout.txt");
    r.err = read_file("stderr.txt");
    return r;
}
