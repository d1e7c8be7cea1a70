// The subcommands of cutplan. Each adds itself to the command line and, when chosen, sets the
// function that runs it; main only parses and dispatches. Exit statuses: 0 all is well, 1 the
// answer is no (an invalid or incomplete plan, a failed task), 2 trouble (usage, a file that
// cannot be read or parsed).
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

using command_run = std::function<int()>;  // runs the chosen subcommand, returns the exit status

// ---- main.cpp ----

// One message as compilers write them: "path:line: what" (no line when it is 0), on stderr.
// Returns 2, the status of trouble.
int report_trouble(const std::string& path, int line, const std::string& what);

// ---- report.cpp ----

void add_report_command(CLI::App& app, command_run& run);

// ---- import.cpp ----

void add_import_command(CLI::App& app, command_run& run);

// ---- batch.cpp ----

void add_batch_command(CLI::App& app, command_run& run);

// ---- summary.cpp ----

void add_summary_command(CLI::App& app, command_run& run);

// ---- solve.cpp ----

void add_solve_command(CLI::App& app, command_run& run);

// ---- bound/bound_command.cpp ----

void add_bound_command(CLI::App& app, command_run& run);

// ---- serve.cpp ----

void add_serve_command(CLI::App& app, command_run& run);
