// What a user sees while bounds are proven: a large task's relaxation can take a minute, so on a
// terminal one line says what is being proven and for how long, and the bounds a working folder
// already keeps are taken from it. Used by report and solve for one task, and by the summary.
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "cutplan/bound/bound.h"

bound_progress progress_on_terminal(const std::string& what) {
    bound_progress p;
    p.terminal = isatty(STDERR_FILENO) == 1;
    p.what = what;
    return p;
}

void show_progress(bound_progress& p, double seconds) {
    // From the first second on, and once a second: the relaxation asks far more often.
    if (!p.terminal || seconds < 1.0 || (p.shown && seconds < p.drawn + 1.0)) return;
    std::fprintf(stderr, "\r\033[K%s: %.0f s", p.what.c_str(), std::floor(seconds));
    std::fflush(stderr);
    p.shown = true;
    p.drawn = std::floor(seconds);
}

void clear_progress(bound_progress& p) {
    if (p.shown) std::fputs("\r\033[K", stderr);
    p.shown = false;
}

task_bounds bounds_for_report(const std::string& task_path, const task_facts& task, int marker,
                              const bound_request& request, const std::string& what) {
    std::string dir, name;
    bound_cache cache;
    const bool in_folder = request.relaxation && task_in_folder(task_path, dir, name);
    if (in_folder) {
        std::vector<std::string> notes;
        cache = read_folder_bounds(dir, notes);
        for (const std::string& n : notes) std::fprintf(stderr, "%s\n", n.c_str());
    }
    bound_progress progress = progress_on_terminal(what);
    bound_request r = request;
    r.waiting = [&](double seconds) { show_progress(progress, seconds); };
    bool computed = false;
    const task_bounds b =
        bounds_of_file(task_path, task, marker, in_folder ? &cache : nullptr, r, computed);
    clear_progress(progress);
    return b;
}
