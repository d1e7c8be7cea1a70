// Reads the task file once, at start-up, into the instance values and the template e, with the
// unlimited marker of the configuration, which is read first.
#include "instance/instance.h"
#include "run/run.h"
#include "solution/solution.h"

long long length_clocks = 0;
int cut_loss = 0;
int gd_cut = 0;
int n_item = 0;
int n_stock = 0;
int n_inf_stock = 0;
int inf_stock_input = -1;

read_result load_input(long long max_pieces) {
    const std::string path = std::string(algoritmi_folder) + task_name + ".in";
    task_file task;
    const read_result read = read_task_file(path, task);
    if (read.status == read_status::cannot_open) return read;
    // The lines before a refused line are expanded first, so that of two faults the one on the
    // earlier line is named.
    expanded_task t;
    const read_result expanded = expand_task(task, inf_stock_input, max_pieces, t);
    if (expanded.status != read_status::ok) return expanded;
    if (read.status != read_status::ok) return read;

    length_clocks = static_cast<long long>(task.seconds) * 1000000;
    cut_loss = task.cut_loss;
    gd_cut = task.gd_cut;
    e.items = std::move(t.items);
    e.stock = std::move(t.stock);
    inf_stock = std::move(t.inf_stock);
    n_item = t.n_item;
    n_stock = t.n_stock;
    n_inf_stock = t.n_inf_stock;
    return {};
}
