// The run folder of a solve: algoritmi/ with the task, its labels and a configuration per
// program, and rjesenja/ for the plans, as cutplan summary reads a working folder. A new folder
// is filled under a temporary name and renamed, so that it appears whole or not at all; a folder
// given by name is checked whole before anything is written into it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cutplan/import/import.h"
#include "cutplan/output/output.h"
#include "cutplan/solve/solve.h"

namespace fs = std::filesystem;

namespace {

std::string task_file_of(const fs::path& dir, const run_setup& s) {
    return (dir / "algoritmi" / (s.task.name + ".in")).string();
}

std::string config_file_of(const fs::path& dir, const std::string& program) {
    return (dir / "algoritmi" / (program + ".conf")).string();
}

// Writes what the run needs into dir, which exists; configurations already there are kept.
bool fill(const fs::path& dir, const run_setup& s, std::string& reason) {
    std::error_code ec;
    for (const char* sub : {"algoritmi", "rjesenja"}) {
        fs::create_directory(dir / sub, ec);
        if (ec) {
            reason = (dir / sub).string() + ": cannot be made: " + ec.message();
            return false;
        }
    }
    const auto write = [&](const std::string& path, const std::string& text) {
        if (write_file_atomically(path, text, reason)) return true;
        reason = path + ": cannot be written: " + reason;
        return false;
    };
    const std::string task = task_file_of(dir, s);
    if (!write(task, s.task.text)) return false;
    if (!s.task.labels.empty() && !write(labels_path(task), s.task.labels)) return false;
    if (!s.task.units.empty() && !write(units_path(task), s.task.units)) return false;
    if (!s.task.costs.empty() && !write(costs_path(task), s.task.costs)) return false;
    for (const std::string& p : s.programs)
        if (!fs::exists(config_file_of(dir, p), ec) && !write(config_file_of(dir, p), s.config))
            return false;
    for (const auto& [name, text] : s.extras)
        if (!write((dir / name).string(), text)) return false;
    return true;
}

// Fills a fresh folder beside target and renames it to target, which must not exist or be an
// empty folder. False with the reason, nothing left, when it cannot; taken tells that another
// process made target in the meantime.
bool make_whole(const fs::path& target, const run_setup& s, bool& taken, std::string& reason) {
    taken = false;
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmp = (parent / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    if (mkdtemp(tmp.data()) == nullptr) {
        reason = parent.string() + ": cannot make a folder in it: " + std::strerror(errno);
        return false;
    }
    // mkdtemp makes the folder for its owner only; a run folder gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = chmod(tmp.c_str(), 0777 & ~mask) == 0;
    if (!ok) reason = tmp + ": " + std::strerror(errno);
    ok = ok && fill(tmp, s, reason);
    if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) {
        taken = errno == EEXIST || errno == ENOTEMPTY;
        reason = target.string() + ": cannot be made: " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    return ok;
}

bool same_bytes(const std::string& path, const std::string& text) {
    std::string there;
    return read_whole_file(path, there) && there == text;
}

}  // namespace

bool make_run_folder(const std::string& parent, const std::string& base, const run_setup& s,
                     std::string& path, std::string& reason) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        reason = parent + ": cannot be made: " + ec.message();
        return false;
    }
    for (long n = 1; n <= 1000000; ++n) {
        const fs::path target = fs::path(parent) / (base + "-" + std::to_string(n));
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        bool taken = false;
        if (make_whole(target, s, taken, reason)) {
            path = target.string();
            return true;
        }
        if (!taken) return false;
    }
    reason = parent + ": holds a million runs of " + base + " already";
    return false;
}

bool ready_run_folder(const std::string& dir, const run_setup& s, bool& earlier,
                      std::string& reason) {
    earlier = false;
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (!fs::exists(st)) {
        fs::path target = fs::path(dir).lexically_normal();
        if (target.filename().empty()) target = target.parent_path();  // "runs/x/"
        ec.clear();
        if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
        if (ec) {
            reason = target.parent_path().string() + ": cannot be made: " + ec.message();
            return false;
        }
        bool taken = false;
        return make_whole(target, s, taken, reason);
    }
    if (!fs::is_directory(st)) {
        reason = dir + ": is not a folder";
        return false;
    }
    if (fs::is_empty(dir, ec)) {
        if (fill(dir, s, reason)) return true;
        fs::remove_all(fs::path(dir) / "algoritmi", ec);
        fs::remove_all(fs::path(dir) / "rjesenja", ec);
        return false;
    }
    // The same task in the same unit: the same lengths in other units would be another order.
    std::string units;
    read_whole_file(units_path(task_file_of(dir, s)), units);
    if (!same_bytes(task_file_of(dir, s), s.task.text) || units != s.task.units) {
        reason = dir + ": is not empty and holds no earlier run of this task (algoritmi/" +
                 s.task.name +
                 ".in with the same bytes, in the same unit): give a new or empty "
                 "folder";
        return false;
    }
    for (const std::string& p : s.programs) {
        const std::string conf = config_file_of(dir, p);
        if (fs::exists(conf, ec) && !same_bytes(conf, s.config)) {
            reason = conf +
                     ": differs from this run's configuration, and the earlier plans were made "
                     "with it: give a new folder, or the same configuration";
            return false;
        }
    }
    earlier = true;
    return fill(dir, s, reason);
}
