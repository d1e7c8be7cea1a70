// Runs the built cutplan program as a user would, for the tests of its command line.
#pragma once

#include <string>
#include <vector>

struct run_result {
    int status = -1;  // the exit status; -1 when the program did not exit by itself
    std::string out, err;
};

// Runs cutplan with the arguments, each quoted for the shell, in the current folder; its standard
// output and error go through stdout.txt and stderr.txt there.
run_result run_cutplan(const std::vector<std::string>& args);
