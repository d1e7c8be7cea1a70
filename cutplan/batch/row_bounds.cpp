// The proven bounds of a summary's tasks: each task read with the unlimited marker of each program
// that has a row for it, its bounds taken from DIR/bounds.csv where the folder keeps them, else
// proven and kept there, then put on every row of the task, whether or not its run made a plan.
#include <chrono>
#include <filesystem>
#include <map>

#include "cutplan/batch/batch.h"
#include "cutplan/bound/bound.h"

namespace {

// Seconds between writes of the cache while bounds are proven, so that a summary that is ended
// keeps most of what it proved.
constexpr double seconds_between_writes = 2.0;

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

rows_bounds_outcome put_task_bounds(const std::string& dir, std::vector<summary_row>& rows,
                                    const bound_request& request) {
    rows_bounds_outcome out;
    std::map<std::string, int> marker;                                   // per program
    std::map<std::pair<std::string, int>, std::vector<size_t>> rows_of;  // (task, marker) -> rows
    for (size_t k = 0; k < rows.size(); ++k) {
        const summary_row& r = rows[k];
        if (r.task.empty()) continue;
        if (!marker.count(r.program))
            marker[r.program] = r.program.empty() ? -1 : marker_of(dir, r.program);
        rows_of[{r.task, marker[r.program]}].push_back(k);
    }
    bound_cache cache = read_folder_bounds(dir, out.notes);
    auto last_write = std::chrono::steady_clock::now();
    const auto write = [&] {
        std::string reason;
        if (!write_folder_bounds(cache, reason))
            out.notes.push_back(cache.path + ": cannot be written: " + reason +
                                "; the bounds will be proven again");
        last_write = std::chrono::steady_clock::now();
    };
    size_t done = 0;
    for (const auto& [key, members] : rows_of) {
        ++done;
        const std::string path =
            (std::filesystem::path(dir) / "algoritmi" / (key.first + ".in")).string();
        task_facts facts;
        if (read_task_facts(path, key.second, facts).status != read_status::ok) continue;
        bound_progress progress =
            progress_on_terminal("proving the lower bounds of task " + std::to_string(done) +
                                 " of " + std::to_string(rows_of.size()) + ", " + key.first);
        bound_request r = request;
        r.waiting = [&](double seconds) { show_progress(progress, seconds); };
        // After a stop, only the bounds the folder keeps: the summary follows at once.
        out.stopped = out.stopped || (request.stop && request.stop());
        if (out.stopped) r.compute = false;
        const auto start = std::chrono::steady_clock::now();
        bool computed = false;
        const task_bounds b = bounds_of_file(path, facts, key.second, &cache, r, computed);
        clear_progress(progress);
        out.stopped = out.stopped || (request.stop && request.stop());
        if (computed && !out.stopped) {
            ++out.proven;
            out.seconds += since(start);
        }
        for (const size_t k : members) {
            rows[k].bound = b.pieces;
            rows[k].bound_stock_length = b.stock_length;
            rows[k].infeasible = b.infeasible;
        }
        if (cache.changed && since(last_write) >= seconds_between_writes) write();
    }
    if (cache.changed) write();
    return out;
}
