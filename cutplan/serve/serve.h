// cutplan serve: a local web page from a cut list to a printed plan. The server holds the page's
// own files (built into the program), answers a small JSON API under /api/ to holders of the
// start-up token, runs the programs of each order through a queue, and keeps every run in a
// private data folder; the figures, the diagram and the choice of the best plan are the report's
// and solve's own.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cutplan/import/import.h"
#include "cutplan/offcuts/offcuts.h"
#include "cutplan/plan/plan.h"
#include "cutplan/solve/solve.h"

// ---- guard.cpp ----

constexpr size_t serve_max_body = size_t{16} << 20;  // bytes of a request body, at most

// What the checks look at in a request.
struct request_facts {
    std::string method;
    std::string path;
    std::string host;  // the Host header
    bool has_origin = false;
    std::string origin;         // the Origin header, when there is one
    std::string authorization;  // the Authorization header, "" without one
    bool has_content_length = false;
    std::string content_length;
    std::string transfer_encoding;  // "" without one
};

// What the server is: its port, the --host address when it is not a loopback name, the token,
// and the other names it is reached by beyond the loopback (reach_names).
struct guard_rules {
    int port = 0;
    std::string host;
    std::string token;
    std::vector<std::string> names;
};

// The answer to a request that may not pass: an HTTP status and why; status 0 lets it pass.
struct verdict {
    int status = 0;
    std::string message;
};

// In this order: a body with no length or one above serve_max_body, or any body outside /api/
// (411, 413, whatever else the request holds), a Host that is not the server's own name and port
// (403), and for /api/ an Origin of another site or a missing or wrong bearer token (403). Only
// the headers are looked at: a request is judged before a byte of its body is read.
verdict check_request(const request_facts& r, const guard_rules& rules);
// "127.0.0.1", "localhost" or "[::1]", the --host address or another of the names, with the port
// (without it on port 80, as browsers leave it out); letter case aside.
bool host_allowed(const std::string& host, const guard_rules& rules);
// The names besides host itself that a server listening on host (not the loopback) is reached
// by: the machine's name, and of the machine's addresses those host covers: every IPv4 address
// for 0.0.0.0, every address for ::, none for another address (it is itself the only one).
std::vector<std::string> reach_names(const std::string& host,
                                     const std::vector<std::string>& machine_addresses,
                                     const std::string& machine_name);
// "http://" and an allowed host.
bool origin_allowed(const std::string& origin, const guard_rules& rules);
// Whether given equals a non-empty secret, in a time that does not depend on where they differ.
bool same_secret(const std::string& given, const std::string& secret);
// 256 bits from the system's random source as 64 hexadecimal digits; false with a reason.
bool make_token(std::string& token, std::string& problem);

// ---- data.cpp ----

// Where a program of a run stands. cancelled: taken out of the queue before it started;
// interrupted: queued or running when the server that ran it ended.
enum class program_status { queued, running, done, stopped, failed, cancelled, interrupted };
std::string status_name(program_status s);
bool status_of_name(const std::string& name, program_status& s);

// One program of a run, as the state file keeps it.
struct program_state {
    std::string program;  // ZELOR, ZELORuzLS or ZELORlp
    program_status status = program_status::queued;
    std::string message;         // its failure or how it was stopped; "" when it just ended
    bool plan = false;           // it appended a plan (done, or stopped once its search had begun)
    double cpu_seconds = 0;      // processor time when last seen
    double started = 0;          // seconds since the epoch; 0 before it starts
    double ended = 0;            // likewise; 0 before it ends
    bool stopped_early = false;  // stopped, or taken out of the queue, because another plan of
                                 // its run was proven optimal
};

// A run: its folder (of `cutplan solve`'s layout) and what the server knows of it.
struct run_state {
    std::string id;      // the name of its folder in the data folder, given by the server
    std::string title;   // the page's name for it, only shown
    double created = 0;  // seconds since the epoch
    std::string task;    // the task's name in the run folder's algoritmi/
    int budget = 0, cut_loss = 0, threshold = 0;
    int stops = 0;             // Stop pressed so far
    bool ended_early = false;  // a plan was proven optimal and the other programs were stopped
    std::vector<program_state> programs;
    std::string
        problem;  // why its state could not be read (its state file, its folder); "" when it could
};

// The programs a run may name: ZELOR, ZELORuzLS and ZELORlp.
const std::vector<std::string>& serve_program_names();
// Whether a state file's task is a plain name of a file in the run folder's algoritmi/, as solve
// names a task: 1 to 40 letters, digits, "-", "_" and ".", not beginning with "." or "-".
bool plain_task_name(const std::string& name);
// Makes the data folder with mode 0700 when it is missing and takes its lock for the server's
// life (lock_fd). Refuses, with a problem naming the folder, one that is not a folder, belongs to
// another user, can be read by other users (naming its mode and the chmod that fixes it), or is
// held by another server.
bool open_data_folder(const std::string& path, int& lock_fd, std::string& problem);
// The state file's text, and back. A damaged file is refused with a problem, and so is one that
// names a task that is not a plain task name (r.task is then ""), a program of another name than
// serve_program_names(), a program twice or more programs than there are; a missing field keeps
// its value in r.
std::string state_text(const run_state& r);
bool parse_state(const std::string& text, run_state& r, std::string& problem);
// Writes RUN_DIR/state.json whole or not at all.
bool save_state(const std::string& run_dir, const run_state& r, std::string& reason);
// Makes the folder of a new run in the data folder, its state file r included, under a name
// beginning with "." and renames it to run-N, N the first number never given (the data folder's
// last-run file keeps the highest, written before the rename), so that a run folder always holds
// its state file and no number names two orders; r.id is then its name. False with the reason,
// nothing left.
bool make_run(const std::string& data_dir, const run_setup& setup, run_state& r,
              std::string& reason);
// The first run number never given: above the last-run file's and every run folder's, the
// folders being removed included.
long long next_run_number(const std::string& data_dir);
// Removes the run folder id: renamed first to a name that is not a run's, then removed, so that
// a removal cut short leaves no half run (the next start removes the rest). False with the
// reason when it cannot be renamed.
bool delete_run(const std::string& data_dir, const std::string& id, std::string& reason);
// Removes what make_run left half made and what delete_run left half removed when the server
// that ran them died.
void remove_unfinished_runs(const std::string& data_dir);
// Every run of the data folder, oldest first: each folder with a state file, and each folder
// run-N, however damaged. A program queued or running is now interrupted. A run whose state
// file is missing, damaged, larger than 1 MiB or reached through a link (as its folder may be)
// has its problem and nothing else. Folders whose names begin with "." are left out: runs being
// made.
std::vector<run_state> load_runs(const std::string& data_dir);
// queued, running, done, stopped, failed, interrupted, or damaged (a state file that could not be
// read), from the programs' states.
std::string run_status(const run_state& r);

// ---- page_input.cpp ----

constexpr size_t page_max_rows = 10000;  // rows of one table of the page, at most

// One row of the page's stock or items table, its cells as typed.
struct page_row {
    std::string length, quantity, label;
};

// Why the page's order was refused: the table ("Stock", "Items"; "" for the other fields), the
// row from 1 (0: the whole table), the column and what is wrong.
struct page_problem {
    std::string table;
    int row = 0;
    std::string column;
    std::string what;
};
// "Items, row 3, length: length \"12.5\" is not a whole number"
std::string problem_text(const page_problem& p);

// An order from the page, read and checked.
struct page_order {
    std::string title;
    task_settings settings;             // budget, cut loss, threshold as written, unit, mark
    run_task task;                      // the task solve made of the two tables, named "order"
    int cut_loss = 0, threshold = 0;    // in the task's whole steps
    std::vector<std::string> programs;  // solve's default pair unless the page names others
    std::vector<std::string> notes;     // lengths added up and the like, as problem_text
    std::string material;               // "": the order keeps no offcuts
    std::string min_offcut;             // as written; "": longer than the threshold
    bool use_offcuts = true;            // offer the material's stored offcuts
    std::string stock_text, items_text;  // the tables as CSV, for the task with offcuts
};

// A run's name as the page may show and print it: control characters left out, at most 200 bytes
// (a character the limit would cut in two left out whole), blanks around it taken off.
std::string page_title(const std::string& text);
// The programs of an order that names none: ZELORuzLS and ZELORlp side by side, the better plan
// shown, as cutplan solve runs them.
std::vector<std::string> page_default_programs();
// Reads the page's order: {"title", "unit" ("mm", "cm", "m" or "in"), "decimal_mark" ("point" or
// "comma"), "stock": [{"length", "quantity"}], "items": [{"length", "quantity", "label"}],
// "budget", "cut_loss", "threshold", "programs": [...]}, cells and numbers as text or numbers.
// The tables are written as CSV and made into a task as solve makes one of two CSV files: the
// lengths, the cut loss and the threshold as planners write them in the order's unit (in whole
// steps of the order's scale in the task), the quantities and the budget whole and not negative;
// the programs known and named once, at most page_max_rows rows a table.
bool read_page_order(const std::string& body, const std::vector<std::string>& known_programs,
                     page_order& order, page_problem& problem);
// Every problem of the page's order, for the page to mark while the order is typed: none when
// read_page_order takes it; else each refused cell of a row that is not blank (its row read
// alone, as the import words it), a refused cut loss, threshold or budget, and the refusal of
// the whole order where no cell names it (a table with no row, lengths that cannot be planned in
// whole steps together). The rows numbered as the page's, blank rows counted.
std::vector<page_problem> check_page_order(const std::string& body,
                                           const std::vector<std::string>& known_programs);
// The rows of a table pasted or uploaded into the page, split as the import splits them (with a
// decimal comma, as such an order's tables); false with the line of the text when it cannot be
// split or has more than page_max_rows rows.
bool page_table_cells(const std::string& text, bool items, std::vector<page_row>& rows,
                      file_error& err, bool decimal_comma = false);

// ---- offcut_book.cpp ----

// What a run of an order with a material was offered from the store, as its folder keeps it.
struct run_offcuts {
    std::string material;
    long long min_keep = 1;                // in steps: a freed piece this long is kept
    std::set<int> offered, bars;           // offcut lengths of the task, the order's bar lengths
    std::vector<std::string> notes;        // offcuts not offered, and why
    std::vector<offcut_row> reserved;      // the store rows it holds while queued or running
    bool cut = false;                      // marked as cut
    offcut_order order() const { return {material, offered, bars, min_keep}; }
};
// The data folder's store: DATA/offcuts.csv.
std::string offcut_store_path(const std::string& data_dir);
// The run folder's offcuts.json and offcuts-reserved.csv (name, text), made with the folder.
std::vector<std::pair<std::string, std::string>> run_offcuts_files(const run_offcuts& o);
// Read back; false for a run without them (an order with no material) or damaged ones.
bool load_run_offcuts(const std::string& dir, run_offcuts& o);
// The store less the rows reserved (as many as there are).
offcut_store without_reserved(const offcut_store& store, const std::vector<offcut_row>& reserved);
// The store rows a run is offered: the offered counts of its task's stock lines, from available.
std::vector<offcut_row> reserve_offer(const offcut_store& available, const run_offcuts& o,
                                      const order_units& units,
                                      const std::vector<task_line>& stock);
// Marks a run as cut: under the store's lock, the offcuts its plan uses (f), checked to be in the
// store less what the other runs hold, leave it and its new ones enter it (origin: title and the
// day); the change is kept in the run folder for the undo. False with the problem, nothing
// changed: marked already, offcuts gone (named), the store damaged.
bool cut_run_offcuts(const std::string& data_dir, const std::string& dir, const run_offcuts& o,
                     const offcut_figures& f, const order_units& units,
                     const std::vector<offcut_row>& others_reserved, const std::string& title,
                     std::string& problem);
// Undoes it: the new offcuts leave the store, the used ones come back. False with the problem,
// nothing changed, when the run is not marked or its new offcuts are no longer all there.
bool uncut_run_offcuts(const std::string& data_dir, const std::string& dir, std::string& problem);
// Rows as the page reads them: material, length (text), count, origin, unit.
nlohmann::ordered_json offcut_rows_json(const std::vector<offcut_row>& rows);

// ---- page_files.cpp (made by the build from cutplan/serve/page/) ----

// One file of the page: its name ("index.html") and its bytes.
struct page_file {
    const char* name;
    const unsigned char* data;
    size_t size;
};
const std::vector<page_file>& page_files();

// ---- runs.cpp ----

struct job_status;
// How a program of the page's run ended, from the runner's judgement of it, how it was stopped
// and whether its result file holds a block more than before (block_written): done or failed as
// judged, cancelled in the queue, stopped with the plan found so far (the block is there, however
// many stops came), stopped before its search began (no plan), or ended at once by a second Stop
// without a block.
program_state program_end(const job_status& s, const std::string& program, bool block_written);

// The runs of one server: those found in the data folder at start and those the page orders,
// their programs run through a queue, at most jobs at a time (a run of two programs counts two),
// and followed until their plans are in. Every method may be called from any thread.
class run_book {
public:
    // programs: name -> path of the programs the page may choose.
    run_book(std::string data_dir, std::vector<std::pair<std::string, std::string>> programs,
             int jobs);
    ~run_book();
    run_book(const run_book&) = delete;
    run_book& operator=(const run_book&) = delete;

    // Reads the runs of earlier servers, then starts the thread that starts and watches the
    // programs; it lives until finish, so that the programs die with the server.
    void open();
    // Stops the running programs (one SIGTERM each, or at_once SIGKILL) and cancels the waiting
    // ones; whether every program has ended and been recorded.
    void stop_all(bool at_once);
    bool idle();
    void finish();  // after idle: ends the thread

    std::vector<std::string> program_names() const;
    int jobs() const { return jobs_; }

    // A new run from an order: its folder made and its programs queued. False with an HTTP
    // status and a message when the folder cannot be written (the order was checked before).
    bool add(const page_order& order, std::string& id, int& status, std::string& problem);
    // {"runs": [...], "queue": {...}, "jobs", "programs", "default_programs"}
    nlohmann::ordered_json list();
    // The run with its programs' progress ("unit", "scale", "step_num", "step_den",
    // "decimal_comma", "fractions", "cut_loss_text" and "threshold_text" say how its lengths
    // read) and, once a program's plan is in, the result ("final" once every program has ended,
    // the plans of those that have before); false when there is no run of that id. Its texts name
    // the run's files within the data folder.
    bool detail(const std::string& id, nlohmann::ordered_json& out);
    // The run's order as the page's tables: {"stock": [...], "items": [...] (a row per label of
    // a length, with its count), "unit", "decimal_mark", "cut_loss", "threshold"}, lengths in the
    // order's unit, read back from its task and side files. False with an HTTP status and a
    // message when there is no run of that id, or its state or its task file is damaged.
    bool order(const std::string& id, nlohmann::ordered_json& out, int& status,
               std::string& problem);
    // Gives the run a new name (as page_title makes it, into title). False with an HTTP status and
    // a message when there is no such run or its state is damaged.
    bool rename(const std::string& id, const std::string& wanted, std::string& title, int& status,
                std::string& problem);
    // Deletes a run that has ended: its folder renamed to a name that is not a run's, then
    // removed (delete_run); its number is never given again. False with an HTTP status and a
    // message when there is no such run, or it is queued or running (stop it first).
    bool remove(const std::string& id, int& status, std::string& problem);
    // Stop pressed: the first cancels the waiting programs and sends the running ones one
    // SIGTERM (each writes the plan found so far), the second kills them without a plan.
    bool stop(const std::string& id);
    // Takes a waiting program of a run out of the queue; false when it is not waiting.
    bool cancel(const std::string& id, const std::string& program, std::string& problem);
    // A file of a run for download: kind task, result, csv, svg or json. False with an HTTP
    // status and a message when there is no such run or no plan yet.
    bool file(const std::string& id, const std::string& kind, std::string& content,
              std::string& type, int& status, std::string& problem);
    // Marks the run's plan as cut (undo: takes the mark back), as cut_run_offcuts does; the run
    // must have ended with a valid plan. False with an HTTP status and a message.
    bool cut(const std::string& id, bool undo, int& status, std::string& problem);
    // The store: {"rows": [... with "reserved": pieces held by queued or running runs],
    // "problem": why it cannot be read ("" when it can)}.
    nlohmann::ordered_json offcuts();
    // The store as its CSV file; false with the problem when it is damaged.
    bool offcuts_csv(std::string& text, std::string& problem);
    // Sets the count of row index (0: scrapped, the row leaves), which must still hold the
    // offcut given (material, length, unit, origin as offcut_rows_json writes them). False with
    // an HTTP status and a message.
    bool edit_offcut(size_t index, const nlohmann::json& row, long long count, int& status,
                     std::string& problem);

private:
    struct impl;
    std::unique_ptr<impl> d_;
    int jobs_;
};

// ---- api.cpp ----

namespace httplib {
class Server;
}
// The page's files and the JSON API on server, every request checked by check_request first.
void add_routes(httplib::Server& server, run_book& book, const guard_rules& rules);

// ---- front.cpp ----

// What a connection may take before it is closed. Its request line and headers come whole within
// header_seconds of their first byte, at most header_bytes; a body, and an answer as the client
// takes it, come at body_rate bytes a second or faster after their first grace_seconds; a
// connection that sends nothing is closed after idle_seconds. An answer that closes its
// connection (a refusal) is followed by a read of at most drain_bytes, for drain_seconds, so
// that the client hears it. At most connections are open; the oldest still sending its headers
// gives way to a new one.
struct front_limits {
    double header_seconds = 5;
    size_t header_bytes = size_t{32} << 10;
    double idle_seconds = 5;
    double grace_seconds = 5;
    double body_rate = 16 << 10;
    size_t drain_bytes = size_t{64} << 10;
    double drain_seconds = 1;
    size_t connections = 512;
    size_t workers = 8;  // requests handled at once
};

// The server's front: its own listening socket and one thread that reads every request's line
// and headers and sends every answer without blocking, under the limits above, and workers that
// take each request once its headers are whole and run the HTTP library's handling of it
// (routes(): the checks of who may ask first, before any byte of the body is read).
class http_front {
public:
    explicit http_front(front_limits limits = {});
    ~http_front();  // after run has returned
    http_front(const http_front&) = delete;
    http_front& operator=(const http_front&) = delete;

    httplib::Server& routes();  // where add_routes puts the page and the API
    // Listens on host and port (0: any free one); the port, or -1 with the reason.
    int listen(const std::string& host, int port, std::string& reason);
    void run();   // serves until stop, on the calling thread
    void stop();  // from any thread

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

// ---- serve.cpp ----

// cutplan serve's options.
struct serve_options {
    int port = 8080;
    std::string host = "127.0.0.1";
    std::string data = "cutplan-data";
    int jobs = 0;  // 0: the number of processors
};
