// The speed of the proven bound, run by hand: per task file (*.in) or benchmark file (*.txt, the
// one-dimensional benchmark format read as cutplan import reads it) under the folders or files
// given, both bounds, how they were found, the rounds, the units of work and the processor time
// to them (the machine may be shared; processor time is less disturbed than the clock on the
// wall); then per folder the files, the largest and the mean time, and with a table of optima
// (optima.csv beside a folder or in it) how often the pieces bound equals the optimum and whether
// it ever exceeds it.
//   build/bench/bound_bench ../shared/bpplib ../shared/bench-tasks/uniform1k.in
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

#include "cutplan/batch/batch.h"
#include "cutplan/bound/bound.h"
#include "cutplan/import/import.h"

namespace fs = std::filesystem;

namespace {

struct family {
    int files = 0, with_optimum = 0, at_optimum = 0, above_optimum = 0;
    double most = 0.0, total = 0.0;
};

bool read_task(const fs::path& path, task_facts& task) {
    if (path.extension() == ".in")
        return read_task_facts(path.string(), -1, task).status == read_status::ok;
    std::string text;
    if (!read_whole_file(path.string(), text)) return false;
    task_file t;
    std::vector<file_error> notes;
    file_error err;
    if (!read_bpplib(text, t.stock_lines, t.item_lines, notes, err)) return false;
    expanded_task x;
    if (expand_task(t, -1, cutplan_max_pieces, x).status != read_status::ok) return false;
    task = task_facts_of(t, x);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, family> families;
    std::map<std::string, long long> optima;
    std::vector<fs::path> files;
    for (int a = 1; a < argc; ++a) {
        const fs::path root = argv[a];
        for (const fs::path& table : {root / "optima.csv", root.parent_path() / "optima.csv"}) {
            std::string text;
            file_error err;
            if (read_whole_file(table.string(), text)) read_optima(text, optima, err);
        }
        if (fs::is_directory(root)) {
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (e.path().extension() == ".in" || e.path().extension() == ".txt")
                    files.push_back(e.path());
        } else {
            files.push_back(root);
        }
    }
    std::sort(files.begin(), files.end());
    std::printf("%-28s %8s %12s %-9s %-9s %7s %7s %12s %8s\n", "file", "pieces", "stock", "method",
                "method", "rounds", "rounds", "work", "cpu s");
    for (const fs::path& f : files) {
        task_facts task;
        if (!read_task(f, task)) {
            std::fprintf(stderr, "%s: cannot be read\n", f.c_str());
            continue;
        }
        const std::clock_t start = std::clock();
        const task_bounds b = bounds_of(task, {});
        const double s = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        std::printf("%-28s %8lld %12lld %-9s %-9s %7d %7d %12lld %8.3f\n", f.filename().c_str(),
                    b.pieces.value_or(-1), b.stock_length.value_or(-1),
                    method_name(b.pieces_method), method_name(b.stock_length_method),
                    b.rounds_pieces, b.rounds_stock_length, b.work, s);
        family& fam = families[f.parent_path().filename().string()];
        ++fam.files;
        fam.most = std::max(fam.most, s);
        fam.total += s;
        const auto opt = optima.find(f.stem().string());
        if (opt != optima.end() && b.pieces) {
            ++fam.with_optimum;
            fam.at_optimum += *b.pieces == opt->second;
            fam.above_optimum += *b.pieces > opt->second;
        }
    }
    std::printf("\n%-16s %6s %10s %10s %10s %8s\n", "folder", "files", "at optimum", "above it",
                "max cpu s", "mean");
    for (const auto& [name, fam] : families) {
        const std::string at = fam.with_optimum ? std::to_string(fam.at_optimum) + " of " +
                                                      std::to_string(fam.with_optimum)
                                                : "-";
        std::printf("%-16s %6d %10s %10d %10.3f %8.3f\n", name.c_str(), fam.files, at.c_str(),
                    fam.above_optimum, fam.most, fam.total / fam.files);
    }
    return 0;
}
