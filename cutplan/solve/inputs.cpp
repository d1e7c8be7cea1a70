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

bool read_input(const std::string& path, std::string& text, std::vector<input_message>& faults) {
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
    for (const char c : std::filesystem::path(path).stem().string()) {
        const bool plain =
            std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    name = name.substr(0, 40);
    // A leading "." would hide the folder, a leading "-" read as an option in a shell.
    while (!name.empty() && (name[0] == '.' || name[0] == '-')) name.erase(0, 1);
    return name.empty() ? "task" : name;
}

bool task_of_tables(const std::string& stock_input, const std::string& stock_text,
                    const std::string& items_input, const std::string& items_text,
                    const task_settings& settings, int marker, run_task& task,
                    std::vector<input_message>& faults, std::vector<input_message>& notes) {
    imported_task t;
    t.seconds = settings.seconds;
    t.cut_loss = settings.cut_loss;
    t.gd_cut = settings.gd_cut;
    std::vector<file_error> stock_notes, item_notes;
    file_error err;
    const size_t faults_before = faults.size();
    if (!read_stock_csv(stock_text, t.stock, stock_notes, err)) {
        faults.push_back({stock_input, err});
    } else {
        for (const task_line& s : t.stock) {
            if (s.count != -1 && s.count == marker) {
                faults.push_back(
                    {stock_input,
                     {s.line, "quantity " + std::to_string(s.count) +
                                  " is the configuration's unlimited-supply marker "
                                  "(inf_stock_input): the programs would read it as unlimited"}});
                break;
            }
        }
        for (task_line& s : t.stock)
            if (s.count == -1) s.count = marker;
    }
    if (!read_items_csv(items_text, t.items, t.labels, item_notes, err))
        faults.push_back({items_input, err});
    if (faults.size() > faults_before) return false;

    for (const file_error& n : stock_notes) notes.push_back({stock_input, n});
    for (const file_error& n : item_notes) notes.push_back({items_input, n});
    int longest = 0;
    for (const task_line& s : t.stock) longest = std::max(longest, s.length);
    for (const task_line& i : t.items)
        if (i.length > longest)
            notes.push_back({items_input,
                             {i.line, "length " + std::to_string(i.length) +
                                          " is longer than every stock length: it cannot be cut"}});
    task.text = task_text(t);
    task.labels = labels_text(t);
    return true;
}

bool task_of_file(const std::string& path, int marker, run_task& task,
                  std::vector<input_message>& faults) {
    if (!read_input(path, task.text, faults)) return false;
    task_facts facts;
    const read_result r = read_task_facts(path, marker, facts);
    if (r.status != read_status::ok) {
        faults.push_back({path, task_error(r)});
        return false;
    }
    task.labels.clear();
    const std::string side = labels_path(path);
    std::map<int, std::vector<std::string>> labels;
    file_error err;
    if (read_whole_file(side, task.labels) && !read_labels(task.labels, labels, err)) {
        faults.push_back({side, err});
        return false;
    }
    return true;
}

bool config_of_file(const std::string& path, std::string& text, int& marker, input_message& fault) {
    std::vector<input_message> faults;
    if (!read_input(path, text, faults)) {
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
