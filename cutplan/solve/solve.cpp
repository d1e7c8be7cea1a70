// cutplan solve: a cut list to a checked plan in one command. Reads the two tables (or a task
// file), makes the run folder, runs the programs side by side with a progress line while the
// task's bounds are proven, ends the run as soon as a plan is at both bounds, and prints the
// report of the best plan. Stopped by SIGINT or SIGTERM, it waits for the programs to write the
// plans found so far and reports the best of them; a second signal ends everything at once.
#include "cutplan/solve/solve.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "cutplan/bound/bound.h"
#include "cutplan/cutplan.h"
#include "cutplan/import/import.h"
#include "cutplan/offcuts/offcuts.h"
#include "cutplan/output/output.h"

namespace fs = std::filesystem;

namespace {

struct solve_options {
    std::string stock_path, items_path, task_path;
    std::string title;  // the order's name: the base name of the items file or the task file
    task_settings settings;
    std::string unit = "mm";
    bool decimal_comma = false;
    std::vector<std::string> programs{"ZELORuzLS", "ZELORlp"};
    std::string config_path;
    std::string dir;
    bool json = false;
    std::string csv_path, svg_path;
    std::string sheets_path, cuts_path;  // the workshop sheets as text, and as CSV for a saw
    std::string offcuts_path;  // the offcut store; "": none
    std::string material;
    std::string min_offcut;  // a length as the order writes it; "": longer than the threshold
    bool cut = false;        // the plan is cut: the store takes its offcuts out and new ones in
};

// The store an order is planned with, as read before the run.
struct store_use {
    offcut_store store;
    offcut_order order;
    order_units units;  // the order's
};

// Where new run folders go when --dir does not name one.
const char* const runs_folder = "cutplan-runs";

int report_message(const input_message& m) {
    return report_trouble(m.input, m.error.line, m.error.what);
}

// The programs' paths and names; false after the message when one cannot be run or two share a
// name (and so a configuration and a result file).
bool resolve_programs(const std::vector<std::string>& programs, std::vector<std::string>& paths,
                      std::vector<std::string>& names) {
    for (const std::string& p : programs) {
        const std::string path = program_path(p);
        const std::string name = fs::path(path).filename().string();
        for (const std::string& n : names) {
            if (n == name) {
                report_trouble(p, 0,
                               "names the program " + name +
                                   " a second time: one run of each program, as its "
                                   "configuration and result file are named after it");
                return false;
            }
        }
        if (name.empty() || access(path.c_str(), X_OK) != 0) {
            const bool named = p.find('/') == std::string::npos;
            report_trouble(path, 0,
                           std::string(named ? "not found beside cutplan: " : "cannot be run: ") +
                               std::strerror(errno));
            return false;
        }
        paths.push_back(path);
        names.push_back(name);
    }
    return true;
}

// The task from the tables or the task file; false after the messages of every refused input.
bool read_task(const solve_options& o, int marker, run_task& task, store_use* use) {
    std::vector<input_message> faults, notes;
    task_extension extend;
    if (use)
        extend = [&](imported_task& t, run_task& run, std::vector<input_message>& n) {
            use->units = t.units;
            long long pieces = 0;
            for (const task_line& i : t.items) pieces += i.count;
            std::set<int> bars;
            for (const task_line& b : t.stock) bars.insert(b.length);
            const offcut_offer offer =
                offer_offcuts(use->store, use->order.material, t.units, bars, pieces);
            offer_to_task(offer, marker, t, run, use->order, n, o.offcuts_path);
            // Kept from the minimum, in steps rounded up; by default what the report calls an
            // offcut, longer than the threshold.
            use->order.min_keep = static_cast<long long>(t.gd_cut) + 1;
            if (!o.min_offcut.empty()) {
                written_length l;
                std::string problem;
                if (!read_setting_length(o.min_offcut, "--min-offcut", o.settings.format, l,
                                         problem)) {
                    faults.push_back({"--min-offcut", {0, problem}});
                    return;
                }
                long long steps = steps_of_length(l, t.units.unit, t.units);
                const written_length back = length_of_steps(steps, t.units, t.units.unit);
                if (static_cast<__int128>(back.num) * l.den < static_cast<__int128>(l.num) * back.den)
                    ++steps;
                use->order.min_keep = std::max<long long>(1, steps);
            }
        };
    bool ok;
    if (o.task_path.empty()) {
        std::string stock, items;
        const auto read = [&](const std::string& path, std::string& text) {
            errno = 0;
            if (read_whole_file(path, text)) return;
            faults.push_back({path,
                              {0, std::string("cannot be read") +
                                      (errno ? ": " + std::string(std::strerror(errno)) : "")}});
        };
        read(o.stock_path, stock);
        read(o.items_path, items);
        ok = faults.empty() && task_of_tables(o.stock_path, stock, o.items_path, items, o.settings,
                                              marker, task, faults, notes, extend) &&
             faults.empty();
        task.name = run_name_of(o.items_path);
    } else {
        ok = task_of_file(o.task_path, marker, task, faults);
        task.name = run_name_of(o.task_path);
    }
    for (const input_message& m : faults) report_message(m);
    if (!ok) return false;
    for (const input_message& n : notes) {
        const std::string at = n.error.line > 0 ? ":" + std::to_string(n.error.line) : "";
        std::fprintf(stderr, "%s%s: note: %s\n", n.input.c_str(), at.c_str(), n.error.what.c_str());
    }
    return true;
}

// The task's bounds, proven on a thread of their own while the programs run, so that a run can
// end as soon as a plan is at them. The cache is the run folder's, read-only as in a report.
// With offcuts offered, the bound on cost too, after the others: the plans weigh new stock
// against offcuts by cost, and a plan at that bound cannot be beaten.
class bound_proof {
public:
    bound_proof(const std::string& task_path, const task_facts& facts, int marker, bool costs)
        : task_path_(task_path), facts_(facts), marker_(marker), costs_(costs) {}
    ~bound_proof() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void start() {
        if (thread_.joinable()) return;
        thread_ = std::thread([this] {
            std::string dir, name;
            bound_cache cache;
            std::vector<std::string> notes;
            const bool in_folder = task_in_folder(task_path_, dir, name);
            if (in_folder) cache = read_folder_bounds(dir, notes);
            bound_request request;
            request.stop = [this] { return stop_ || stop_signals() > 0; };
            bool computed = false;
            bounds_ = bounds_of_file(task_path_, facts_, marker_, in_folder ? &cache : nullptr,
                                     request, computed);
            if (costs_) cost_ = prove_cost_bound(task_path_, facts_, request.stop);
            done_ = true;
        });
    }
    bool started() const { return thread_.joinable(); }
    void stop() { stop_ = true; }  // the proof ends with the weaker bounds proven so far
    bool done() const { return done_; }
    // Waits for the bounds, the progress line on a terminal meanwhile.
    task_bounds wait(const std::string& what) {
        bound_progress progress = progress_on_terminal(what);
        const auto start = std::chrono::steady_clock::now();
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            show_progress(progress, spent.count());
        }
        clear_progress(progress);
        thread_.join();
        return bounds_;
    }
    const task_bounds& bounds() const { return bounds_; }  // once done
    const cost_proof& cost() const { return cost_; }      // once done; empty without costs

private:
    std::string task_path_;
    task_facts facts_;
    int marker_;
    bool costs_;
    std::atomic<bool> stop_{false}, done_{false};
    task_bounds bounds_;
    cost_proof cost_;
    std::thread thread_;
};

// The day a plan was cut, for the origin of its offcuts: "2026-12-13".
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char buf[16] = "";
    if (localtime_r(&now, &local) != nullptr) std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// The plan is cut: its offcuts leave the store and its new ones enter it, under the store's lock,
// after a check that every offcut it uses is still there (another order may have taken one since
// the run began). False with the reason, the store unchanged.
bool cut_offcuts(const solve_options& o, const store_use& use, const offcut_figures& f,
                 std::string& reason) {
    const std::string origin = o.title + " " + today();
    return update_offcut_store(
        o.offcuts_path,
        [&](offcut_store& store, std::string& why) {
            offcut_change change;
            std::map<int, long long> missing;
            if (!offcuts_to_take(store, use.order.material, use.units, use.order.bars,
                                 f.used_by_length, change, missing)) {
                why = "not changed: offcuts the plan uses are no longer in the store:";
                for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                    why += (it == missing.rbegin() ? " " : ", ") + std::to_string(it->second) +
                           " of " + length_with_unit(it->first, use.units);
                return false;
            }
            length_unit unit = use.units.unit;
            material_unit(store, use.order.material, unit);  // the material keeps its first unit
            change.in = offcuts_to_add(use.order.material, unit, use.units, f.freed, origin);
            std::string gone;
            if (apply_offcut_change(store, change, gone)) return true;
            why = "not changed: " + gone;
            return false;
        },
        reason);
}

int run_solve(const solve_options& o) {
    std::vector<std::string> paths, names;
    if (!resolve_programs(o.programs, paths, names)) return 2;
    std::string config;
    int marker = -1;
    input_message fault;
    if (!o.config_path.empty() && !config_of_file(o.config_path, config, marker, fault))
        return report_message(fault);
    run_setup setup;
    std::unique_ptr<store_use> use;
    if (!o.offcuts_path.empty()) {
        use = std::make_unique<store_use>();
        use->order.material = o.material;
        file_error err;
        if (!load_offcut_store(o.offcuts_path, use->store, err))
            return report_trouble(o.offcuts_path, err.line, err.what);
    }
    if (!read_task(o, marker, setup.task, use.get())) return 2;
    const std::set<int> offcut_lengths = use ? use->order.offered : std::set<int>{};
    setup.programs = names;
    setup.config = config;

    // Nothing is made before every input has been read and checked.
    std::string folder = o.dir, reason;
    bool earlier = false;
    const bool made = o.dir.empty()
                          ? make_run_folder(runs_folder, setup.task.name, setup, folder, reason)
                          : ready_run_folder(o.dir, setup, earlier, reason);
    if (!made) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 2;
    }
    std::fprintf(stderr, "run folder: %s%s\n", folder.c_str(),
                 earlier ? " (an earlier run of this task: the new plans are appended)" : "");
    const std::string task_path =
        (fs::path(folder) / "algoritmi" / (setup.task.name + ".in")).string();
    task_facts facts;
    const read_result read = read_task_facts(task_path, marker, facts);
    if (read.status != read_status::ok) {
        const file_error e = task_error(read);
        return report_trouble(task_path, e.line, e.what);
    }
    item_labels labels;
    file_error err;
    if (!setup.task.labels.empty() && !read_labels(setup.task.labels, labels, err))
        return report_trouble(labels_path(task_path), err.line, err.what);
    if (!setup.task.units.empty() && !read_units(setup.task.units, facts.units, err))
        return report_trouble(units_path(task_path), err.line, err.what);
    // The sheets say which bars are stored offcuts, and whose.
    if (use)
        facts.origins =
            offcut_origins(use->store.rows, use->order.material, facts.units, use->order.offered);

    // The programs die with cutplan: killed, it leaves none writing into the run folder.
    runner r{runner_options{false, true}};
    for (const std::string& p : paths) r.add({folder, p, setup.task.name});
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const char* const clear = terminal ? "\r\033[K" : "";
    // The plans as their programs end; the bounds, proven meanwhile on a free processor (from the
    // start when there is one, else from the first end); and the early end once a plan is at them.
    const int processors = processor_count();
    bound_proof proof(task_path, facts, marker, !offcut_lengths.empty());
    if (processors > static_cast<int>(paths.size())) proof.start();
    std::vector<program_plan> plans(r.size());
    std::vector<bool> ended_plan(r.size(), false);
    std::vector<bool> stopped_early(r.size(), false);
    bool early = false;
    size_t optimal = plans.size();  // the plan that ended the run early
    const auto decide = [&] {
        if (early || !proof.done() || r.running() == 0) return;
        std::vector<program_plan> ended;
        std::vector<size_t> of;
        for (size_t k = 0; k < r.size(); ++k)
            if (ended_plan[k]) {
                ended.push_back(plans[k]);
                of.push_back(k);
            }
        // With offcuts, the plans are weighed by cost: the bounds on length say nothing of it.
        const size_t found = offcut_lengths.empty() ? optimal_plan(ended, proof.bounds())
                                                    : cost_optimal_plan(ended, proof.cost());
        if (found == ended.size()) return;
        optimal = of[found];
        early = true;
        for (size_t k = 0; k < r.size(); ++k)
            stopped_early[k] = r.status(k).state != job_state::ended;
    };
    const auto ended = [&](size_t k) {
        const job_status& s = r.status(k);
        if (s.outcome.failed && !(early && stopped_early[k])) {
            std::fprintf(stderr, "%s%s: failed: %s\n", clear, names[k].c_str(),
                         s.outcome.message.c_str());
        } else if (!terminal) {
            std::fprintf(stderr, "%s: %s, %.1f s of processor time\n", names[k].c_str(),
                         early && stopped_early[k] ? "stopped" : "done", s.cpu_seconds);
        }
        plans[k] = plan_of_job(names[k], r.job(k), s, task_path, facts, labels);
        ended_plan[k] = true;
        proof.start();
        decide();
    };
    bool told_stopping = false;
    const auto tick = [&] {
        decide();
        const bool stopping = stop_signals() > 0;
        if (stopping && r.running() > 0 && !told_stopping) {
            told_stopping = true;
            std::fprintf(stderr,
                         "%sstopping: waiting for the programs to write the plans found so far (a "
                         "second signal ends them at once, without a plan)\n",
                         clear);
        }
        if (!terminal) return;
        std::vector<program_progress> progress;
        for (size_t k = 0; k < r.size(); ++k) {
            const job_status& s = r.status(k);
            progress.push_back({names[k], s.state, s.cpu_seconds, s.outcome.failed});
        }
        std::fprintf(stderr, "\r\033[K%s%s", stopping ? "stopping: " : "",
                     solve_progress_text(progress, facts.seconds).c_str());
    };
    // An early end stops the programs still running as a first stop would: each writes its plan.
    const auto stop = [&] {
        const int signals = stop_signals();
        return early && signals == 0 ? 1 : signals;
    };
    const auto began = std::chrono::steady_clock::now();
    catch_stop_signals();
    const jobs_end end = run_jobs(r, processors, ended, tick, stop);
    release_stop_signals();
    std::fputs(clear, stderr);
    if (end.killed) die_of_stop_signal();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;

    for (size_t k = 0; k < r.size(); ++k)
        if (!ended_plan[k])
            plans[k] = plan_of_job(names[k], r.job(k), r.status(k), task_path, facts, labels);
    solve_run run;
    run.title = o.title;
    run.folder = folder;
    run.stopped = stop_signals() > 0 || (end.stopped && !early);
    run.ended_early = early && !run.stopped;
    run.seconds = took.count();
    if (early) mark_stopped_early(plans, stopped_early);
    // The plan that ended the run cannot be beaten; a stopped program's plan as good as it does
    // not take its place.
    const size_t best = early ? optimal : best_plan(plans, offcut_lengths);
    if (best == plans.size())
        return report_trouble(folder, 0,
                              end.stopped ? "no plan: the run was stopped before any was written"
                                          : "no plan: every program failed");
    // The task's bounds beside the best plan: those proven meanwhile; or, after a stop before
    // they were begun, those the folder keeps or weaker ones.
    task_bounds bounds;
    if (proof.started()) {
        if (end.stopped && !early) proof.stop();  // after a stop, no more time on the bounds
        catch_stop_signals();
        bounds = proof.wait("proving the lower bounds of " + setup.task.name);
        release_stop_signals();
    } else {
        bound_request request;
        request.compute = !end.stopped;
        catch_stop_signals();
        request.stop = [] { return stop_signals() > 0; };
        bounds = bounds_for_report(task_path, facts, marker, request,
                                   "proving the lower bounds of " + setup.task.name);
        release_stop_signals();
    }
    set_bounds(plans[best].figures, bounds);
    const program_plan& b = plans[best];
    const report_source shown = source_in_run(b.source, run);
    if (!o.csv_path.empty() &&
        !write_file_atomically(o.csv_path, report_csv(facts, b.figures, labels), reason))
        return report_trouble(o.csv_path, 0, "cannot be written: " + reason);
    if (!o.svg_path.empty() &&
        !write_file_atomically(o.svg_path, report_svg(shown, facts, b.figures, labels), reason))
        return report_trouble(o.svg_path, 0, "cannot be written: " + reason);
    if (!o.sheets_path.empty() &&
        !write_file_atomically(o.sheets_path, sheets_text(shown, facts, b.figures, labels), reason))
        return report_trouble(o.sheets_path, 0, "cannot be written: " + reason);
    if (!o.cuts_path.empty() &&
        !write_file_atomically(o.cuts_path, cuts_csv(facts, b.figures, labels), reason))
        return report_trouble(o.cuts_path, 0, "cannot be written: " + reason);
    offcut_figures offcuts;
    if (use) offcuts = offcut_figures_of(b.figures, use->order, facts.cut_loss);
    std::string cut_trouble;
    bool store_written = false;
    if (use && o.cut) {
        if (!b.figures.valid) {
            cut_trouble = "not changed: the plan is not valid, and only a valid plan is cut";
        } else {
            store_written = cut_offcuts(o, *use, offcuts, cut_trouble);
        }
    }
    std::string text;
    if (o.json) {
        nlohmann::ordered_json j = solve_json(plans, best, facts, labels, run);
        if (use) {
            j["offcuts"] = offcut_json(offcuts, use->order);
            j["offcuts"]["store_written"] = store_written;
            // The plan's cost and the proven bound on it, at the costs of the run's cost file;
            // null where they were not read or no bound was proven.
            const cost_proof& c = proof.cost();
            j["offcuts"]["cost"] =
                c.costs.empty() ? nlohmann::json() : nlohmann::json(plan_cost(b.figures, c.costs));
            j["offcuts"]["cost_bound"] = c.cost ? nlohmann::json(*c.cost) : nlohmann::json();
        }
        text = json_text(j);
    } else {
        text = solve_text(plans, best, facts, labels, run,
                          use ? offcut_line(offcuts, facts.units) : "",
                          !offcut_lengths.empty());
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (!cut_trouble.empty()) return report_trouble(o.offcuts_path, 0, cut_trouble);
    if (store_written)
        std::fprintf(stderr, "%s: %lld offcut%s taken out, %lld put in\n", o.offcuts_path.c_str(),
                     offcuts.used, offcuts.used == 1 ? "" : "s", offcuts.kept);
    return b.figures.valid && b.figures.complete ? 0 : 1;
}

}  // namespace

void add_solve_command(CLI::App& app, command_run& run) {
    auto o = std::make_shared<solve_options>();
    CLI::App* sub = app.add_subcommand(
        "solve",
        "From a cut list to a checked plan: imports the stock and items tables as import csv "
        "does (or takes a task file), makes a run folder (algoritmi/, rjesenja/) under "
        "./cutplan-runs/ or --dir, runs the programs side by side, each its own process, and "
        "prints the report of the best plan (valid and complete first, then less stock length, "
        "then fewer pieces, then the program named first), with a line per other program. "
        "As soon as one program's plan is complete and at both proven lower bounds, the others "
        "are stopped: nothing can beat it. "
        "On SIGINT (Ctrl-C) or SIGTERM the programs write the plans found so far and the best is "
        "reported; a second signal ends them and cutplan at once. Exit status: 0 the plan is "
        "valid and complete, 1 it is not, 2 trouble (a table refused: nothing is made; every "
        "program failed: no report).");
    CLI::Option* stock =
        sub->add_option("--stock", o->stock_path, "the stock table: length, quantity")
            ->type_name("FILE");
    CLI::Option* items =
        sub->add_option("--items", o->items_path,
                        "the items table: length, quantity, an optional label; it names the task "
                        "and the run folder")
            ->type_name("FILE");
    CLI::Option* task = sub->add_option("--task", o->task_path,
                                        "a task file, taken as it is, instead of the two tables")
                            ->type_name("FILE");
    stock->needs(items);
    items->needs(stock);
    task->excludes(stock)->excludes(items);
    CLI::Option* budget = sub->add_option("--budget", o->settings.seconds,
                                          "time budget of each program, seconds of processor time")
                              ->check(CLI::NonNegativeNumber)
                              ->type_name("S")
                              ->capture_default_str();
    for (CLI::Option* order : add_order_options(sub, o->settings.cut_loss, o->settings.threshold,
                                                o->unit, o->decimal_comma))
        task->excludes(order);
    task->excludes(budget);
    sub->add_option("--program", o->programs,
                    "ZELOR, ZELORuzLS or ZELORlp (found beside cutplan), or a path to a solver "
                    "program; once per program (default: ZELORuzLS and ZELORlp)")
        ->type_name("PROGRAM")
        ->take_all();
    sub->add_option("--config", o->config_path,
                    "a configuration file for every program (default: empty, the built-in "
                    "values); its inf_stock_input marks unlimited supply in the task")
        ->type_name("FILE");
    sub->add_option("--dir", o->dir,
                    "the run folder: new, empty, or holding an earlier run of the same task, "
                    "to which the plans are appended (default: a new cutplan-runs/<items>-<n>)")
        ->type_name("DIR");
    sub->add_flag("--json", o->json, "print the report as one JSON object instead of text");
    sub->add_option("--csv", o->csv_path,
                    "write the best plan's grouped cutting list to this "
                    "CSV file")
        ->type_name("FILE");
    sub->add_option("--svg", o->svg_path, "write the best plan's cutting diagram to this SVG file")
        ->type_name("FILE");
    sub->add_option("--sheets", o->sheets_path,
                    "write the best plan's workshop sheets (a block per bar pattern: the cuts "
                    "along the bar, a box to tick per bar) to this text file")
        ->type_name("FILE");
    sub->add_option("--cuts-csv", o->cuts_path,
                    "write the best plan's cuts to this CSV file for a saw: a row per cut "
                    "(bar, stock_length, cut, position, piece_length, label)")
        ->type_name("FILE");
    CLI::Option* offcuts =
        sub->add_option("--offcuts", o->offcuts_path,
                        "the offcut store (material,length,count,origin,unit): the material's "
                        "offcuts are offered beside the bars, used before new bars; a missing "
                        "file is an empty store")
            ->type_name("FILE");
    CLI::Option* material =
        sub->add_option("--material", o->material,
                        "the order's material, as the store names it (\"6060 profile 40x20\")")
            ->type_name("M");
    CLI::Option* min_offcut =
        sub->add_option("--min-offcut", o->min_offcut,
                        "the shortest offcut worth keeping, a length as the order writes it "
                        "(default: longer than the threshold)")
            ->type_name("L");
    CLI::Option* cut = sub->add_flag(
        "--cut", o->cut,
        "the plan is cut: its offcuts used leave the store and its new offcuts enter it "
        "(written whole, under a lock); without it the store is only read");
    offcuts->needs(material)->excludes(task);
    material->needs(offcuts);
    min_offcut->needs(offcuts);
    cut->needs(offcuts);
    sub->callback([o, &run, stock, task] {
        if (stock->count() == 0 && task->count() == 0)
            throw CLI::RequiredError("--stock and --items, or --task");
        if (!o->offcuts_path.empty() && o->material.find_first_not_of(" \t") == std::string::npos)
            throw CLI::ValidationError("--material", "names no material");
        unit_of_name(o->unit, o->settings.format.unit);
        o->settings.format.decimal_comma = o->decimal_comma;
        o->title = fs::path(o->task_path.empty() ? o->items_path : o->task_path).stem().string();
        run = [o] { return run_solve(*o); };
    });
}
