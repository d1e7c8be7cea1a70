// The inputs of a run, read and checked before any folder is made: a production order's two
// tables with the import's rules, or a task file as it is, and the configuration the programs
// get, whose unlimited-supply marker the task must be written with.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cutplan/import/import.h"
#include "cutplan/solve/solve.h"
#include "run/run.h"

namespace {

// Turns a run's inputs into a run_task and the configuration's marker, and records each problem as
// an input_message under the name of the file it came from. For order tables, the import runs
// together with a check that no finite quantity equals the marker. Only then is unlimited stock
// rewritten to the marker, and the task, labels and units texts are built. A task file is kept as
// read, checked by read_task_facts, and given optional labels and units side files. The marker
// comes from config_of_file, so that function runs before either task builder.
bool read_input(const std::string& path, std::string& text, std::vector<input_message>& faults) {
    // errno is cleared first so the message adds a system reason only when this failed read set
    // one.
    errno = 0;
    if (read_whole_file(path, text)) return true;
    faults.push_back({path,
                      {0, std::string("cannot be read") +
                              (errno ? ": " + std::string(std::strerror(errno)) : "")}});
    return false;
}

}  // namespace

std::string run_name_of(const std::string& path) {
    std::string name;
    // The stem drops only the final extension, so "order.v2.csv" gives "order.v2".
    for (const char c : std::filesystem::path(path).stem().string()) {
        // Every character other than a letter, digit, '-', '_' or '.' becomes '_', so "order
        // 7.csv" gives "order_7"; the cast keeps negative char values out of isalnum.
        const bool plain =
            std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    // The cut to 40 characters comes before the leading marks are stripped, so a name can end up
    // shorter than 40.
    name = name.substr(0, 40);
    // A leading "." would hide the folder, a leading "-" read as an option in a shell.
    while (!name.empty() && (name[0] == '.' || name[0] == '-')) name.erase(0, 1);
    // A stem that was empty, or made only of dots and dashes, falls back to "task".
    return name.empty() ? "task" : name;
}

// Returns false with every import fault and any marker clash added to faults. On success it fills
// task and adds the import's notes plus a note for each item that no bar can hold.
bool task_of_tables(const std::string& stock_input, const std::string& stock_text,
                    const std::string& items_input, const std::string& items_text,
                    const task_settings& settings, int marker, run_task& task,
                    std::vector<input_message>& faults, std::vector<input_message>& notes,
                    const task_extension& extend) {
    imported_task t;
    t.seconds = settings.seconds;
    // Maps a message's part back to the input name the user gave; the final return is reached only
    // for a value outside the four cases.
    const auto input = [&](order_part p) -> std::string {
        switch (p) {
            case order_part::stock:
                return stock_input;
            case order_part::items:
                return items_input;
            case order_part::cut_loss:
                return cut_loss_input;
            case order_part::threshold:
                return threshold_input;
        }
        return stock_input;
    };
    std::vector<order_message> order_faults, order_notes;
    const bool imported =
        import_order(stock_text, items_text, settings.cut_loss, settings.threshold, settings.format,
                     t, order_faults, order_notes);
    // A finite quantity that the programs would read as unlimited, named beside any other fault.
    std::vector<order_row> rows;
    file_error err;
    bool marked = false;
    // The stock table is read a second time for its raw counts and line numbers; if this read
    // fails, the clash check is skipped and import_order alone decides.
    if (read_stock_rows(stock_text, settings.format, rows, err))
        for (const order_row& s : rows)
            if (!marked && s.count != -1 && s.count == marker) {
                marked = true;
                order_faults.insert(
                    order_faults.begin(),
                    {order_part::stock, s.line,
                     "quantity " + std::to_string(s.count) +
                         " is the configuration's unlimited-supply marker (inf_stock_input): the "
                         "programs would read it as unlimited"});
            }
    // On failure the notes are dropped and only faults are passed on.
    if (!imported || marked) {
        for (const order_message& m : order_faults)
            faults.push_back({input(m.part), {m.line, m.what}});
        return false;
    }
    // Unlimited stock, held as -1 after the import, is written as the marker so the programs read
    // it as unlimited.
    for (task_line& s : t.stock)
        if (s.count == -1) s.count = marker;
    for (const order_message& n : order_notes) notes.push_back({input(n.part), {n.line, n.what}});
    // An item longer than every bar is only a note, so the task is still built. With no stock,
    // longest stays 0 and every item of positive length gets the note.
    int longest = 0;
    for (const task_line& s : t.stock) longest = std::max(longest, s.length);
    for (const task_line& i : t.items)
        if (i.length > longest)
            notes.push_back({items_input,
                             {i.line, "length " + length_words(i.length, t.units) +
                                          " is longer than every stock length: it cannot be cut"}});
    // extend may change t before the texts are built, so its changes reach task.text, labels and
    // units.
    if (extend) extend(t, task, notes);
    task.text = task_text(t);
    task.labels = labels_text(t);
    task.units = units_text(t.units);
    return true;
}

// Keeps the task text exactly as read and lets read_task_facts check it against the marker. A
// missing labels or units side file is allowed, but one that exists and fails to parse is a fault.
bool task_of_file(const std::string& path, int marker, run_task& task,
                  std::vector<input_message>& faults) {
    if (!read_input(path, task.text, faults)) return false;
    task_facts facts;
    const read_result r = read_task_facts(path, marker, facts);
    if (r.status != read_status::ok) {
        faults.push_back({path, task_error(r)});
        return false;
    }
    // Cleared before the side files are tried, so each task starts with empty labels and units.
    task.labels.clear();
    task.units.clear();
    item_labels labels;
    file_error err;
    const std::string side = labels_path(path);
    if (read_whole_file(side, task.labels) && !read_labels(task.labels, labels, err)) {
        faults.push_back({side, err});
        return false;
    }
    order_units units;
    const std::string unit_side = units_path(path);
    if (read_whole_file(unit_side, task.units) && !read_units(task.units, units, err)) {
        faults.push_back({unit_side, err});
        return false;
    }
    return true;
}

// Fills text with the file as read and marker with its inf_stock_input. Reading starts from
// current_config(), so keys the file leaves out keep their current values.
bool config_of_file(const std::string& path, std::string& text, int& marker, input_message& fault) {
    std::vector<input_message> faults;
    if (!read_input(path, text, faults)) {
        // read_input adds one message when it fails, so front() is that fault.
        fault = faults.front();
        return false;
    }
    // Only the marker matters here; each program reads the rest itself.
    config_values v = current_config();
    const read_result r = read_config_file(path, v);
    if (r.status != read_status::ok) {
        fault = {path, task_error(r)};
        return false;
    }
    marker = v.inf_stock_input;
    return true;
}
