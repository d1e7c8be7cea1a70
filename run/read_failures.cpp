// The message of a run whose files could not be read, as every program prints it: main calls it
// once both files have been read, with its own name for the configuration file.
#include <cstdio>

#include "run/run.h"

bool report_read_failures(const read_result& task, const read_result& config,
                          const char* program) {
    // The task file's problems come first, so that with both files missing only the ".in"
    // message appears, although the configuration is read first.
    if (task.status == read_status::cannot_open) {
        std::fprintf(stderr, "\nCould not open %s%s.in. Exiting ...\n", algoritmi_folder,
                     task_name);
    } else if (config.status == read_status::cannot_open) {
        std::fprintf(stderr, "\nCould not open %s%s.conf. Exiting ...\n", algoritmi_folder,
                     program);
    } else if (task.status == read_status::malformed) {
        std::fprintf(stderr, "\nInvalid task file %s%s.in, %s. Exiting ...\n", algoritmi_folder,
                     task_name, task.problem.c_str());
    } else if (config.status == read_status::malformed) {
        std::fprintf(stderr, "\nInvalid configuration file %s%s.conf: %s. Exiting ...\n",
                     algoritmi_folder, program, config.problem.c_str());
    } else {
        return false;
    }
    return true;
}
