// The data folder of the page: made private to its user (mode 0700) at start, locked so that one
// server at a time keeps its runs, and a run folder per run with a small state file beside the
// folders the programs read and write. A server started again reads every state file back; a
// program that was queued or running when the last server ended is listed as interrupted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "cutplan/output/output.h"
#include "cutplan/plan/plan.h"
#include "cutplan/serve/serve.h"

namespace {

const char* const state_name = "state.json";
// The highest run number ever given, so that a number is never given twice: a deleted run's old
// link or open page shows no other order.
const char* const last_run_name = "last-run";
// What a run folder is renamed to before it is removed: a name that is not a run's.
const char* const deleted_prefix = ".deleted-";
constexpr long long state_max_bytes = 1 << 20;  // a state file above this is not read

const std::vector<std::pair<program_status, const char*>> status_names{
    {program_status::queued, "queued"},
    {program_status::running, "running"},
    {program_status::done, "done"},
    {program_status::stopped, "stopped"},
    {program_status::failed, "failed"},
    {program_status::cancelled, "cancelled"},
    {program_status::interrupted, "interrupted"}};

// The number of a run folder the server named ("run-12" -> 12); 0 for any other name.
long long run_number(const std::string& name) {
    if (name.compare(0, 4, "run-") != 0 || name.size() < 5 || name.size() > 16) return 0;
    long long n = 0;
    for (size_t k = 4; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9') return 0;
        n = n * 10 + (name[k] - '0');
    }
    return n;
}

// A name from a state file as a message may show it: at most 60 bytes, control bytes as "?".
std::string printable(const std::string& name) {
    std::string out;
    for (const char c : name.substr(0, 60))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return name.size() > 60 ? out + "..." : out;
}

std::string known_list() {
    std::string out;
    const std::vector<std::string>& known = serve_program_names();
    for (size_t k = 0; k < known.size(); ++k)
        out += (k == 0 ? "" : k + 1 == known.size() ? " or " : ", ") + known[k];
    return out;
}

// The state file's bytes, at most state_max_bytes, read without following a link; false with
// the problem.
bool read_state_file(const std::string& path, std::string& text, std::string& problem) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem =
            errno == ENOENT ? "is missing" : std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        problem = std::string("cannot be read: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "is not a plain file";
        ok = false;
    }
    text.clear();
    char buf[65536];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::string("cannot be read: ") + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (static_cast<long long>(text.size()) + n > state_max_bytes) {
            problem = "is larger than " + std::to_string(state_max_bytes >> 20) +
                      " MiB, more than a run's state ever holds: not read";
            ok = false;
        } else {
            text.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return ok;
}

std::string octal_mode(mode_t mode) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

}  // namespace

const std::vector<std::string>& serve_program_names() {
    static const std::vector<std::string> names{"ZELOR", "ZELORuzLS", "ZELORlp"};
    return names;
}

bool plain_task_name(const std::string& name) {
    if (name.empty() || name.size() > 40 || name[0] == '.' || name[0] == '-') return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

std::string status_name(program_status s) {
    for (const auto& [status, name] : status_names)
        if (status == s) return name;
    return "failed";
}

bool status_of_name(const std::string& name, program_status& s) {
    for (const auto& [status, n] : status_names)
        if (name == n) {
            s = status;
            return true;
        }
    return false;
}

bool open_data_folder(const std::string& path, int& lock_fd, std::string& problem) {
    lock_fd = -1;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // mkdir applies the umask, which can only take rights away from 0700.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = path + ": cannot be made: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = path + ": is not a folder";
        return false;
    }
    if (st.st_uid != geteuid()) {
        problem = path + ": belongs to another user; give another folder with --data";
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        problem = path + ": other users can read it (mode " + octal_mode(st.st_mode) +
                  "); make it private with: chmod 700 " + path;
        return false;
    }
    const std::string lock_path = path + "/lock";
    lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) {
        problem = lock_path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        problem = path + ": another cutplan serve keeps its runs here";
        close(lock_fd);
        lock_fd = -1;
        return false;
    }
    return true;
}

std::string state_text(const run_state& r) {
    nlohmann::ordered_json j;
    j["title"] = r.title;
    j["created"] = r.created;
    j["task"] = r.task;
    j["budget"] = r.budget;
    j["cut_loss"] = r.cut_loss;
    j["threshold"] = r.threshold;
    j["stops"] = r.stops;
    j["ended_early"] = r.ended_early;
    nlohmann::ordered_json programs = nlohmann::ordered_json::array();
    for (const program_state& p : r.programs) {
        nlohmann::ordered_json o;
        o["program"] = p.program;
        o["status"] = status_name(p.status);
        o["message"] = p.message;
        o["plan"] = p.plan;
        o["cpu_seconds"] = p.cpu_seconds;
        o["started"] = p.started;
        o["ended"] = p.ended;
        o["stopped_early"] = p.stopped_early;
        programs.push_back(o);
    }
    j["programs"] = programs;
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool parse_state(const std::string& text, run_state& r, std::string& problem) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        problem = "is not a JSON object";
        return false;
    }
    // Every field is optional and checked for its type: a state file edited by hand or cut short
    // is read as far as it goes, never trusted to hold what it should.
    const auto text_of = [&](const nlohmann::json& o, const char* key, std::string& out) {
        if (o.contains(key) && o[key].is_string()) out = o[key].get<std::string>();
    };
    const auto number_of = [&](const nlohmann::json& o, const char* key, auto& out) {
        using T = std::decay_t<decltype(out)>;
        if (!o.contains(key) || !o[key].is_number()) return;
        const double v = o[key].get<double>();
        if (std::is_integral_v<T> && !(v >= -2147483648.0 && v <= 2147483647.0)) return;
        if (!std::isfinite(v)) return;
        out = static_cast<T>(v);
    };
    text_of(j, "title", r.title);
    number_of(j, "created", r.created);
    text_of(j, "task", r.task);
    // The task names a file of the run folder: a plain name, never a path.
    if (!plain_task_name(r.task)) {
        const std::string task = r.task;
        r.task.clear();
        problem = "names the task \"" + printable(task) +
                  "\", which is not a plain task name (letters, digits, \"-\", \"_\" and "
                  "\".\", not beginning with \".\" or \"-\")";
        return false;
    }
    number_of(j, "budget", r.budget);
    number_of(j, "cut_loss", r.cut_loss);
    number_of(j, "threshold", r.threshold);
    number_of(j, "stops", r.stops);
    if (j.contains("ended_early") && j["ended_early"].is_boolean())
        r.ended_early = j["ended_early"].get<bool>();
    r.programs.clear();
    if (!j.contains("programs") || !j["programs"].is_array() || j["programs"].empty()) {
        problem = "names no program";
        return false;
    }
    if (j["programs"].size() > serve_program_names().size()) {
        problem = "names " + std::to_string(j["programs"].size()) +
                  " programs; a run has at most " + std::to_string(serve_program_names().size());
        return false;
    }
    for (const nlohmann::json& o : j["programs"]) {
        program_state p;
        if (!o.is_object()) {
            problem = "holds a program that is not an object";
            return false;
        }
        text_of(o, "program", p.program);
        std::string status;
        text_of(o, "status", status);
        if (p.program.empty() || !status_of_name(status, p.status)) {
            problem = "holds a program without a name or a known status";
            return false;
        }
        const std::vector<std::string>& known = serve_program_names();
        if (std::find(known.begin(), known.end(), p.program) == known.end()) {
            problem = "names the program \"" + printable(p.program) + "\", which is none of " +
                      known_list();
            return false;
        }
        for (const program_state& q : r.programs)
            if (q.program == p.program) {
                problem = "names the program " + p.program + " twice";
                return false;
            }
        text_of(o, "message", p.message);
        if (o.contains("plan") && o["plan"].is_boolean()) p.plan = o["plan"].get<bool>();
        number_of(o, "cpu_seconds", p.cpu_seconds);
        number_of(o, "started", p.started);
        number_of(o, "ended", p.ended);
        if (o.contains("stopped_early") && o["stopped_early"].is_boolean())
            p.stopped_early = o["stopped_early"].get<bool>();
        r.programs.push_back(p);
    }
    return true;
}

bool save_state(const std::string& run_dir, const run_state& r, std::string& reason) {
    return write_file_atomically(run_dir + "/" + state_name, state_text(r), reason);
}

bool make_run(const std::string& data_dir, const run_setup& setup, run_state& r,
              std::string& reason) {
    namespace fs = std::filesystem;
    std::string scratch = data_dir + "/.new-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
        reason = data_dir + ": cannot make a folder in it: " + std::strerror(errno);
        return false;
    }
    // mkdtemp makes the folder for its owner only; a run folder gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    bool earlier = false;
    bool ok = chmod(scratch.c_str(), 0777 & ~mask) == 0;
    if (!ok) reason = scratch + ": " + std::strerror(errno);
    ok = ok && ready_run_folder(scratch, setup, earlier, reason) && save_state(scratch, r, reason);
    for (long long n = next_run_number(data_dir); ok && n <= 1000000000; ++n) {
        const std::string id = "run-" + std::to_string(n);
        const std::string target = data_dir + "/" + id;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        // The number is taken before the run appears, so that it is never given again, even
        // where the server dies between the two.
        if (!write_file_atomically(data_dir + "/" + last_run_name, std::to_string(n) + "\n",
                                   reason)) {
            ok = false;
            break;
        }
        // A folder that is not empty is never replaced: another run took the number meanwhile.
        if (std::rename(scratch.c_str(), target.c_str()) == 0) {
            r.id = id;
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            reason = target + ": cannot be made: " + std::strerror(errno);
            ok = false;
        }
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (ok) reason = data_dir + ": holds a billion runs already";
    return false;
}

long long next_run_number(const std::string& data_dir) {
    long long last = 0;
    std::string text;
    if (read_whole_file(data_dir + "/" + last_run_name, text)) {
        long long n = 0;
        size_t k = 0;
        while (k < text.size() && k < 12 && text[k] >= '0' && text[k] <= '9')
            n = n * 10 + (text[k++] - '0');
        last = n;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir, ec)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, std::strlen(deleted_prefix), deleted_prefix) == 0)
            name = name.substr(std::strlen(deleted_prefix));
        last = std::max(last, run_number(name));
    }
    return last + 1;
}

bool delete_run(const std::string& data_dir, const std::string& id, std::string& reason) {
    namespace fs = std::filesystem;
    if (run_number(id) == 0) {
        reason = id + " is not the name of a run";
        return false;
    }
    const std::string from = data_dir + "/" + id;
    const std::string gone = data_dir + "/" + deleted_prefix + id;
    std::error_code ec;
    // What an earlier delete left of this name goes first.
    fs::remove_all(gone, ec);
    if (std::rename(from.c_str(), gone.c_str()) != 0) {
        reason = from + ": cannot be renamed to be removed: " + std::strerror(errno);
        return false;
    }
    // From here the folder is no run: should the removal stop half way, the next start ends it.
    fs::remove_all(gone, ec);
    return true;
}

void remove_unfinished_runs(const std::string& data_dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code gone;
        if (name.compare(0, 5, ".new-") == 0 ||
            name.compare(0, std::strlen(deleted_prefix), deleted_prefix) == 0)
            std::filesystem::remove_all(entry.path(), gone);
    }
}

std::vector<run_state> load_runs(const std::string& data_dir) {
    std::vector<run_state> runs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // a run being made, or not ours
        const bool ours = run_number(name) > 0;
        run_state r;
        r.id = name;
        const std::filesystem::file_status st = entry.symlink_status(ec);
        if (!std::filesystem::is_directory(st)) {
            // Nothing is read through a link: a run's files stay inside the data folder.
            if (ours && std::filesystem::is_symlink(st)) {
                r.problem = "folder is a link to elsewhere: not read";
                runs.push_back(r);
            }
            continue;
        }
        std::string text, problem;
        if (!read_state_file(entry.path().string() + "/" + state_name, text, problem)) {
            // A folder of another name without a state file is not a run of ours.
            if (ours || problem != "is missing") {
                r.problem = std::string(state_name) + " " + problem;
                runs.push_back(r);
            }
            continue;
        }
        if (!parse_state(text, r, problem)) {
            r.problem = std::string(state_name) + " " + problem;
            runs.push_back(r);
            continue;
        }
        // The server that ran them has ended, and its programs with it.
        for (program_state& p : r.programs)
            if (p.status == program_status::queued || p.status == program_status::running) {
                p.status = program_status::interrupted;
                p.message = "the server ended while this program was " +
                            std::string(p.started > 0 ? "running" : "waiting in the queue");
            }
        runs.push_back(r);
    }
    std::sort(runs.begin(), runs.end(), [](const run_state& a, const run_state& b) {
        if (a.created != b.created) return a.created < b.created;
        const long long na = run_number(a.id), nb = run_number(b.id);
        return na != nb ? na < nb : a.id < b.id;
    });
    return runs;
}

std::string run_status(const run_state& r) {
    if (!r.problem.empty()) return "damaged";
    bool any_queued = false, any_interrupted = false, any_stopped = false, any_failed = false;
    bool all_cancelled = true, any_plan = false;
    for (const program_state& p : r.programs) {
        if (p.status == program_status::running) return "running";
        any_queued = any_queued || p.status == program_status::queued;
        any_interrupted = any_interrupted || p.status == program_status::interrupted;
        // A program stopped because another plan was proven optimal was not stopped by anyone.
        any_stopped = any_stopped || (p.status == program_status::stopped && !p.stopped_early);
        any_failed = any_failed || p.status == program_status::failed;
        all_cancelled = all_cancelled && p.status == program_status::cancelled && !p.stopped_early;
        any_plan = any_plan || p.status == program_status::done;
    }
    if (any_queued) return "queued";
    if (any_interrupted) return "interrupted";
    if (r.stops > 0 || any_stopped || all_cancelled) return "stopped";
    return any_failed && !any_plan ? "failed" : "done";
}
