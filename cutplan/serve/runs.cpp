// The runs of the page: each order becomes a run folder of solve's layout, its programs join the
// runner's queue and one thread of the server starts them (each in a process group of its own,
// killed if the server dies) and follows them to their end. Every change is written to the run's
// state file; the result (the best plan, the report's figures, the diagram) is worked out once
// all of a run's programs have ended, and kept.
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cutplan/bound/bound.h"
#include "cutplan/output/output.h"
#include "cutplan/report/report.h"
#include "cutplan/runner/runner.h"
#include "cutplan/serve/serve.h"
#include "cutplan/solve/solve.h"

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr size_t no_job = static_cast<size_t>(-1);
constexpr double save_retry_seconds = 3;  // between tries to write a state file that failed

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Where the proof of a run's bounds stands. The result carries the proven bounds once they are
// there, the simple ones before.
enum class bound_stage {
    unasked,  // an earlier server's run not read yet
    waiting,  // queued for the thread that proves the bounds
    proving,
    proven,
    stopped,  // ended early by a Stop, a cancel or the server's end: weaker, still proven
    failed    // the task file could not be read
};

// The word of the result's JSON for a stage: "proving" (the simple bounds meanwhile),
// "proven", "stopped" or "none".
const char* bound_word(bound_stage b) {
    switch (b) {
        case bound_stage::proven:
            return "proven";
        case bound_stage::stopped:
            return "stopped";
        case bound_stage::failed:
            return "none";
        default:
            return "proving";
    }
}

// Whether bounds put on a result at stage a are those of stage b: the simple ones stand for
// every stage before the proof's end.
bool same_bounds(bound_stage a, bound_stage b) {
    return std::string(bound_word(a)) == bound_word(b);
}

// The result of a finished run: the best plan as solve picks it, with what the page shows and
// what its downloads are made of.
struct run_result {
    bool has_plan = false;
    bool final = true;    // all of the run's programs had ended; else the plans of those that had
                          // (the others still improving on them)
    std::string problem;  // why a run that wrote a plan has none to show: the reader's reason
                          // for its task file or its result files; "" when nothing is damaged
    std::string task_path;
    std::vector<program_plan> plans;  // each program's, as read back, without the bounds
    size_t best_index = 0;
    bool stopped = false;
    program_plan best;  // its program, result file and figures, with the bounds it carries
    bound_stage bound = bound_stage::unasked;  // the stage of the proof the bounds came from
    task_facts facts;
    item_labels labels;
    solve_run run;        // the order's title and folder, whether it was stopped
    ordered_json report;  // solve's JSON: the report's figures, the program, the others
    ordered_json cutting_list = ordered_json::array();
    ordered_json others = ordered_json::array();  // a line per other program
    ordered_json offcuts = nullptr;  // an order with a material: what the plan does with offcuts
};

struct live_run {
    run_state state;
    std::string dir;
    std::vector<size_t> job;  // the runner's job of each program; no_job for an earlier server's
    std::vector<std::string> notes;  // from the order
    order_units units;               // of its task: what its lengths' steps are
    std::string save_problem;  // why the state file could not be written last time; "" once it was
    double save_again = 0;     // when to try writing it again, seconds since the epoch
    std::shared_ptr<const run_result> result;  // once worked out
    long long version = 0;          // of what the result shows: counts the programs' ends, renames
    long long result_version = -1;  // the version the result was worked out at
    bound_stage bound = bound_stage::unasked;
    task_bounds bounds;  // once proven, or stopped early
    cost_proof cost;     // with offcuts offered, the bound on cost proven beside them
    std::shared_ptr<std::atomic<bool>> bound_stop = std::make_shared<std::atomic<bool>>(false);
};

// A task file that cannot be read, in the reader's words: "PATH: cannot be read" or
// "PATH:LINE: what".
std::string task_trouble(const std::string& path, const read_result& r) {
    if (r.status == read_status::cannot_open) return path + ": cannot be read";
    const file_error e = task_error(r);
    return path + (e.line > 0 ? ":" + std::to_string(e.line) : "") + ": " + e.what;
}

// Puts the bounds on the best plan and writes solve's JSON with them: the proven bounds once
// they are there (stage proven or stopped), the simple ones of the task before.
void put_bounds(run_result& out, bound_stage stage, const task_bounds& proven) {
    std::vector<program_plan> plans = out.plans;
    if (stage == bound_stage::proven || stage == bound_stage::stopped) {
        set_bounds(plans[out.best_index].figures, proven);
    } else {
        bound_options simple;
        simple.relaxation = false;
        set_bounds(plans[out.best_index].figures, bounds_of(out.facts, simple));
    }
    out.bound = stage;
    out.best = plans[out.best_index];
    out.report = solve_json(plans, out.best_index, out.facts, out.labels, out.run);
}

// The items of a group as the page writes them: equal lengths of one label once, with their
// count, in cutting order.
ordered_json group_pieces(const plan_group& g, const item_labels& labels) {
    ordered_json pieces = ordered_json::array();
    const auto row = [&](size_t k) {
        return k < g.labels.size() && !labels.empty() ? g.labels[k] : -1;
    };
    for (size_t k = 0; k < g.items.size();) {
        size_t same = k;
        while (same < g.items.size() && g.items[same] == g.items[k] && row(same) == row(k)) ++same;
        pieces.push_back({{"length", g.items[k]},
                          {"label", label_name(labels, g.items[k], row(k))},
                          {"count", same - k}});
        k = same;
    }
    return pieces;
}

// The time of a run on the clock, from its first program's start to its last one's end (or now,
// while one runs).
double run_seconds(const run_state& s, double now) {
    double first = 0, last = 0;
    for (const program_state& p : s.programs) {
        if (p.started > 0 && (first == 0 || p.started < first)) first = p.started;
        last = std::max(last, p.status == program_status::running ? now : p.ended);
    }
    return first > 0 && last > first ? last - first : 0.0;
}

bool program_active(const program_state& p) {
    return p.status == program_status::queued || p.status == program_status::running;
}

// Works out the result of a run from its files and its state alone (as well for a run of an
// earlier server): each ended program's plan read back as solve reads it, solve's choice of the
// best and its JSON with the bounds as far as they are proven, and the report's cutting list.
// While programs still run, the result is of the plans of those that ended (not final). Of a run
// that ended early, the best is among the plans of the programs that were not stopped: the plan
// that ended it cannot be beaten, and a stopped program's equal plan does not take its place.
std::shared_ptr<const run_result> result_of(const std::string& dir, const run_state& state,
                                            bound_stage stage, const task_bounds& proven) {
    auto out = std::make_shared<run_result>();
    out->task_path = dir + "/algoritmi/" + state.task + ".in";
    const read_result read = read_task_facts(out->task_path, -1, out->facts);
    if (read.status != read_status::ok) {
        out->problem = task_trouble(out->task_path, read);
        return out;
    }
    std::string text;
    file_error err;
    if (read_whole_file(labels_path(out->task_path), text)) read_labels(text, out->labels, err);
    read_units_beside(out->task_path, out->facts.units, err);
    run_offcuts oc;
    const bool with_offcuts = load_run_offcuts(dir, oc);
    if (with_offcuts)
        out->facts.origins = offcut_origins(oc.reserved, oc.material, out->facts.units, oc.offered);
    out->stopped = state.stops > 0;
    std::vector<bool> early;
    for (const program_state& p : state.programs) {
        if (program_active(p)) {
            out->final = false;
            continue;
        }
        // A program that never started is "not run", as solve says of one it never started.
        job_status s;
        s.state = p.started > 0 ? job_state::ended : job_state::waiting;
        s.outcome = {!p.plan, p.message};
        out->plans.push_back(plan_of_job(p.program, {dir, p.program, state.task}, s, out->task_path,
                                         out->facts, out->labels));
        early.push_back(p.stopped_early);
        out->stopped = out->stopped || (p.status == program_status::stopped && !p.stopped_early);
        if (p.plan && out->plans.back().status == plan_status::failed)
            out->problem +=
                (out->problem.empty() ? "" : "; ") + p.program + ": " + out->plans.back().message;
    }
    mark_stopped_early(out->plans, early);
    if (state.ended_early) {
        std::vector<program_plan> unstopped;
        std::vector<size_t> of;
        for (size_t k = 0; k < out->plans.size(); ++k)
            if (!out->plans[k].stopped_early) {
                unstopped.push_back(out->plans[k]);
                of.push_back(k);
            }
        const size_t best = best_plan(unstopped, oc.offered);
        out->best_index =
            best == unstopped.size() ? best_plan(out->plans, oc.offered) : of[best];
    } else {
        out->best_index = best_plan(out->plans, oc.offered);
    }
    if (out->best_index == out->plans.size()) return out;
    out->problem.clear();  // the others' damage is in their lines
    out->has_plan = true;
    // What people read names the order, never a folder: the files within the run folder.
    out->run.title = state.title;
    out->run.folder = dir;
    out->run.stopped = out->stopped;
    out->run.ended_early = state.ended_early && !out->stopped && out->final;
    out->run.seconds = run_seconds(state, 0);
    put_bounds(*out, stage, proven);
    const auto len = [&](long long steps) { return length_words(steps, out->facts.units); };
    for (const plan_group& g : out->best.figures.groups)
        out->cutting_list.push_back({{"count", g.count},
                                     {"stock_length", g.stock_length},
                                     {"leftover", g.leftover},
                                     {"bad", g.bad},
                                     {"offcut", g.offcut > 0 ? ordered_json(g.offcut) : nullptr},
                                     {"stock_text", len(g.stock_length)},
                                     {"leftover_text", len(g.leftover)},
                                     {"offcut_text", g.offcut > 0 ? len(g.offcut) : ""},
                                     {"items", items_text(g, out->facts, out->labels)},
                                     {"pieces", group_pieces(g, out->labels)}});
    if (with_offcuts) {
        const offcut_figures f =
            offcut_figures_of(out->best.figures, oc.order(), out->facts.cut_loss);
        ordered_json used = ordered_json::array(), kept = ordered_json::array();
        for (auto it = f.used_by_length.rbegin(); it != f.used_by_length.rend(); ++it)
            used.push_back(
                {{"length", it->first}, {"length_text", len(it->first)}, {"count", it->second}});
        for (auto it = f.freed.rbegin(); it != f.freed.rend(); ++it)
            kept.push_back(
                {{"length", it->first}, {"length_text", len(it->first)}, {"count", it->second}});
        out->offcuts = {{"material", oc.material},
                        {"line", offcut_line(f, out->facts.units)},
                        {"figures", offcut_json(f, oc.order())},
                        {"used", used},
                        {"new", kept},
                        {"offered", !oc.offered.empty()},
                        {"notes", oc.notes},
                        {"cut", oc.cut}};
    }
    for (size_t k = 0; k < out->plans.size(); ++k)
        if (k != out->best_index)
            out->others.push_back({{"program", out->plans[k].program},
                                   {"text", out->plans[k].program + ": " +
                                                program_brief(out->plans[k], out->facts)}});
    return out;
}

// Whether a plan among the ended programs' of a run is at both proven bounds (with offcuts
// offered, at the proven bound on cost: the bounds on length say nothing of it), so that the run
// may end: the index of the program whose plan it is, or state.programs.size().
size_t proven_optimal(const std::string& dir, const run_state& state, const task_bounds& bounds,
                      const cost_proof& cost) {
    run_offcuts oc;
    const bool with_offcuts = load_run_offcuts(dir, oc) && !oc.offered.empty();
    if (with_offcuts && !cost.cost) return state.programs.size();
    const std::string task_path = dir + "/algoritmi/" + state.task + ".in";
    task_facts facts;
    if (read_task_facts(task_path, -1, facts).status != read_status::ok)
        return state.programs.size();
    std::vector<program_plan> plans;
    std::vector<size_t> of;
    for (size_t k = 0; k < state.programs.size(); ++k) {
        const program_state& p = state.programs[k];
        if (p.status != program_status::done || !p.plan) continue;
        job_status s;
        s.state = job_state::ended;
        s.outcome = {false, p.message};
        plans.push_back(plan_of_job(p.program, {dir, p.program, state.task}, s, task_path, facts));
        of.push_back(k);
    }
    const size_t found =
        with_offcuts ? cost_optimal_plan(plans, cost) : optimal_plan(plans, bounds);
    return found == plans.size() ? state.programs.size() : of[found];
}

// The bounds of a run's task, taken from its folder's bounds.csv where they are kept, else
// proven and kept there (unless stop ended the proof early); with offcuts offered, the bound on
// cost after them (never kept); the stage they reached.
bound_stage prove_bounds(const std::string& dir, const std::string& task,
                         const std::function<bool()>& stop, task_bounds& b, cost_proof& cost) {
    const std::string path = dir + "/algoritmi/" + task + ".in";
    task_facts facts;
    if (read_task_facts(path, -1, facts).status != read_status::ok) return bound_stage::failed;
    std::vector<std::string> notes;  // rows left out are proven again and written without them
    bound_cache cache = read_folder_bounds(dir, notes);
    bool stopped = false, computed = false;
    bound_request request;
    request.stop = [&] { return stopped = stopped || stop(); };
    b = bounds_of_file(path, facts, -1, &cache, request, computed);
    std::string reason;
    if (computed) write_folder_bounds(cache, reason);  // not kept: proven again next time
    run_offcuts oc;
    if (load_run_offcuts(dir, oc) && !oc.offered.empty())
        cost = prove_cost_bound(path, facts, request.stop);
    return stopped ? bound_stage::stopped : bound_stage::proven;
}

bool active(const run_state& r) {
    for (const program_state& p : r.programs)
        if (p.status == program_status::queued || p.status == program_status::running) return true;
    return false;
}

}  // namespace

// How a program of a run ended, from the runner's judgement, the stops it was given and whether
// its result file holds a block more than before it started. A stop's words follow the file: two
// stops close together may find the program already writing, or done writing, its plan.
program_state program_end(const job_status& s, const std::string& program, bool block_written) {
    program_state p;
    p.program = program;
    p.cpu_seconds = s.cpu_seconds;
    p.plan = !s.outcome.failed;
    // A program that failed and said why ("Could not write result ... Exiting ...") failed
    // whatever stops it was given.
    const bool failed_of_itself = s.outcome.failed && WIFEXITED(s.wait_status) &&
                                  s.output.find("Exiting ...") != std::string::npos;
    if (s.cancelled) {
        p.status = program_status::cancelled;
        p.message = "it was cancelled before it started (taken out of the queue)";
    } else if ((s.termed || s.killed) && block_written && !failed_of_itself) {
        p.status = program_status::stopped;
        p.plan = true;
        p.message = "stopped: it wrote the plan found so far";
    } else if (s.killed && !failed_of_itself) {
        p.status = program_status::stopped;
        p.plan = false;
        p.message = "ended at once by a second stop, without a plan";
    } else if (s.termed && WIFSIGNALED(s.wait_status) && WTERMSIG(s.wait_status) == SIGTERM) {
        // A program ends of the SIGTERM itself only while it is still reading its task or
        // building its population; once searching, it catches it and writes its plan.
        p.status = program_status::stopped;
        p.plan = false;
        p.message = "stopped before its search began: it has no plan";
    } else if (s.outcome.failed) {
        p.status = program_status::failed;
        p.message = s.outcome.message;
    } else {
        p.status = program_status::done;
        p.message = s.outcome.message;
    }
    return p;
}

struct run_book::impl {
    std::string data_dir;
    std::vector<std::pair<std::string, std::string>> programs;  // name, path
    size_t slots = 1;

    std::mutex m;
    std::mutex offer_m;  // taken first: what a new run is offered from the store, a cut, an edit
    std::condition_variable wake;
    runner r{runner_options{true, true}};
    std::map<std::string, live_run> runs;
    std::vector<std::pair<std::string, size_t>> owner;  // runner job -> run id, program index
    std::vector<std::string> to_judge;  // runs whose plans may end them early (judge_early)
    bool stopping = false;              // the server is ending: nothing more starts
    bool quit = false;
    std::thread thread;

    // The proofs of the runs' bounds: one at a time, on a thread of their own at a low priority
    // (the programs come first), for a run as soon as it is posted, or when an earlier server's
    // run is first opened. A Stop, a cancel that leaves a run without a plan to come, and the
    // server's end stop a proof through the bound's stop function.
    std::deque<std::string> bound_queue;  // runs whose proof waits
    std::condition_variable bound_wake;
    std::atomic<bool> ending{false};  // the server ends: every proof stops
    std::thread bound_thread;

    // A message as the page shows it: the run's files named within the data folder, never by
    // the folder's own path ("run-3/algoritmi/order.in: cannot be read").
    std::string within_data(const std::string& text) const {
        const std::string folder = data_dir + "/";
        const bool absolute = !data_dir.empty() && data_dir[0] == '/';
        std::string out;
        size_t at = 0;
        for (size_t found; (found = text.find(folder, at)) != std::string::npos;) {
            // A relative folder's name is taken out only where a path begins.
            const bool path = absolute || found == 0 || text[found - 1] == ' ' ||
                              text[found - 1] == '"' || text[found - 1] == '(';
            out += text.substr(at, found - at) + (path ? "" : folder);
            at = found + folder.size();
        }
        out += text.substr(at);
        return absolute ? replaced(out, data_dir, "the data folder") : out;
    }

    static std::string replaced(std::string text, const std::string& what, const std::string& by) {
        for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += by.size())
            text.replace(at, what.size(), by);
        return text;
    }

    // Every text of an answer to the page, as within_data says it.
    void scrub(ordered_json& j) const {
        if (j.is_string()) {
            j = within_data(j.get<std::string>());
        } else if (j.is_structured()) {
            for (auto& v : j) scrub(v);
        }
    }

    std::string path_of(const std::string& program) const {
        for (const auto& [name, path] : programs)
            if (name == program) return path;
        return "";
    }

    // Writes the run's state file. A failure (a full disk) is shown, and the thread that follows
    // the programs tries again every few seconds, so that the file comes to say how the run ended
    // once it can be written.
    void save(live_run& lr) {
        std::string reason;
        lr.save_problem.clear();
        if (save_state(lr.dir, lr.state, reason)) return;
        lr.save_problem = "This run's state file cannot be written (" + reason +
                          "): it is written again every few seconds until it can be; a server "
                          "started before then would not know how the run ended.";
        lr.save_again = now_seconds() + save_retry_seconds;
    }

    void ended(size_t k) {
        const auto& [id, index] = owner[k];
        live_run& lr = runs.at(id);
        program_state& p = lr.state.programs[index];
        const job_status& s = r.status(k);
        std::string text;
        const bool written = !s.cancelled && read_whole_file(result_path(r.job(k)), text) &&
                             count_blocks(text) > s.blocks_before;
        const program_state end = program_end(s, p.program, written);
        p.status = end.status;
        p.message = end.message;
        p.plan = end.plan;
        p.cpu_seconds = end.cpu_seconds;
        p.ended = now_seconds();
        if (p.stopped_early) {
            // Stopped by no one: another program's plan was proven optimal.
            p.message = p.status == program_status::cancelled
                            ? "not run: another plan was proven optimal first"
                        : p.plan ? "stopped once another plan was proven optimal; it wrote the "
                                   "plan found so far"
                                 : "stopped once another plan was proven optimal, before its "
                                   "search began";
        } else if (p.status == program_status::done && p.plan && active(lr.state) &&
                   lr.state.stops == 0) {
            to_judge.push_back(lr.state.id);  // its plan may end the run
        }
        ++lr.version;
        save(lr);
    }

    // Ends a run as soon as a program's plan is at both proven bounds: the programs still
    // running are stopped as a first Stop stops them (each writes the plan found so far), those
    // waiting are taken out of the queue; none of it counts as a stop. Under the lock.
    void end_early(live_run& lr) {
        lr.state.ended_early = true;
        for (size_t p = 0; p < lr.state.programs.size(); ++p) {
            program_state& ps = lr.state.programs[p];
            if (!program_active(ps)) continue;
            ps.stopped_early = true;
            const size_t k = lr.job[p];
            if (k == no_job) continue;
            const job_state js = r.status(k).state;
            if (js == job_state::waiting) {
                r.cancel(k);
                ended(k);
            } else if (js == job_state::running) {
                r.terminate(k);
            }
        }
        save(lr);
    }

    // The runs whose plans may now end them early (a program ended with a plan, or the bound was
    // proven), judged outside the lock: reading the plans back takes a while. lock is held on
    // entry and on return.
    void judge_early(std::unique_lock<std::mutex>& lock) {
        std::vector<std::string> ids;
        ids.swap(to_judge);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (const std::string& id : ids) {
            const auto found = runs.find(id);
            if (found == runs.end()) continue;
            live_run& lr = found->second;
            if (!active(lr.state) || lr.state.stops > 0 || lr.state.ended_early ||
                lr.bound != bound_stage::proven)
                continue;
            const run_state state = lr.state;
            const std::string dir = lr.dir;
            const task_bounds bounds = lr.bounds;
            const cost_proof cost = lr.cost;
            lock.unlock();
            const size_t optimal = proven_optimal(dir, state, bounds, cost);
            lock.lock();
            const auto again = runs.find(id);
            if (optimal == state.programs.size() || again == runs.end()) continue;
            live_run& now = again->second;
            // A Stop that came meanwhile has its way.
            if (active(now.state) && now.state.stops == 0 && !now.state.ended_early) end_early(now);
        }
    }

    // Queues the proof of the run's bounds unless it was asked before. Under the lock.
    void ask_bound(live_run& lr) {
        if (lr.bound != bound_stage::unasked || !lr.state.problem.empty()) return;
        lr.bound = bound_stage::waiting;
        bound_queue.push_back(lr.state.id);
        bound_wake.notify_all();
    }

    // Whether a program of the run may still give a plan, or gave one. Under the lock.
    static bool plan_to_come(const live_run& lr) {
        for (const program_state& p : lr.state.programs)
            if (p.plan || p.status == program_status::queued || p.status == program_status::running)
                return true;
        return false;
    }

    void prove_loop() {
        // Below the programs, which the proof must not slow: it takes what they leave.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        std::unique_lock<std::mutex> lock(m);
        while (true) {
            bound_wake.wait(lock, [&] { return quit || !bound_queue.empty(); });
            if (quit) return;
            const std::string id = bound_queue.front();
            bound_queue.pop_front();
            const auto found = runs.find(id);
            if (found == runs.end()) continue;  // deleted meanwhile
            live_run& lr = found->second;
            lr.bound = bound_stage::proving;
            const std::string dir = lr.dir, task = lr.state.task;
            const std::shared_ptr<std::atomic<bool>> stop = lr.bound_stop;
            lock.unlock();
            // A proof stopped before it began ends at once, with the bounds kept or the simple.
            task_bounds b;
            cost_proof cost;
            const bound_stage stage = prove_bounds(
                dir, task, [&] { return stop->load() || ending.load(); }, b, cost);
            lock.lock();
            const auto again = runs.find(id);
            if (again == runs.end()) continue;
            live_run& done = again->second;
            done.bounds = b;
            done.cost = cost;
            done.bound = stage;
            // A plan in already may be at the bounds now proven.
            if (stage == bound_stage::proven && active(done.state)) {
                to_judge.push_back(id);
                wake.notify_all();
            }
        }
    }

    // The thread that starts and follows the programs; the only one that calls the runner's
    // start, so that each program's death signal is tied to a thread that outlives it.
    void loop() {
        std::unique_lock<std::mutex> lock(m);
        while (!quit) {
            if (!stopping)
                for (const size_t k : r.start_waiting(slots)) {
                    const auto& [id, index] = owner[k];
                    live_run& lr = runs.at(id);
                    program_state& p = lr.state.programs[index];
                    if (r.status(k).state == job_state::ended) {
                        ended(k);  // it could not start
                        continue;
                    }
                    p.status = program_status::running;
                    p.started = now_seconds();
                    save(lr);
                }
            for (const size_t k : r.wait(0)) ended(k);
            if (!to_judge.empty() && !stopping) judge_early(lock);
            const double now = now_seconds();
            for (auto& [id, lr] : runs)
                if (!lr.save_problem.empty() && now >= lr.save_again) save(lr);
            for (size_t k = 0; k < r.size(); ++k)
                if (r.status(k).state == job_state::running)
                    runs.at(owner[k].first).state.programs[owner[k].second].cpu_seconds =
                        r.status(k).cpu_seconds;
            wake.wait_for(lock, std::chrono::milliseconds(r.running() > 0 ? 50 : 250));
        }
    }

    // The order's tables, back from the run's task, label and unit files, as the page wrote them:
    // lengths in the order's unit and decimal mark, a row per label of a length with its count.
    static bool order_of(const std::string& dir, const std::string& task, ordered_json& order,
                         int& status, std::string& problem) {
        order = {{"stock", ordered_json::array()}, {"items", ordered_json::array()}};
        task_file t;
        const std::string task_path = dir + "/algoritmi/" + task + ".in";
        const read_result read = read_task_file(task_path, t);
        if (read.status != read_status::ok) {
            status = 409;
            problem = task_trouble(task_path, read);
            return false;
        }
        std::string text;
        item_labels labels;
        order_units units;
        file_error err;
        if (read_whole_file(labels_path(task_path), text)) read_labels(text, labels, err);
        read_units_beside(task_path, units, err);
        const auto len = [&](long long steps) { return length_words(steps, units); };
        order["unit"] = unit_name(units.unit);
        order["decimal_mark"] = units.decimal_comma ? "comma" : "point";
        order["cut_loss"] = len(t.cut_loss);
        order["threshold"] = len(t.gd_cut);
        for (const task_line& s : t.stock_lines)
            order["stock"].push_back(
                {{"length", len(s.length)},
                 {"quantity", s.count == -1 ? std::string() : std::to_string(s.count)}});
        for (const task_line& i : t.item_lines) {
            const auto l = labels.find(i.length);
            bool counted = l != labels.end();
            if (counted)
                for (const label_row& r : l->second) counted = counted && r.count >= 0;
            if (!counted) {
                // An older side file: the labels of a length in one cell.
                std::string label;
                if (l != labels.end())
                    for (const label_row& r : l->second)
                        label += (label.empty() ? "" : " / ") + r.label;
                order["items"].push_back({{"length", len(i.length)},
                                          {"quantity", std::to_string(i.count)},
                                          {"label", label}});
                continue;
            }
            for (const label_row& r : l->second)
                order["items"].push_back({{"length", len(i.length)},
                                          {"quantity", std::to_string(r.count)},
                                          {"label", r.label}});
        }
        return true;
    }

    // The result of a run, worked out outside the lock (reading the plans back and the report's
    // figures may take a while): once a program has ended with a plan (not final while others
    // run), again as programs end or the run is renamed, and again with the bounds when their
    // proof ends. With want_bound the proof is asked for; the result carries the simple bounds
    // until it is done. Null before a plan is in, or when there is no such run or its state is
    // damaged.
    std::shared_ptr<const run_result> result_for(const std::string& id, bool want_bound) {
        run_state state;
        std::string dir;
        bound_stage stage;
        task_bounds bounds;
        std::shared_ptr<const run_result> base;
        long long version = 0;
        {
            std::lock_guard<std::mutex> lock(m);
            const auto found = runs.find(id);
            if (found == runs.end()) return nullptr;
            live_run& lr = found->second;
            if (!lr.state.problem.empty()) return nullptr;
            if (active(lr.state)) {
                bool any = false;
                for (const program_state& p : lr.state.programs)
                    any = any || (!program_active(p) && p.plan);
                if (!any) return nullptr;
            }
            if (want_bound) ask_bound(lr);
            const bool current = lr.result && lr.result_version == lr.version;
            if (current && (!lr.result->has_plan || same_bounds(lr.result->bound, lr.bound)))
                return lr.result;
            state = lr.state;
            dir = lr.dir;
            stage = lr.bound;
            bounds = lr.bounds;
            version = lr.version;
            if (current) base = lr.result;
        }
        std::shared_ptr<const run_result> worked_out;
        if (base) {
            auto with_bounds = std::make_shared<run_result>(*base);
            put_bounds(*with_bounds, stage, bounds);
            worked_out = with_bounds;
        } else {
            worked_out = result_of(dir, state, stage, bounds);
        }
        std::lock_guard<std::mutex> lock(m);
        const auto found = runs.find(id);
        if (found == runs.end()) return worked_out;
        live_run& lr = found->second;
        // Of results worked out at once, the one of the latest version and bounds stays.
        if (version == lr.version && (!lr.result || lr.result_version != version ||
                                      same_bounds(worked_out->bound, lr.bound))) {
            lr.result = worked_out;
            lr.result_version = version;
        }
        return worked_out;
    }

    size_t queue_position(size_t k) const { return r.queue_position(k); }

    // The store rows held by the runs that are queued or running, but except's.
    std::vector<offcut_row> held_offcuts(const std::string& except) {
        std::vector<std::string> dirs;
        {
            std::lock_guard<std::mutex> lock(m);
            for (const auto& [id, lr] : runs)
                if (id != except && active(lr.state)) dirs.push_back(lr.dir);
        }
        std::vector<offcut_row> held;
        for (const std::string& dir : dirs) {
            run_offcuts oc;
            if (load_run_offcuts(dir, oc))
                held.insert(held.end(), oc.reserved.begin(), oc.reserved.end());
        }
        return held;
    }

    ordered_json summary(live_run& lr) {
        const run_state& s = lr.state;
        ordered_json j{
            {"id", s.id}, {"title", s.title}, {"created", s.created}, {"status", run_status(s)}};
        if (!s.problem.empty()) {
            j["problem"] = "This run's " + s.problem + ".";
        } else if (lr.result && !lr.result->has_plan && !lr.result->problem.empty()) {
            j["status"] = "damaged";
            j["problem"] = "This run's plan cannot be read: " + lr.result->problem;
        }
        ordered_json programs = ordered_json::array();
        for (const program_state& p : s.programs)
            programs.push_back({{"program", p.program}, {"status", status_name(p.status)}});
        j["programs"] = std::move(programs);
        // The plan's verdict, so that the list marks a run whose plan is incomplete.
        if (lr.result && lr.result->has_plan && lr.result->final) {
            const plan_figures& f = lr.result->best.figures;
            j["pieces"] = f.pieces;
            j["plan"] = !f.valid ? "invalid" : !f.complete ? "incomplete" : "complete";
        }
        j["ended_early"] = s.ended_early;
        return j;
    }
};

run_book::run_book(std::string data_dir, std::vector<std::pair<std::string, std::string>> programs,
                   int jobs)
    : d_(new impl), jobs_(jobs > 0 ? jobs : 1) {
    d_->data_dir = std::move(data_dir);
    d_->programs = std::move(programs);
    d_->slots = static_cast<size_t>(jobs_);
}

run_book::~run_book() {
    stop_all(true);
    finish();
}

void run_book::open() {
    std::lock_guard<std::mutex> lock(d_->m);
    remove_unfinished_runs(d_->data_dir);
    for (run_state& s : load_runs(d_->data_dir)) {
        live_run lr;
        lr.dir = d_->data_dir + "/" + s.id;
        lr.job.assign(s.programs.size(), no_job);
        lr.state = std::move(s);
        file_error err;
        read_units_beside(lr.dir + "/algoritmi/" + lr.state.task + ".in", lr.units, err);
        // What an earlier server left running is now known to have ended: say so in its file.
        bool interrupted = false;
        for (const program_state& p : lr.state.programs)
            interrupted = interrupted || p.status == program_status::interrupted;
        if (interrupted && lr.state.problem.empty()) d_->save(lr);
        const std::string id = lr.state.id;
        d_->runs.emplace(id, std::move(lr));
    }
    d_->thread = std::thread([this] { d_->loop(); });
    d_->bound_thread = std::thread([this] { d_->prove_loop(); });
}

void run_book::stop_all(bool at_once) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->stopping = true;
    d_->ending = true;
    for (size_t k = 0; k < d_->r.size(); ++k) {
        const job_state s = d_->r.status(k).state;
        if (s == job_state::waiting) {
            d_->r.cancel(k);
            d_->ended(k);
        } else if (s == job_state::running) {
            if (at_once)
                d_->r.kill_job(k);
            else
                d_->r.terminate(k);
        }
    }
    d_->wake.notify_all();
}

bool run_book::idle() {
    std::lock_guard<std::mutex> lock(d_->m);
    return d_->r.running() == 0;
}

void run_book::finish() {
    {
        std::lock_guard<std::mutex> lock(d_->m);
        d_->quit = true;
        d_->ending = true;
        d_->wake.notify_all();
        d_->bound_wake.notify_all();
    }
    if (d_->thread.joinable()) d_->thread.join();
    if (d_->bound_thread.joinable()) d_->bound_thread.join();
    // A last try for the state files that could not be written.
    std::lock_guard<std::mutex> lock(d_->m);
    for (auto& [id, lr] : d_->runs)
        if (!lr.save_problem.empty()) d_->save(lr);
}

std::vector<std::string> run_book::program_names() const {
    std::vector<std::string> names;
    for (const auto& p : d_->programs) names.push_back(p.first);
    return names;
}

namespace {

// The shortest freed piece an order keeps, in its steps: the minimum as written, rounded up; by
// default longer than the threshold.
long long min_keep_of(const page_order& order, const order_units& units, int threshold) {
    written_length l;
    std::string why;
    if (csv_trimmed(order.min_offcut).empty() ||
        !read_setting_length(order.min_offcut, "minimum offcut", order.settings.format, l, why))
        return static_cast<long long>(threshold) + 1;
    long long steps = steps_of_length(l, units.unit, units);
    const written_length back = length_of_steps(steps, units, units.unit);
    if (static_cast<__int128>(back.num) * l.den < static_cast<__int128>(l.num) * back.den) ++steps;
    return std::max<long long>(1, steps);
}

}  // namespace

bool run_book::add(const page_order& given, std::string& id, int& status, std::string& problem) {
    // An order of a material is offered the store's offcuts that no queued or running run holds,
    // and holds those it is offered from here on: one offer at a time.
    std::unique_lock<std::mutex> offer_lock(d_->offer_m, std::defer_lock);
    page_order order = given;
    run_offcuts oc;
    const bool with_offcuts = !order.material.empty();
    if (with_offcuts) {
        offer_lock.lock();
        oc.material = order.material;
        order_units units;
        file_error err;
        if (!order.task.units.empty()) read_units(order.task.units, units, err);
        oc.min_keep = min_keep_of(order, units, order.threshold);
        offcut_store store;
        if (!load_offcut_store(offcut_store_path(d_->data_dir), store, err)) {
            oc.notes.push_back("The offcut store cannot be read (offcuts.csv" +
                               (err.line > 0 ? ":" + std::to_string(err.line) : "") + ": " +
                               err.what + "): this order is planned without offcuts.");
        } else if (order.use_offcuts) {
            const offcut_store available = without_reserved(store, d_->held_offcuts(""));
            run_task task;
            std::vector<input_message> faults, notes;
            offcut_order offered{order.material, {}, {}, oc.min_keep};
            std::vector<task_line> stock;
            const task_extension extend = [&](imported_task& t, run_task& run,
                                              std::vector<input_message>& n) {
                long long pieces = 0;
                std::set<int> bars;
                for (const task_line& i : t.items) pieces += i.count;
                for (const task_line& b : t.stock) bars.insert(b.length);
                const offcut_offer offer =
                    offer_offcuts(available, order.material, t.units, bars, pieces);
                offer_to_task(offer, -1, t, run, offered, n, "Offcuts");
                stock = t.stock;
            };
            if (task_of_tables("Stock", order.stock_text, "Items", order.items_text,
                               order.settings, -1, task, faults, notes, extend)) {
                task.name = order.task.name;
                order.task = task;
                oc.offered = offered.offered;
                oc.bars = offered.bars;
                oc.reserved = reserve_offer(available, oc, units, stock);
                for (const input_message& n : notes)
                    if (n.input == "Offcuts") oc.notes.push_back(n.error.what);
            }
        }
    }
    run_setup setup;
    setup.task = order.task;
    if (with_offcuts) setup.extras = run_offcuts_files(oc);
    setup.programs = order.programs;
    run_state s;
    s.title = order.title;
    s.created = now_seconds();
    s.task = order.task.name;
    s.budget = order.settings.seconds;
    s.cut_loss = order.cut_loss;
    s.threshold = order.threshold;
    for (const std::string& name : order.programs)
        s.programs.push_back({name, program_status::queued, "", false, 0, 0, 0});
    // A run that cannot be written is no run, and the order stays on the page.
    std::string reason;
    if (!make_run(d_->data_dir, setup, s, reason)) {
        status = 507;
        problem = "the run cannot be written to the data folder: " + reason;
        return false;
    }
    id = s.id;
    const std::string dir = d_->data_dir + "/" + id;
    std::lock_guard<std::mutex> lock(d_->m);
    if (d_->stopping) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        status = 503;
        problem = "the server is stopping";
        return false;
    }
    live_run lr;
    lr.dir = dir;
    lr.state = s;
    lr.notes = order.notes;
    file_error err;
    if (!order.task.units.empty()) read_units(order.task.units, lr.units, err);
    for (size_t p = 0; p < order.programs.size(); ++p) {
        lr.job.push_back(d_->r.add({dir, d_->path_of(order.programs[p]), s.task}));
        d_->owner.emplace_back(id, p);
    }
    d_->ask_bound(d_->runs.emplace(id, std::move(lr)).first->second);
    d_->wake.notify_all();
    return true;
}

ordered_json run_book::list() {
    // The results the list shows (pieces) are worked out first, each outside the lock.
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        for (const auto& [id, lr] : d_->runs)
            if ((!lr.result || lr.result_version != lr.version) && !active(lr.state) &&
                lr.state.problem.empty())
                ids.push_back(id);
    }
    for (const std::string& id : ids) d_->result_for(id, false);
    std::lock_guard<std::mutex> lock(d_->m);
    ordered_json runs = ordered_json::array();
    size_t running = 0, waiting = 0;
    for (auto& [id, lr] : d_->runs) {
        runs.push_back(d_->summary(lr));
        for (const program_state& p : lr.state.programs) {
            running += p.status == program_status::running;
            waiting += p.status == program_status::queued;
        }
    }
    std::stable_sort(runs.begin(), runs.end(), [](const ordered_json& a, const ordered_json& b) {
        return a["created"].get<double>() < b["created"].get<double>();
    });
    d_->scrub(runs);
    return ordered_json{{"runs", std::move(runs)},
                        {"queue", {{"running", running}, {"waiting", waiting}}},
                        {"jobs", jobs_},
                        {"programs", program_names()},
                        {"default_programs", page_default_programs()}};
}

bool run_book::detail(const std::string& id, ordered_json& out) {
    const std::shared_ptr<const run_result> res = d_->result_for(id, true);
    std::lock_guard<std::mutex> lock(d_->m);
    const auto found = d_->runs.find(id);
    if (found == d_->runs.end()) return false;
    live_run& lr = found->second;
    const run_state& s = lr.state;
    out = d_->summary(lr);
    out["task"] = s.task;
    out["budget"] = s.budget;
    out["cut_loss"] = s.cut_loss;
    out["threshold"] = s.threshold;
    // What the steps are, and the cut loss and threshold as the order wrote them.
    out["unit"] = unit_name(lr.units.unit);
    out["scale"] = step_value(lr.units);
    out["decimal_comma"] = lr.units.decimal_comma;
    out["fractions"] = lr.units.fractions;
    out["step_num"] = lr.units.step_num;
    out["step_den"] = lr.units.step_den;
    out["cut_loss_text"] = length_words(s.cut_loss, lr.units);
    out["threshold_text"] = length_words(s.threshold, lr.units);
    out["stops"] = s.stops;
    ordered_json programs = ordered_json::array();
    for (size_t p = 0; p < s.programs.size(); ++p) {
        const program_state& ps = s.programs[p];
        ordered_json j{{"program", ps.program},
                       {"status", status_name(ps.status)},
                       {"message", ps.message},
                       {"cpu_seconds", ps.cpu_seconds},
                       {"stopped_early", ps.stopped_early}};
        if (ps.status == program_status::queued && lr.job[p] != no_job)
            j["queue_position"] = d_->queue_position(lr.job[p]);
        programs.push_back(std::move(j));
    }
    out["programs"] = std::move(programs);
    out["elapsed_seconds"] = run_seconds(s, now_seconds());
    ordered_json messages = ordered_json::array();
    if (out.contains("problem")) messages.push_back(out["problem"]);
    if (!lr.save_problem.empty()) messages.push_back(lr.save_problem);
    for (const program_state& ps : s.programs)
        if (!ps.message.empty()) messages.push_back(ps.program + ": " + ps.message);
    out["messages"] = std::move(messages);
    // The order's material heads its printed plan and sheets.
    if (res && res->offcuts.is_object() && res->offcuts.contains("material"))
        out["material"] = res->offcuts["material"];
    out["result"] = nullptr;
    // The first plan in is shown at once; final once every program has ended.
    if (res && res->has_plan)
        out["result"] = {{"program", res->best.program}, {"final", res->final},
                         {"report", res->report},        {"cutting_list", res->cutting_list},
                         {"others", res->others},        {"bound", bound_word(res->bound)},
                         {"offcuts", res->offcuts}};
    d_->scrub(out);
    return true;
}

bool run_book::order(const std::string& id, ordered_json& out, int& status, std::string& problem) {
    std::string dir, task;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        const auto found = d_->runs.find(id);
        if (found == d_->runs.end()) {
            status = 404;
            problem = "no run " + id;
            return false;
        }
        // A damaged state names no task that may be read.
        if (!found->second.state.problem.empty()) {
            status = 409;
            problem = id + "'s " + found->second.state.problem;
            return false;
        }
        dir = found->second.dir;
        task = found->second.state.task;
    }
    const bool ok = impl::order_of(dir, task, out, status, problem);
    problem = d_->within_data(problem);
    return ok;
}

bool run_book::rename(const std::string& id, const std::string& wanted, std::string& title,
                      int& status, std::string& problem) {
    std::lock_guard<std::mutex> lock(d_->m);
    const auto found = d_->runs.find(id);
    if (found == d_->runs.end()) {
        status = 404;
        problem = "no run " + id;
        return false;
    }
    live_run& lr = found->second;
    if (!lr.state.problem.empty()) {
        status = 409;
        problem = id + "'s " + lr.state.problem + ": it cannot be renamed";
        return false;
    }
    title = page_title(wanted);
    lr.state.title = title;
    ++lr.version;  // the result's titles and names
    d_->save(lr);
    return true;
}

bool run_book::remove(const std::string& id, int& status, std::string& problem) {
    std::lock_guard<std::mutex> lock(d_->m);
    const auto found = d_->runs.find(id);
    if (found == d_->runs.end()) {
        status = 404;
        problem = "no run " + id;
        return false;
    }
    live_run& lr = found->second;
    if (active(lr.state)) {
        status = 409;
        problem = id + (run_status(lr.state) == "queued" ? " waits in the queue" : " is running") +
                  ": stop it before deleting it";
        return false;
    }
    // Its proof ends, and finds the run gone.
    lr.bound_stop->store(true);
    std::string reason;
    if (!delete_run(d_->data_dir, id, reason)) {
        status = 500;
        problem = d_->within_data(reason);
        return false;
    }
    d_->runs.erase(found);
    return true;
}

bool run_book::stop(const std::string& id) {
    std::lock_guard<std::mutex> lock(d_->m);
    const auto found = d_->runs.find(id);
    if (found == d_->runs.end()) return false;
    live_run& lr = found->second;
    lr.bound_stop->store(true);
    if (!active(lr.state)) return true;
    ++lr.state.stops;
    for (const size_t k : lr.job) {
        if (k == no_job) continue;
        const job_state s = d_->r.status(k).state;
        if (s == job_state::waiting) {
            d_->r.cancel(k);
            d_->ended(k);
        } else if (s == job_state::running) {
            if (lr.state.stops >= 2)
                d_->r.kill_job(k);
            else
                d_->r.terminate(k);
        }
    }
    d_->save(lr);
    d_->wake.notify_all();
    return true;
}

bool run_book::cancel(const std::string& id, const std::string& program, std::string& problem) {
    std::lock_guard<std::mutex> lock(d_->m);
    const auto found = d_->runs.find(id);
    if (found == d_->runs.end()) {
        problem = "no run " + id;
        return false;
    }
    live_run& lr = found->second;
    for (size_t p = 0; p < lr.state.programs.size(); ++p) {
        if (lr.state.programs[p].program != program) continue;
        const size_t k = lr.job[p];
        if (k == no_job || d_->r.status(k).state != job_state::waiting) {
            problem = program + " of " + id + " is not waiting in the queue";
            return false;
        }
        d_->r.cancel(k);
        d_->ended(k);
        if (!impl::plan_to_come(lr)) lr.bound_stop->store(true);
        d_->wake.notify_all();
        return true;
    }
    problem = id + " has no program " + program;
    return false;
}

bool run_book::file(const std::string& id, const std::string& kind, std::string& content,
                    std::string& type, int& status, std::string& problem) {
    const std::shared_ptr<const run_result> res = d_->result_for(id, true);
    if (!res || !res->has_plan) {
        std::lock_guard<std::mutex> lock(d_->m);
        const auto found = d_->runs.find(id);
        status = 404;
        if (found == d_->runs.end()) {
            problem = "no run " + id;
        } else if (!found->second.state.problem.empty()) {
            status = 409;
            problem = id + "'s " + found->second.state.problem;
        } else if (res && !res->problem.empty()) {
            status = 409;
            problem = id + "'s plan cannot be read: " + res->problem;
        } else {
            problem = id + " has no plan" + (active(found->second.state) ? " yet" : "");
        }
        problem = d_->within_data(problem);
        return false;
    }
    const program_plan& b = res->best;
    bool read = true;
    if (kind == "task") {
        read = read_whole_file(res->task_path, content);
        type = "text/plain; charset=utf-8";
    } else if (kind == "result") {
        read = read_whole_file(b.source.result_path, content);
        type = "text/plain; charset=utf-8";
    } else if (kind == "csv") {
        content = report_csv(res->facts, b.figures, res->labels);
        type = "text/csv; charset=utf-8";
    } else if (kind == "cuts") {
        content = cuts_csv(res->facts, b.figures, res->labels);
        type = "text/csv; charset=utf-8";
    } else if (kind == "svg") {
        content = report_svg(source_in_run(b.source, res->run), res->facts, b.figures, res->labels);
        type = "image/svg+xml";
    } else {
        content = json_text(res->report);
        type = "application/json; charset=utf-8";
    }
    if (!read) {
        status = 500;
        problem = "the " + kind + " file of " + id + " cannot be read";
        return false;
    }
    return true;
}

bool run_book::cut(const std::string& id, bool undo, int& status, std::string& problem) {
    std::lock_guard<std::mutex> offer_lock(d_->offer_m);
    std::string dir, title;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        const auto found = d_->runs.find(id);
        if (found == d_->runs.end()) {
            status = 404;
            problem = "no run " + id;
            return false;
        }
        if (active(found->second.state)) {
            status = 409;
            problem = id + " has not ended: mark it as cut once it has";
            return false;
        }
        dir = found->second.dir;
        title = found->second.state.title;
    }
    run_offcuts oc;
    if (!load_run_offcuts(dir, oc)) {
        status = 409;
        problem = "this order names no material: its offcuts are not kept";
        return false;
    }
    bool ok;
    if (undo) {
        ok = uncut_run_offcuts(d_->data_dir, dir, problem);
    } else {
        const std::shared_ptr<const run_result> res = d_->result_for(id, false);
        if (!res || !res->has_plan || !res->best.figures.valid) {
            status = 409;
            problem = id + " has no valid plan to cut";
            return false;
        }
        const offcut_figures f =
            offcut_figures_of(res->best.figures, oc.order(), res->facts.cut_loss);
        ok = cut_run_offcuts(d_->data_dir, dir, oc, f, res->facts.units, d_->held_offcuts(id),
                             title, problem);
    }
    if (!ok) {
        status = 409;
        problem = d_->within_data(problem);
        return false;
    }
    std::lock_guard<std::mutex> lock(d_->m);
    const auto found = d_->runs.find(id);
    if (found != d_->runs.end()) ++found->second.version;
    return true;
}

ordered_json run_book::offcuts() {
    offcut_store store;
    file_error err;
    ordered_json out{{"rows", ordered_json::array()}, {"problem", ""}};
    if (!load_offcut_store(offcut_store_path(d_->data_dir), store, err)) {
        out["problem"] = "The offcut store cannot be read (offcuts.csv" +
                         (err.line > 0 ? ":" + std::to_string(err.line) : "") + ": " + err.what +
                         ").";
        return out;
    }
    std::vector<offcut_row> held = d_->held_offcuts("");
    ordered_json rows = offcut_rows_json(store.rows);
    for (size_t k = 0; k < store.rows.size(); ++k) {
        long long reserved = 0;
        for (offcut_row& h : held)
            if (same_offcut(h, store.rows[k]) && h.count > 0) {
                const long long n = std::min(h.count, store.rows[k].count - reserved);
                reserved += n;
                h.count -= n;
            }
        rows[k]["reserved"] = reserved;
    }
    out["rows"] = std::move(rows);
    return out;
}

bool run_book::offcuts_csv(std::string& text, std::string& problem) {
    offcut_store store;
    file_error err;
    if (!load_offcut_store(offcut_store_path(d_->data_dir), store, err)) {
        problem = "offcuts.csv" + (err.line > 0 ? ":" + std::to_string(err.line) : "") + ": " +
                  err.what;
        return false;
    }
    text = offcut_store_text(store);
    return true;
}

bool run_book::edit_offcut(size_t index, const nlohmann::json& row, long long count, int& status,
                           std::string& problem) {
    std::lock_guard<std::mutex> offer_lock(d_->offer_m);
    if (count < 0 || count > INT_MAX) {
        status = 400;
        problem = "count " + std::to_string(count) + ": a count is 0 (scrapped) or more";
        return false;
    }
    const std::vector<offcut_row> held = d_->held_offcuts("");
    std::string reason;
    const bool ok = update_offcut_store(
        offcut_store_path(d_->data_dir),
        [&](offcut_store& store, std::string& why) {
            if (index >= store.rows.size()) {
                why = "the store has changed since it was shown: look at it again";
                return false;
            }
            const ordered_json now = offcut_rows_json(store.rows);
            const auto same = [&](const char* key) {
                return row.contains(key) && now[index].contains(key) &&
                       row[key] == nlohmann::json(now[index][key]);
            };
            if (!same("material") || !same("length") ||
                !same("unit") || !same("origin")) {
                why = "the store has changed since it was shown: look at it again";
                return false;
            }
            long long reserved = 0;
            for (const offcut_row& h : held)
                if (same_offcut(h, store.rows[index])) reserved += h.count;
            if (count < std::min(reserved, store.rows[index].count)) {
                why = std::to_string(reserved) +
                      " of these offcuts are held by an order that is queued or running: stop it "
                      "first, or keep at least as many";
                return false;
            }
            if (count == 0) {
                store.rows.erase(store.rows.begin() + static_cast<long>(index));
            } else {
                store.rows[index].count = count;
            }
            return true;
        },
        reason);
    if (!ok) {
        status = 409;
        problem = d_->within_data(reason);
    }
    return ok;
}
