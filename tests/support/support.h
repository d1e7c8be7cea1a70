// Fixtures and file helpers shared by the tests: a clean process state with a pinned random
// stream, a fresh working folder with algoritmi/ and rjesenja/ for the readers and writers, and
// programs run as processes that the tests signal.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "solution/solution.h"

// Every process-wide variable at its built-in value and the random stream seeded with 1.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// StateTest inside a fresh temporary working folder holding empty algoritmi/ and rjesenja/;
// the previous working folder is restored and the temporary one removed afterwards.
class FolderTest : public StateTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string folder;  // absolute path of the temporary working folder

private:
    std::string previous;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);  // "" when the file does not exist
bool file_exists(const std::string& path);

// A pending entity with the given orders.
entity make_entity(std::vector<int> stock, std::vector<int> items);

// A small random task in the process-wide state: cut_loss, gd_cut, the template e, inf_stock,
// n_inf_stock, n_item and n_stock. One to seven stock lengths (one length in about a third of
// the tasks), finite and unlimited, zero lengths now and then, a cut loss from -3 to 6, a
// threshold from -5 to 25, one item or more, and stock that may run out; in about a fifth of the
// tasks every length is 40000 times as long, so that unlimited lengths lie far apart. With
// size k, k times as many stock pieces and items (the same draws for k = 1), for plans long
// enough to span many blocks of a record; with few_item_lengths, items of three lengths only, so
// that items laid back one after the other are often equal.
void make_random_task(std::mt19937& rng, int size = 1, bool few_item_lengths = false);
// A random entity of the current template: both orders shuffled with rng.
entity random_entity(std::mt19937& rng);
// The entity's decoding as a full decoding gives it, and its equality with en's record.
::testing::AssertionResult record_is_full_decoding(const entity& en);

// ---- process.cpp ----

// Starts the program path with the arguments in its own process group, as a shell starts a job,
// with SIGINT, SIGTERM and SIGHUP at their defaults, standard input empty and standard output and
// error to the files out and err. -1 when it cannot.
pid_t start_process(const std::string& path, const std::vector<std::string>& args,
                    const std::string& out, const std::string& err);
// Whether sig is in the mask named field ("SigCgt": caught, "SigPnd" or "ShdPnd": pending) of
// /proc/<pid>/status; false when the process is gone.
bool signal_in(pid_t pid, const std::string& field, int sig);
// Polls until done() holds, every 5 ms, at most seconds; whether it held.
bool wait_until(const std::function<bool()>& done, double seconds);
// The wait status of a process from start_process once it has ended; -1 when it has not within
// seconds (its process group is then killed and it is reaped, so that no test leaves it running).
int wait_process(pid_t pid, double seconds);
// The processes whose parent is pid, from /proc.
std::vector<pid_t> children_of(pid_t pid);
