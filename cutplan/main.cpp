// The entry point of cutplan, the companion program of the solvers: parses the command line,
// runs the chosen subcommand and maps every usage error to exit status 2.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "cutplan/cutplan.h"

int report_trouble(const std::string& path, int line, const std::string& what) {
    if (line > 0) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, what.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), what.c_str());
    }
    return 2;
}

int main(int argc, char** argv) {
    CLI::App app{
        "cutplan: checks, sums up and draws the cutting plans of the cutting-stock "
        "solvers ZELOR, ZELORuzLS and ZELORlp, imports their tasks, runs them in batches, "
        "solves a cut list in one command, proves lower bounds and serves a local web page "
        "for planners."};
    app.require_subcommand(1);
    command_run run;
    add_report_command(app, run);
    add_import_command(app, run);
    add_batch_command(app, run);
    add_summary_command(app, run);
    add_solve_command(app, run);
    add_bound_command(app, run);
    add_serve_command(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help is a success; every other parse error is a usage error, status 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    try {
        return run ? run() : 2;
    } catch (const std::bad_alloc&) {
        std::fputs("cutplan: not enough memory\n", stderr);
        return 2;
    }
}
