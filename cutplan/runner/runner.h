// The solver programs run as processes: a list of (program, task) jobs, each started in its
// working folder with its output collected through a pipe and its processor time read while it
// runs, stopped by one SIGTERM or killed, and judged when it ends. Prints nothing: whoever drives
// it reads each job's state and shows what it likes. Shared by batch, solve and the local page.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// ---- judge.cpp ----

// How a run of a solver program ended: it failed when its output has a line ending in
// "Exiting ...", when it died of a signal or exited with a status other than 0, or when its result
// file holds no more blocks than before. A "could not be cut" message is not a failure: the plan
// it wrote is checked and found incomplete.
struct run_outcome {
    bool failed = false;
    std::string message;  // the output on one line, or what went wrong
};
run_outcome judge_run(const std::string& output, int wait_status, int blocks_before,
                      int blocks_after);
// The blocks of a result file as its reader finds them: one per run that appended a block, or
// began to (a marker glued to a line cut short counts too).
int count_blocks(const std::string& text);

// ---- runner.cpp ----

// The program to run for a name: ZELOR, ZELORuzLS or ZELORlp (a name without a folder) beside
// cutplan's own executable, or a path, made absolute since the program runs in its working folder.
std::string program_path(const std::string& program);

// One run: the program started in the working folder dir with the task as its one argument.
struct run_job {
    std::string dir;      // the working folder (algoritmi/, rjesenja/)
    std::string program;  // the program's path; its file name names the result file
    std::string task;
};
// The file the job appends its block to: dir/rjesenja/<program's file name>_<task>.out.
std::string result_path(const run_job& job);

enum class job_state { waiting, running, ended };

// Where a job stands; figures of a running job are those of the last look (runner::wait).
struct job_status {
    job_state state = job_state::waiting;
    pid_t pid = -1;             // once started
    double cpu_seconds = 0.0;   // processor time used, user and system, as the program's budget
                                // counts it: from /proc/<pid>/stat, at its end from the kernel
    double wall_seconds = 0.0;  // since it started
    bool termed = false;        // sent its one SIGTERM
    bool killed = false;        // ended by kill_all or kill_job; its outcome says so
    bool cancelled = false;     // taken out of the queue by cancel before it started
    int wait_status = 0;        // as waitpid gives it, once ended
    std::string output;         // standard output and standard error, interleaved
    int blocks_before = 0;      // blocks of its result file when it started
    run_outcome outcome;        // once ended, judged by judge_run
};

// The processor time, user and system, of the text of /proc/<pid>/stat, in seconds; false when
// the text is not such a line. The command name in parentheses may hold spaces and parentheses.
bool stat_cpu_seconds(const std::string& text, long ticks_per_second, double& seconds);

// How a runner starts its processes beyond what every process gets (below).
struct runner_options {
    bool own_group = false;        // each in a process group of its own, so that a Ctrl-C on the
                                   // terminal reaches the runner's process alone
    bool die_with_parent = false;  // killed (SIGKILL, without a plan) when the thread that
                                   // started it ends, so that none outlives a cutplan that dies
};

// The jobs and their processes. One thread drives it (a server guards it with a lock); the
// processes it starts are its own children, reaped by it alone. Each process has standard input
// empty, inherits no file descriptor but its output pipe, and takes back the dispositions of
// SIGINT, SIGTERM and SIGHUP that catch_stop_signals replaced, so that a Ctrl-C reaches it as it
// would reach the program started from a shell (same process group).
class runner {
public:
    runner() = default;
    explicit runner(runner_options options) : options_(options) {}
    runner(const runner&) = delete;
    runner& operator=(const runner&) = delete;
    ~runner();  // kills and reaps the processes still running

    size_t add(const run_job& job);  // a waiting job; returns its index
    // Starts a waiting job. When no process can be made, the job ends at once, failed with the
    // reason, and the result is false.
    bool start(size_t k);
    // Waits up to timeout_ms for output or an end, takes what came, looks at every running job's
    // processor time and reaps those that ended, judging each. Returns the jobs that ended.
    std::vector<size_t> wait(int timeout_ms);
    // Sends a running job its one SIGTERM (a solver program then writes the plan found so far);
    // later calls send nothing.
    void terminate(size_t k);
    // Kills every running job (SIGKILL) and reaps it, failed as "killed".
    void kill_all();

    // The queue: starts waiting jobs in the order they were added while fewer than slots run.
    // Returns those it started or tried to (one that could not start has ended).
    std::vector<size_t> start_waiting(size_t slots);
    // A waiting job's place in the queue, 1 = next to start; 0 for a job that is not waiting.
    size_t queue_position(size_t k) const;
    // Takes a waiting job out of the queue: it ends without starting, failed as "cancelled".
    void cancel(size_t k);
    // Kills one running job (SIGKILL); wait reaps it, failed as "killed".
    void kill_job(size_t k);

    size_t size() const { return jobs_.size(); }
    size_t running() const;
    const run_job& job(size_t k) const { return jobs_[k]; }
    const job_status& status(size_t k) const { return status_[k]; }

private:
    void finish(size_t k, int wait_status, double cpu_seconds);
    runner_options options_;
    std::vector<run_job> jobs_;
    std::vector<job_status> status_;
    std::vector<int> fd_;  // read end of each job's output pipe; -1 before and after
    std::vector<std::chrono::steady_clock::time_point> started_;
};

// How run_jobs ended.
struct jobs_end {
    bool stopped = false;  // a stop was asked for; jobs still waiting then never started
    bool killed = false;   // a second stop killed the jobs still running; ended was not called
                           // for them
};

// Runs the waiting jobs of r in order, at most slots at a time. Calls ended(k) as job k ends and
// tick() at least every quarter of a second. stop() is the number of stop requests so far: after
// the first no job starts and every running one gets its one SIGTERM, and run_jobs waits for
// them; after the second it kills them and returns at once.
jobs_end run_jobs(runner& r, int slots, const std::function<void(size_t)>& ended,
                  const std::function<void()>& tick, const std::function<int()>& stop);

// ---- signals.cpp ----

// Stop requests from signals, for stop: from catch_stop_signals on, SIGINT, SIGTERM and SIGHUP
// (a hang-up is a stop) are only counted, until release_stop_signals puts back what was there. A
// signal ignored stays ignored (a hang-up under nohup).
void catch_stop_signals();
void release_stop_signals();
int stop_signals();  // SIGINT, SIGTERM and SIGHUP counted since catch_stop_signals
// Puts back in a child, between fork and exec, the dispositions catch_stop_signals replaced.
// Async-signal-safe.
void restore_stop_signals_in_child();
// Ends this process by the last signal counted, as it would have ended without the handler.
[[noreturn]] void die_of_stop_signal();
// Processors this process may run on.
int processor_count();
