// The runs of the page: each order becomes a run folder of solve's layout, its programs join the
// runner's queue and one thread of the server starts them (each in a process group of its own,
// killed if the server dies) and follows them to their end. Every change is written to the run's
// state file; the result (the best plan, the report's figures, the diagram) is worked out once
// all of a run's programs have ended, and kept.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The result of a finished run: the best plan as solve picks it, with what the page shows and
// what its downloads are made of.
struct run_result {
    bool has_plan = false;
    std::string task_path;
    program_plan best;  // its program, result file and figures
    task_facts facts;
    item_labels labels;
    solve_run run;        // the order's title and folder, whether it was stopped
    ordered_json report;  // solve's JSON: the report's figures, the program, the others
    ordered_json cutting_list = ordered_json::array();
    ordered_json others = ordered_json::array();  // a line per other program
};

struct live_run {
    run_state state;
    std::string dir;
    std::vector<size_t> job;  // the runner's job of each program; no_job for an earlier server's
    std::vector<std::string> notes;            // from the order
    order_units units;                         // of its task: what its lengths' steps are
    std::string save_problem;                  // why the state file could not be written last time
    std::shared_ptr<const run_result> result;  // once worked out
};

// Works out the result of a run whose programs have all ended, from its files and its state alone
// (as well for a run of an earlier server): each program's plan read back as solve reads it,
// solve's choice of the best and its JSON, and the report's cutting list.
std::shared_ptr<const run_result> result_of(const std::string& dir, const run_state& state) {
    auto out = std::make_shared<run_result>();
    out->task_path = dir + "/algoritmi/" + state.task + ".in";
    if (read_task_facts(out->task_path, -1, out->facts).status != read_status::ok) return out;
    std::string text;
    file_error err;
    if (read_whole_file(labels_path(out->task_path), text)) read_labels(text, out->labels, err);
    read_units_beside(out->task_path, out->facts.units, err);
    std::vector<program_plan> plans;
    bool stopped = state.stops > 0;
    for (const program_state& p : state.programs) {
        // A program that never started is "not run", as solve says of one it never started.
        job_status s;
        s.state = p.started > 0 ? job_state::ended : job_state::waiting;
        s.outcome = {!p.plan, p.message};
        plans.push_back(plan_of_job(p.program, {dir, p.program, state.task}, s, out->task_path,
                                    out->facts, out->labels));
        stopped = stopped || p.status == program_status::stopped;
    }
    const size_t best = best_plan(plans);
    if (best == plans.size()) return out;
    // The task's proven bounds, kept in the run folder's bounds.csv as in any working folder, so
    // that a server started again proves none twice.
    std::vector<std::string> notes;
    bound_cache cache = read_folder_bounds(dir, notes);
    bool computed = false;
    set_bounds(plans[best].figures,
               bounds_of_file(out->task_path, out->facts, -1, &cache, bound_request{}, computed));
    std::string reason;
    if (computed) write_folder_bounds(cache, reason);  // not kept: proven again next time
    out->has_plan = true;
    out->best = plans[best];
    // What people read names the order, never a folder: the files within the run folder.
    out->run.title = state.title;
    out->run.folder = dir;
    out->run.stopped = stopped;
    out->report = solve_json(plans, best, out->facts, out->labels, out->run);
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
                                     {"items", items_text(g, out->facts, out->labels)}});
    for (size_t k = 0; k < plans.size(); ++k)
        if (k != best)
            out->others.push_back(
                {{"program", plans[k].program},
                 {"text", plans[k].program + ": " + program_brief(plans[k], out->facts)}});
    return out;
}

bool active(const run_state& r) {
    for (const program_state& p : r.programs)
        if (p.status == program_status::queued || p.status == program_status::running) return true;
    return false;
}

}  // namespace

// How a program of a run ended, from the runner's judgement and the stops it was given.
program_state program_end(const job_status& s, const std::string& program) {
    program_state p;
    p.program = program;
    p.cpu_seconds = s.cpu_seconds;
    p.plan = !s.outcome.failed;
    if (s.cancelled) {
        p.status = program_status::cancelled;
        p.message = "taken out of the queue before it started";
    } else if (s.killed) {
        p.status = program_status::stopped;
        p.message = "ended at once by a second stop, without a plan";
    } else if (s.termed && !s.outcome.failed) {
        p.status = program_status::stopped;
        p.message = "stopped: it wrote the plan found so far";
    } else if (s.termed && WIFSIGNALED(s.wait_status) && WTERMSIG(s.wait_status) == SIGTERM) {
        // A program ends of the SIGTERM itself only while it is still reading its task or
        // building its population; once searching, it catches it and writes its plan.
        p.status = program_status::stopped;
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
    std::condition_variable wake;
    runner r{runner_options{true, true}};
    std::map<std::string, live_run> runs;
    std::vector<std::pair<std::string, size_t>> owner;  // runner job -> run id, program index
    bool stopping = false;                              // the server is ending: nothing more starts
    bool quit = false;
    std::thread thread;

    std::string path_of(const std::string& program) const {
        for (const auto& [name, path] : programs)
            if (name == program) return path;
        return "";
    }

    // Writes the run's state file; a failure is kept and shown, and the next change tries again.
    void save(live_run& lr) {
        std::string reason;
        lr.save_problem.clear();
        if (!save_state(lr.dir, lr.state, reason))
            lr.save_problem = "its state file cannot be written (" + reason +
                              "); the run goes on, but a server started again will not know how "
                              "it ended";
    }

    void ended(size_t k) {
        const auto& [id, index] = owner[k];
        live_run& lr = runs.at(id);
        program_state& p = lr.state.programs[index];
        const program_state end = program_end(r.status(k), p.program);
        p.status = end.status;
        p.message = end.message;
        p.plan = end.plan;
        p.cpu_seconds = end.cpu_seconds;
        p.ended = now_seconds();
        save(lr);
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
            for (size_t k = 0; k < r.size(); ++k)
                if (r.status(k).state == job_state::running)
                    runs.at(owner[k].first).state.programs[owner[k].second].cpu_seconds =
                        r.status(k).cpu_seconds;
            wake.wait_for(lock, std::chrono::milliseconds(r.running() > 0 ? 50 : 250));
        }
    }

    // The order's tables, back from the run's task, label and unit files, as the page wrote them:
    // lengths in the order's unit and decimal mark, a row per label of a length with its count.
    static ordered_json order_of(const std::string& dir, const run_state& state) {
        ordered_json order{{"stock", ordered_json::array()}, {"items", ordered_json::array()}};
        task_file t;
        const std::string task_path = dir + "/algoritmi/" + state.task + ".in";
        if (read_task_file(task_path, t).status != read_status::ok) return order;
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
        return order;
    }

    // The result of a finished run, worked out once, outside the lock (reading the plans back
    // and the report's figures may take a while); null while it runs, or when there is no such
    // run or its state file is damaged.
    std::shared_ptr<const run_result> result_for(const std::string& id) {
        run_state state;
        std::string dir;
        {
            std::lock_guard<std::mutex> lock(m);
            const auto found = runs.find(id);
            if (found == runs.end()) return nullptr;
            const live_run& lr = found->second;
            if (lr.result) return lr.result;
            if (active(lr.state) || !lr.state.problem.empty()) return nullptr;
            state = lr.state;
            dir = lr.dir;
        }
        const std::shared_ptr<const run_result> worked_out = result_of(dir, state);
        std::lock_guard<std::mutex> lock(m);
        live_run& lr = runs.at(id);
        if (!lr.result) lr.result = worked_out;
        return lr.result;
    }

    size_t queue_position(size_t k) const { return r.queue_position(k); }

    ordered_json summary(live_run& lr) {
        const run_state& s = lr.state;
        ordered_json j{
            {"id", s.id}, {"title", s.title}, {"created", s.created}, {"status", run_status(s)}};
        ordered_json programs = ordered_json::array();
        for (const program_state& p : s.programs)
            programs.push_back({{"program", p.program}, {"status", status_name(p.status)}});
        j["programs"] = std::move(programs);
        if (lr.result && lr.result->has_plan) j["pieces"] = lr.result->best.figures.pieces;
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
}

void run_book::stop_all(bool at_once) {
    std::lock_guard<std::mutex> lock(d_->m);
    d_->stopping = true;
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
        d_->wake.notify_all();
    }
    if (d_->thread.joinable()) d_->thread.join();
}

std::vector<std::string> run_book::program_names() const {
    std::vector<std::string> names;
    for (const auto& p : d_->programs) names.push_back(p.first);
    return names;
}

bool run_book::add(const page_order& order, std::string& id, int& status, std::string& problem) {
    run_setup setup;
    setup.task = order.task;
    setup.programs = order.programs;
    std::string dir, reason;
    // The folder appears whole under a new number, then its state file beside the programs'
    // folders; a run that cannot be written is no run, and the order stays on the page.
    if (!make_run_folder(d_->data_dir, "run", setup, dir, reason)) {
        status = 507;
        problem = "the run cannot be written to the data folder: " + reason;
        return false;
    }
    id = fs::path(dir).filename().string();
    run_state s;
    s.id = id;
    s.title = order.title;
    s.created = now_seconds();
    s.task = order.task.name;
    s.budget = order.settings.seconds;
    s.cut_loss = order.cut_loss;
    s.threshold = order.threshold;
    for (const std::string& name : order.programs)
        s.programs.push_back({name, program_status::queued, "", false, 0, 0, 0});
    if (!save_state(dir, s, reason)) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        status = 507;
        problem = "the run cannot be written to the data folder: " + reason;
        return false;
    }
    std::lock_guard<std::mutex> lock(d_->m);
    if (d_->stopping) {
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
    d_->runs.emplace(id, std::move(lr));
    d_->wake.notify_all();
    return true;
}

ordered_json run_book::list() {
    // The results the list shows (pieces) are worked out first, each outside the lock.
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        for (const auto& [id, lr] : d_->runs)
            if (!lr.result && !active(lr.state) && lr.state.problem.empty()) ids.push_back(id);
    }
    for (const std::string& id : ids) d_->result_for(id);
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
    return ordered_json{{"runs", std::move(runs)},
                        {"queue", {{"running", running}, {"waiting", waiting}}},
                        {"jobs", jobs_},
                        {"programs", program_names()},
                        {"default_programs", page_default_programs()}};
}

bool run_book::detail(const std::string& id, ordered_json& out) {
    const std::shared_ptr<const run_result> res = d_->result_for(id);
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
    out["cut_loss_text"] = length_words(s.cut_loss, lr.units);
    out["threshold_text"] = length_words(s.threshold, lr.units);
    out["stops"] = s.stops;
    const double now = now_seconds();
    double first = 0, last = 0;
    ordered_json programs = ordered_json::array();
    for (size_t p = 0; p < s.programs.size(); ++p) {
        const program_state& ps = s.programs[p];
        if (ps.started > 0 && (first == 0 || ps.started < first)) first = ps.started;
        last = std::max(last, ps.status == program_status::running ? now : ps.ended);
        ordered_json j{{"program", ps.program},
                       {"status", status_name(ps.status)},
                       {"message", ps.message},
                       {"cpu_seconds", ps.cpu_seconds}};
        if (ps.status == program_status::queued && lr.job[p] != no_job)
            j["queue_position"] = d_->queue_position(lr.job[p]);
        programs.push_back(std::move(j));
    }
    out["programs"] = std::move(programs);
    out["elapsed_seconds"] = first > 0 && last > first ? last - first : 0.0;
    ordered_json messages = ordered_json::array();
    if (!s.problem.empty()) messages.push_back("This run's " + s.problem + ".");
    if (!lr.save_problem.empty()) messages.push_back("This run's " + lr.save_problem + ".");
    for (const program_state& ps : s.programs)
        if (!ps.message.empty()) messages.push_back(ps.program + ": " + ps.message);
    out["messages"] = std::move(messages);
    out["result"] = nullptr;
    // A run stopped between the result's work and this look has none yet: it was running.
    if (res && res->has_plan && !active(s))
        out["result"] = {{"program", res->best.program},
                         {"report", res->report},
                         {"cutting_list", res->cutting_list},
                         {"others", res->others}};
    return true;
}

bool run_book::order(const std::string& id, ordered_json& out) {
    std::string dir;
    run_state state;
    {
        std::lock_guard<std::mutex> lock(d_->m);
        const auto found = d_->runs.find(id);
        if (found == d_->runs.end()) return false;
        dir = found->second.dir;
        state = found->second.state;
    }
    out = impl::order_of(dir, state);
    return true;
}

bool run_book::stop(const std::string& id) {
    std::lock_guard<std::mutex> lock(d_->m);
    const auto found = d_->runs.find(id);
    if (found == d_->runs.end()) return false;
    live_run& lr = found->second;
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
        d_->wake.notify_all();
        return true;
    }
    problem = id + " has no program " + program;
    return false;
}

bool run_book::file(const std::string& id, const std::string& kind, std::string& content,
                    std::string& type, int& status, std::string& problem) {
    const std::shared_ptr<const run_result> res = d_->result_for(id);
    if (!res || !res->has_plan) {
        std::lock_guard<std::mutex> lock(d_->m);
        const auto found = d_->runs.find(id);
        status = 404;
        problem = found == d_->runs.end()
                      ? "no run " + id
                      : id + " has no plan" + (active(found->second.state) ? " yet" : "");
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
