// The proven lower bounds of a task on the pieces and the stock length a complete plan needs, from
// the relaxation of the pattern model and the simple bounds the report knows: cutplan bound, and
// the bounds that report, batch, summary and solve put beside a plan, kept per working folder in
// DIR/bounds.csv so that each is proven once. On Clp, in cutplan_lib, away from the readers the
// fuzz targets link (cutplan_readers).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cutplan/cutplan.h"
#include "cutplan/plan/plan.h"
#include "relax/relax.h"

struct bound_cache;  // bound_cache.cpp

// ---- bound_of.cpp ----

// The task as the bound sees it, from the facts a plan is checked against.
bound_task bound_task_of(const task_facts& task);
// Both bounds of a task, the report's bound on the pieces of one stock length among them.
task_bounds bounds_of(const task_facts& task, const bound_options& options);

// How a command asks for the bounds of a task.
struct bound_request {
    bool relaxation = true;  // false: the simple bounds only (--no-bound)
    bool compute = true;     // false: the relaxation's bounds only where kept, else the simple
    std::function<void(double)> waiting;  // now and then while a relaxation is solved: seconds
    std::function<bool()> stop;  // true: end the relaxation now, with a weaker bound; empty: never
};

// The bounds of the task read from path with marker into facts, as asked: the relaxation's where
// cache (may be null) holds them for the file's bytes, else computed and kept in cache; computed
// tells whether they were. Not kept: the bounds of a relaxation that a stop ended early (weaker
// than those of the round limit, still proven), and of a file whose bytes change while it is read.
task_bounds bounds_of_file(const std::string& path, const task_facts& facts, int marker,
                           bound_cache* cache, const bound_request& request, bool& computed);
// The working folder whose algoritmi/ holds a task file "DIR/algoritmi/<task>.in", and the task;
// false for a file elsewhere.
bool task_in_folder(const std::string& task_path, std::string& dir, std::string& task);

// ---- bound_cache.cpp ----

// What a bound kept in a working folder depends on.
struct bound_key {
    std::string task;                     // the task's name: its file is algoritmi/<task>.in
    std::string hash;                     // content_hash of the task file's bytes
    int marker = -1;                      // the unlimited-supply marker the task was read with
    long long work = default_bound_work;  // the work limit of the bounds
    int version = bound_version;          // of the method
};

struct kept_bound {
    bound_key key;
    task_bounds bounds;
};

// The bounds a working folder keeps in DIR/bounds.csv.
struct bound_cache {
    std::string path;              // DIR/bounds.csv
    std::vector<kept_bound> rows;  // one per task, marker, work limit and version
    bool changed = false;          // a row was added since the file was read or written
};

// A named hash of a task file's bytes, the same on every build: "fnv1a64:" and the 16 hex digits
// of their 64-bit FNV-1a.
std::string content_hash(const std::string& bytes);
// The text of DIR/bounds.csv: a header, then a row per bound ending in a check, the hash of the
// row's other fields, so that a row edited by hand is not taken for a proven bound.
std::string bound_cache_text(const std::vector<kept_bound>& rows);
// Reads it back. A row that is damaged, edited or of another form is left out and named in notes
// with its line; a file of another header is one note and no row.
std::vector<kept_bound> read_bound_cache(const std::string& text, std::vector<file_error>& notes);
// The cache of working folder dir, its file read when there is one; notes as above, with the path.
bound_cache read_folder_bounds(const std::string& dir, std::vector<std::string>& notes);
// The bounds kept under key; null when there are none.
const task_bounds* find_bound(const bound_cache& cache, const bound_key& key);
// Keeps b under key, in place of a row of the same task, marker, work limit and version.
void keep_bound(bound_cache& cache, const bound_key& key, const task_bounds& b);
// Writes the file whole, with the rows that another process kept there meanwhile; false with the
// reason when it cannot be written.
bool write_folder_bounds(bound_cache& cache, std::string& reason);

// ---- bound_progress.cpp ----

// The line that shows bounds being proven, on a terminal only (standard error): what, then the
// seconds spent, rewritten in place from the first second on, and cleared at the end; nothing
// elsewhere, so that logs stay readable and quick bounds never flicker.
struct bound_progress {
    bool terminal = false;  // standard error is a terminal
    std::string what;       // "proving the lower bounds of t.in"
    bool shown = false;     // the line stands on the terminal
    double drawn = 0.0;     // seconds when it was last drawn
};
bound_progress progress_on_terminal(const std::string& what);
void show_progress(bound_progress& p, double seconds);
void clear_progress(bound_progress& p);

// The bounds of one task for a report (cutplan report and solve): those that its working folder
// keeps in DIR/bounds.csv when it lies in one (each damaged row's note on standard error), else
// computed with the progress line what; the file is not written.
task_bounds bounds_for_report(const std::string& task_path, const task_facts& task, int marker,
                              const bound_request& request, const std::string& what);

// ---- bound_output.cpp ----

// What a bound's figures are printed with: the task and the time taken.
struct bound_source {
    std::string task_path;
    int cut_loss = 0;
    double seconds = 0.0;
};

// The method in words: "relaxation solved", "relaxation stopped early", "simple bound", "none".
const char* method_words(bound_method m);
// The proof that no complete plan exists in words; "" when there is none.
const char* infeasibility_words(infeasibility i);
// The method as the JSON names it: "lp", "lp-limit", "simple" or "none".
const char* method_name(bound_method m);
// The proof that no complete plan exists, as the JSON names it; "" when there is none.
const char* infeasibility_name(infeasibility i);
// The bounds for people: one line per bound with how it was found, and the time.
std::string bound_text(const bound_source& src, const task_bounds& b);
// The same as one object: lower_bound_pieces, lower_bound_stock_length (null where none is
// proven), lower_bound_method, infeasible, reason, rounds, work, seconds.
nlohmann::ordered_json bound_json(const bound_source& src, const task_bounds& b);
