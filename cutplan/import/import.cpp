// cutplan import: writes task files from the tables planners keep (a stock and an items CSV) and
// from the benchmark files researchers exchange. Every input is read and checked before anything
// is written, and each file is written whole or not at all.
#include "cutplan/import/import.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "cutplan/cutplan.h"
#include "cutplan/output/output.h"

namespace {

// One set of options serves both import subcommands; each reads only the fields that its own
// options fill.
struct import_options {
    int seconds = 10;
    int cut_loss = 0;  // import bpplib
    int gd_cut = 0;
    // The csv lengths stay as text because only import_order can read them, with the unit and the
    // decimal mark of the order.
    std::string cut_loss_text = "0", threshold_text = "0";  // import csv: lengths as written
    std::string unit = "mm";                                // import csv: the order's unit
    bool decimal_comma = false;
    std::string stock_path, items_path;  // import csv
    std::vector<std::string> files;      // import bpplib
    std::string out_path;                // -o: one task file
    std::string out_dir;                 // --out-dir: a task per benchmark file
};

// Notes follow the "path:line: what" form of report_trouble, marked as notes, and do not change
// the exit status.
void print_note(const std::string& path, const file_error& note) {
    std::fprintf(stderr, "%s:%d: note: %s\n", path.c_str(), note.line, note.what.c_str());
}

// Reads a whole input file; false after its message when it cannot be read.
bool read_input(const std::string& path, std::string& text) {
    // errno is cleared first, so a failure that sets no errno gives no stale reason.
    errno = 0;
    if (read_whole_file(path, text)) return true;
    report_trouble(path, 0,
                   std::string("cannot be read") +
                       (errno ? ": " + std::string(std::strerror(errno)) : std::string()));
    return false;
}

// Only item counts are added into the pieces: 1 stock row and items 5×3 and 7×2 give "1 stock
// length, 2 item lengths, 5 item pieces".
std::string task_summary(const imported_task& t) {
    long long pieces = 0;
    for (const task_line& i : t.items) pieces += i.count;
    return std::to_string(t.stock.size()) + " stock length" + (t.stock.size() == 1 ? "" : "s") +
           ", " + std::to_string(t.items.size()) + " item length" +
           (t.items.size() == 1 ? "" : "s") + ", " + std::to_string(pieces) + " item pieces";
}

// Writes the task file, with its label side file beside it when an item has a label and its unit
// side file when it was made from an order's tables; a side file left from an earlier import of
// the same task is removed, so that no label names another item and no unit another task.
bool write_task(const std::string& path, const imported_task& t) {
    // The side files are written before the task file, and whatever was already written is removed
    // when a later write fails, so no side file is left without its task. After success, a side
    // file this task does not need is removed, and removing one that does not exist is simply
    // ignored.
    std::string reason;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // An empty parent (a bare file name) means the current folder, so nothing is made.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
        report_trouble(folder.string(), 0, "cannot be made: " + ec.message());
        return false;
    }
    const std::string side = labels_path(path), unit_side = units_path(path);
    const std::string labels = labels_text(t);
    // A unit file is written only for a declared unit; an empty text here means that none is
    // needed.
    const std::string units = t.units.declared ? units_text(t.units) : "";
    if (!labels.empty() && !write_file_atomically(side, labels, reason)) {
        report_trouble(side, 0, "cannot be written: " + reason);
        return false;
    }
    if (!units.empty() && !write_file_atomically(unit_side, units, reason)) {
        report_trouble(unit_side, 0, "cannot be written: " + reason);
        if (!labels.empty()) std::remove(side.c_str());
        return false;
    }
    if (!write_file_atomically(path, task_text(t), reason)) {
        report_trouble(path, 0, "cannot be written: " + reason);
        if (!labels.empty()) std::remove(side.c_str());
        if (!units.empty()) std::remove(unit_side.c_str());
        return false;
    }
    if (labels.empty()) std::remove(side.c_str());
    if (units.empty()) std::remove(unit_side.c_str());
    std::string steps;
    // A declared unit with a step of 1/1 adds "; lengths in mm"; any other step also names the
    // step as a length in that unit.
    if (t.units.declared)
        steps = std::string("; lengths in ") + unit_name(t.units.unit) +
                (t.units.step_num == 1 && t.units.step_den == 1
                     ? ""
                     : ", planned in steps of " + length_with_unit(1, t.units));
    std::printf("%s: %s%s\n", path.c_str(), task_summary(t).c_str(), steps.c_str());
    return true;
}

// Returns 2 for a bad unit, a file that cannot be read, or a refused order, and 0 once the task is
// written. An item longer than every stock length is only noted, and the task is still written.
int run_import_csv(const import_options& o) {
    number_format f;
    f.decimal_comma = o.decimal_comma;
    if (!unit_of_name(o.unit, f.unit))
        return report_trouble("--unit", 0, "\"" + o.unit + "\" is none of mm, cm, m and in");
    imported_task t;
    t.seconds = o.seconds;
    std::string stock_text, items_text;
    // Both files are read, so that a fault of each is told at once.
    const bool stock_read = read_input(o.stock_path, stock_text);
    const bool items_read = read_input(o.items_path, items_text);
    if (!stock_read || !items_read) return 2;
    std::vector<order_message> faults, notes;
    // Maps the part of the order that a message is about to the name printed before it: a file
    // path, or the option that gave the length.
    const auto input = [&](order_part p) {
        return p == order_part::stock      ? o.stock_path
               : p == order_part::items    ? o.items_path
               : p == order_part::cut_loss ? std::string("--cut-loss")
                                           : std::string("--threshold");
    };
    if (!import_order(stock_text, items_text, o.cut_loss_text, o.threshold_text, f, t, faults,
                      notes)) {
        for (const order_message& m : faults) report_trouble(input(m.part), m.line, m.what);
        return 2;
    }
    for (const order_message& n : notes) print_note(input(n.part), {n.line, n.what});
    // With no stock rows the longest stays 0, so every item of positive length gets the note.
    int longest = 0;
    for (const task_line& s : t.stock) longest = std::max(longest, s.length);
    for (const task_line& i : t.items)
        if (i.length > longest)
            print_note(o.items_path,
                       {i.line, "length " + length_words(i.length, t.units) +
                                    " is longer than every stock length: it cannot be cut"});
    return write_task(o.out_path, t) ? 0 : 2;
}

// With -o every output is the same path, so more than one file is refused before anything is read.
int run_import_bpplib(const import_options& o) {
    if (!o.out_path.empty() && o.files.size() != 1) {
        std::fputs("cutplan import bpplib: -o names one task file; give --out-dir for several\n",
                   stderr);
        return 2;
    }
    // Every file is read and checked, and every name settled, before the first task is written.
    std::vector<imported_task> tasks(o.files.size());
    std::vector<std::vector<file_error>> notes(o.files.size());
    std::vector<std::string> outs(o.files.size());
    std::map<std::string, std::string> source_of;  // task file -> the benchmark file it comes from
    bool ok = true;
    for (size_t k = 0; k < o.files.size(); ++k) {
        const std::string& path = o.files[k];
        imported_task& t = tasks[k];
        t.seconds = o.seconds;
        t.cut_loss = o.cut_loss;
        t.gd_cut = o.gd_cut;
        std::string text;
        file_error err;
        if (!read_input(path, text)) {
            ok = false;
        } else if (!read_bpplib(text, t.stock, t.items, notes[k], err)) {
            ok = false;
            report_trouble(path, err.line, err.what);
        }
        // The output name is settled even for a file that failed, so a clash between names is also
        // told in the same run. For example, a/u.txt and b/u.txt both become out/u.in, and the
        // second is refused.
        if (o.out_dir.empty()) {
            outs[k] = o.out_path;
        } else {
            const std::filesystem::path name =
                std::filesystem::path(path).filename().replace_extension(".in");
            outs[k] = (std::filesystem::path(o.out_dir) / name).string();
            const auto [at, fresh] = source_of.emplace(outs[k], path);
            if (!fresh) {
                ok = false;
                report_trouble(path, 0, "would become " + outs[k] + " as " + at->second + " does");
            }
        }
    }
    // If any file failed, nothing is written, not even the tasks that were read correctly.
    if (!ok) return 2;
    for (size_t k = 0; k < o.files.size(); ++k) {
        for (const file_error& n : notes[k]) print_note(o.files[k], n);
        // Writing stops at the first failure; tasks written before it stay in place.
        if (!write_task(outs[k], tasks[k])) return 2;
    }
    return 0;
}

// The budget is common to both. bpplib takes the cut loss and threshold as whole numbers, while an
// order takes them as lengths in its unit, through add_order_options.
void add_task_options(CLI::App* sub, import_options& o, bool order) {
    sub->add_option("--budget", o.seconds, "time budget of the task, seconds of processor time")
        ->check(CLI::NonNegativeNumber)
        ->type_name("S")
        ->capture_default_str();
    if (!order) {
        sub->add_option("--cut-loss", o.cut_loss, "material lost per cut between two items")
            ->check(CLI::NonNegativeNumber)
            ->type_name("N")
            ->capture_default_str();
        sub->add_option("--threshold", o.gd_cut, "leftover threshold: a longer leftover is bad")
            ->check(CLI::NonNegativeNumber)
            ->type_name("N")
            ->capture_default_str();
        return;
    }
    add_order_options(sub, o.cut_loss_text, o.threshold_text, o.unit, o.decimal_comma);
}

}  // namespace

// Binds the four order options to the caller's strings and flag, and returns them in the order
// cut-loss, threshold, unit, decimal-comma.
std::vector<CLI::Option*> add_order_options(CLI::App* sub, std::string& cut_loss,
                                            std::string& threshold, std::string& unit,
                                            bool& decimal_comma) {
    return {
        sub->add_option("--cut-loss", cut_loss,
                        "material lost per cut between two items, a length as the tables write "
                        "one (2.5, 1/8 in inches)")
            ->type_name("LENGTH")
            ->capture_default_str(),
        sub->add_option("--threshold", threshold,
                        "leftover threshold: the search avoids longer leftovers; a leftover that "
                        "frees a longer piece is an offcut, kept, and a shorter one scrap")
            ->type_name("LENGTH")
            ->capture_default_str(),
        sub->add_option("--unit", unit,
                        "the unit of every length of the order: mm, cm, m or in (inches with "
                        "fractions down to 1/64: 47 1/2, 47-1/2, 3/8)")
            ->check(CLI::IsMember({"mm", "cm", "m", "in"}))
            ->type_name("UNIT")
            ->capture_default_str(),
        sub->add_flag("--decimal-comma", decimal_comma,
                      "numbers are written with a decimal comma (1215,5; in a comma-separated "
                      "table quoted: \"1215,5\"), the cut loss and threshold too; without it, a "
                      "decimal point"),
    };
}

// The options object is shared by the callbacks of both subcommands. Only the callback of the
// chosen subcommand sets run, and exactly one subcommand is required.
void add_import_command(CLI::App& app, command_run& run) {
    auto o = std::make_shared<import_options>();
    CLI::App* import = app.add_subcommand(
        "import",
        "Writes task files from other formats. Nothing is written when an input is refused (exit "
        "status 2, a message naming the file and line); repeated lengths are added up, with a "
        "note.");
    import->require_subcommand(1);

    CLI::App* csv = import->add_subcommand(
        "csv",
        "A production order from two CSV tables (comma, semicolon or tab separated, header row "
        "optional): the stock with columns length and quantity (empty, -1 or \"unlimited\": "
        "unlimited supply), the items with columns length, quantity and an optional label. "
        "Lengths are read as planners write them, in --unit (decimals, \"6 000\", inches with "
        "fractions) and planned in whole steps of the finest precision the order uses. Labels "
        "go to the side file <task>.labels.csv and the unit and step to <task>.unit.csv, which "
        "cutplan report reads.");
    csv->add_option("--stock", o->stock_path, "the stock table")->required()->type_name("FILE");
    csv->add_option("--items", o->items_path, "the items table")->required()->type_name("FILE");
    csv->add_option("-o,--output", o->out_path,
                    "the task file to write, e.g. work/algoritmi/order.in (its folder is made if "
                    "missing)")
        ->required()
        ->type_name("TASK");
    add_task_options(csv, *o, true);
    csv->callback([o, &run] { run = [o] { return run_import_csv(*o); }; });

    CLI::App* bpp = import->add_subcommand(
        "bpplib",
        "Benchmark files of the one-dimensional format (number of item lengths, capacity, then "
        "\"length demand\" lines), each into a task of one unlimited stock length, the capacity.");
    bpp->add_option("FILE", o->files, "benchmark files")->required();
    // The group makes the parser refuse the command unless exactly one of -o and --out-dir is
    // given.
    CLI::Option_group* dest = bpp->add_option_group("where", "one of -o and --out-dir");
    dest->add_option("-o,--output", o->out_path,
                     "the task file (one FILE only; its folder is made if missing)")
        ->type_name("TASK");
    dest->add_option("--out-dir", o->out_dir,
                     "a folder (made if missing) for one task per file, named after it: "
                     "u120_00.txt -> u120_00.in")
        ->type_name("DIR");
    dest->require_option(1);
    add_task_options(bpp, *o, false);
    bpp->callback([o, &run] { run = [o] { return run_import_bpplib(*o); }; });
}
