// Run control: the run names, the search parameters and their configuration file, the
// predicates that steer the generation loop, its stop on a signal, and the reset of all
// process-wide state.
#pragma once

#include <csignal>
#include <string>

#include "instance/instance.h"

// The one switch between the two programs: ZELORuzLS is built with the local search.
constexpr bool with_local_search = WITH_LOCAL_SEARCH;

// ---- run_state.cpp ----

extern const char* task_name;               // the command-line argument, used in file names
extern const char* const al_name;           // "ZELOR" or "ZELORuzLS": names config and result files
extern const char* const algoritmi_folder;  // "algoritmi/": task and configuration files
extern const char* const rjesenja_folder;   // "rjesenja/": result files

void reset_state();  // every process-wide variable back to its built-in value; for tests

// ---- load_config.cpp ----

extern int s_pop;         // parents; the population holds s_pop * (n_kids + 1) entities
extern int n_kids;        // children per parent in every generation
extern int n_i_3ptswaps;  // three-point swaps on each child's item order
extern int n_s_3ptswaps;  // three-point swaps on each child's stock order
extern int f_ls;  // local-search period in generations, 0 never, read as unsigned; ZELORuzLS only
                  // (declared in both so that main's discarded branch compiles; defined in one)

void reset_config();  // the program's built-in parameter values
// Entities of the population, s_pop * (n_kids + 1), in 64 bits so that no product wraps.
long long population_size();

// The values a configuration file can set.
struct config_values {
    int s_pop = 0, n_kids = 0, n_i_3ptswaps = 0, n_s_3ptswaps = 0, f_ls = 0;
    int inf_stock_input = -1;
};
config_values current_config();  // the process-wide parameters as they stand

// Reads whitespace-separated key-integer pairs from f over v, the last occurrence of a key
// winning; no process-wide state involved. Refuses a known key without an integer after it
// (naming the key), and an s_pop and n_kids that give no parent or a population outside the
// 32-bit range. A stream that cannot be read (a folder) is cannot_open.
read_result read_config(FILE* f, config_values& v);
read_result read_config_file(const std::string& path,
                             config_values& v);  // opens path, then as above

// Reads algoritmi/<algorithm>.conf over the program's parameters with read_config_file.
read_result load_config();

// ---- read_failures.cpp ----

// Prints the message of the first failed read, the task file's before the configuration's
// (program names the configuration file); false, and nothing printed, when both were read.
bool report_read_failures(const read_result& task, const read_result& config,
                          const char* program);

// ---- schedule.cpp ----

// The processor time spent since start_tick is strictly greater than the budget.
bool budget_spent(long long start_tick, long long now_tick, long long length_clocks);
// The best fitness is not greater than 0 (a perfect plan, or a value that is not a number).
bool best_is_perfect(double fitness);
// The local search runs in this generation: f_ls taken as unsigned, never when it is 0.
bool ls_due(unsigned generation, int f_ls);

// ---- interrupt.cpp ----

extern volatile sig_atomic_t interrupted;  // 1 once SIGINT, SIGTERM or SIGHUP came after
                                           // catch_interrupts

// From here on SIGINT, SIGTERM and SIGHUP only set interrupted; the first SIGINT restores its
// default, so that a second one ends the program, while SIGTERM and SIGHUP may come again. A
// signal ignored stays so.
void catch_interrupts();
// The search is to stop and write the plan found so far.
bool interrupt_requested();
// Blocks SIGINT, SIGTERM and SIGHUP for the rest of the run and ignores SIGXFSZ, so that the plan
// goes out whole.
void hold_interrupts();
// "Interrupted: the plan found so far was written to <result_file>." on standard error, framed by
// newlines as every message of the programs.
void report_interrupted(const std::string& result_file);
