// The bounds of a task read for cutplan: the facts of the task turned into what the relaxation
// takes, the report's bound on the pieces of one stock length offered beside it, and the bounds a
// command puts beside a plan, taken from its working folder's cache where they are kept.
#include <chrono>
#include <filesystem>

#include "cutplan/bound/bound.h"

namespace fs = std::filesystem;

bound_task bound_task_of(const task_facts& task) {
    bound_task b;
    b.cut_loss = task.cut_loss;
    for (const int len : task.offered) {
        const bool unlimited = task.unlimited.count(len) > 0;
        b.stock.push_back({len, unlimited, unlimited ? 0 : available_pieces(task, len)});
    }
    for (const auto& [len, count] : task.wanted)
        if (count > 0) b.wanted[len] = count;
    return b;
}

task_bounds bounds_of(const task_facts& task, const bound_options& options) {
    bound_options o = options;
    if (task.offered.size() == 1) {
        const std::optional<long long> simple =
            classical_lower_bound(task.wanted, *task.offered.begin(), task.cut_loss);
        if (simple && (!o.simple_pieces || *simple > *o.simple_pieces)) o.simple_pieces = simple;
    }
    return compute_bounds(bound_task_of(task), o);
}

task_bounds bounds_of_file(const std::string& path, const task_facts& facts, int marker,
                           bound_cache* cache, const bound_request& request, bool& computed) {
    computed = false;
    bound_options simple;
    simple.relaxation = false;
    if (!request.relaxation) return bounds_of(facts, simple);

    // The key holds the bytes' hash from before the facts were read and after: a file that
    // changed meanwhile is not kept, so that no bound is ever kept for bytes it was not proven on.
    std::string bytes;
    bound_key key;
    std::string task_dir;
    const bool keyed = cache != nullptr && task_in_folder(path, task_dir, key.task) &&
                       read_whole_file(path, bytes);
    if (keyed) {
        key.hash = content_hash(bytes);
        key.marker = marker;
        if (const task_bounds* kept = find_bound(*cache, key)) return *kept;
    }
    if (!request.compute) return bounds_of(facts, simple);

    bound_options options;
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    options.stop = [&] {
        if (request.waiting) {
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            request.waiting(spent.count());
        }
        stopped = stopped || (request.stop && request.stop());
        return stopped;
    };
    const task_bounds b = bounds_of(facts, options);
    computed = true;
    if (keyed && !stopped && read_whole_file(path, bytes) && content_hash(bytes) == key.hash)
        keep_bound(*cache, key, b);
    return b;
}

bool task_in_folder(const std::string& task_path, std::string& dir, std::string& task) {
    const fs::path p(task_path);
    if (p.extension() != ".in" || p.stem().empty() || p.parent_path().filename() != "algoritmi")
        return false;
    const fs::path folder = p.parent_path().parent_path();
    dir = folder.empty() ? "." : folder.string();
    task = p.stem().string();
    return true;
}
