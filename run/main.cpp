// The entry point of both programs: reads the configuration and the task, builds the population,
// runs generations until the processor-time budget is spent, a perfect plan is found or SIGINT
// or SIGTERM asks it to stop, and appends the best plan. Every message goes to standard error;
// the exit status is always 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "local_search/local_search.h"
#include "run/run.h"
#include "solution/solution.h"

namespace {

long long physical_memory_bytes() {
    return static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
}

// A population larger than the machine's memory would only be killed half-built.
bool population_fits(long long bytes) {
    return bytes <= physical_memory_bytes();
}

// The most item and stock pieces whose copies in every entity of the configured population (and
// the template) fit in memory, so that a mistyped count is refused before it is expanded.
long long pieces_that_fit() {
    const long long entities = population_size();
    const long long copies = (entities > s_pop ? entities : s_pop) + 1;
    return physical_memory_bytes() / static_cast<long long>(sizeof(int)) /
           (copies > 1 ? copies : 1);
}

void run(long long start_tick) {
    // The configuration comes first so that its inf_stock_input governs the task file.
    const read_result config = load_config();
    // A refused configuration ends the run after the reads; until then the task reader's limit
    // comes from the built-in population.
    if (config.status != read_status::ok) reset_config();
    const read_result task = load_input(pieces_that_fit());
    if (report_read_failures(task, config, al_name)) return;

    if (!population_fits(population_bytes())) {
        std::fprintf(stderr,
                     "\nThe population of task %s needs %lld MiB, more than the %lld MiB of memory "
                     "of this machine. Exiting ...\n",
                     task_name, population_bytes() >> 20, physical_memory_bytes() >> 20);
        return;
    }
    init_pop_1();
    catch_interrupts();

    unsigned generation = 0;  // completed generations, for the local-search schedule
    bool stopped = false;     // the signal's flag, not the budget, ended the loop
    while (!(stopped = interrupt_requested()) &&
           !budget_spent(start_tick, std::clock(), length_clocks) &&
           !best_is_perfect(pop.front()->fitness)) {
        muta_pop_1();
        if constexpr (with_local_search) {
            if (ls_due(generation, f_ls)) ls_pop_1();
            ++generation;
        }
        sel_pop_1();
    }
    hold_interrupts();

    const int unplaced = unplaced_items(*pop.front());
    if (unplaced > 0)
        std::fprintf(stderr,
                     "\n%d of the %d item pieces of %s could not be cut: the stock ran out.\n",
                     unplaced, n_item, task_name);
    if (!write_result()) {
        std::fprintf(stderr, "\nCould not write result to %s%s_%s.out. Exiting ...\n",
                     rjesenja_folder, al_name, task_name);
    } else if (stopped) {
        report_interrupted(result_path());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The budget covers reading and set-up too, so the clock is read first.
    const long long start_tick = std::clock();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (argc != 2) {
        std::fputs("\nInvalid arguments, expected only the output file name. Exiting ...\n",
                   stderr);
        return 0;
    }
    task_name = argv[1];
    try {
        run(start_tick);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "\nNot enough memory for task %s. Exiting ...\n", task_name);
    }
    return 0;
}
