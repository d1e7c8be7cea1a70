// Runs a solver program once per task as its own process, a fixed number at a time, collecting
// each process's output through a pipe and reporting progress while they run, until it is asked
// to stop. Each process appends to its own result file, so no two write to one file.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cutplan/batch/batch.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct running_process {
    size_t k = 0;  // index of the argument
    pid_t pid = -1;
    int fd = -1;  // read end of the pipe of its output; -1 once at its end
    std::string output;
    clock_type::time_point start;
    bool termed = false;  // sent its one SIGTERM
};

volatile sig_atomic_t stop_count = 0;  // SIGINT and SIGTERM since catch_stop_signals
volatile sig_atomic_t stop_last = 0;   // the last of them
struct sigaction saved_int, saved_term;
bool int_caught = false, term_caught = false;

// Both signals are blocked while it runs, so that neither count is lost to the other.
void on_stop_signal(int sig) {
    stop_last = sig;
    if (stop_count < 1000) stop_count = stop_count + 1;
}

// Catches sig unless it is ignored; saved receives what was there.
bool catch_one(int sig, struct sigaction& saved) {
    if (sigaction(sig, nullptr, &saved) != 0) return false;
    if (!(saved.sa_flags & SA_SIGINFO) && saved.sa_handler == SIG_IGN) return false;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sa.sa_flags = SA_RESTART;  // poll still wakes up early: it is never restarted
    return sigaction(sig, &sa, nullptr) == 0;
}

double seconds_between(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::string clock_text(double seconds) {
    const long long s = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
    char buf[64];
    if (s >= 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    }
    return buf;
}

// Starts one process; a process that cannot run the program says why on its output and ends
// with status 127, as a shell's would.
bool start(const std::string& dir, const std::string& program, const std::string& argument,
           running_process& p) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string cannot_enter = "cannot enter the folder " + dir + ": ";
    const std::string cannot_run = "cannot run " + program + ": ";
    // A stop signal that reaches the child before it runs the program must not be counted by a
    // copy of this process's handler and lost: the child takes the dispositions back first.
    sigset_t stops, mask;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, &mask);
    const pid_t pid = fork();
    if (pid != 0) sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        if (int_caught) sigaction(SIGINT, &saved_int, nullptr);
        if (term_caught) sigaction(SIGTERM, &saved_term, nullptr);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        const auto fail = [](const std::string& what) {
            const char* why = std::strerror(errno);
            if (write(2, what.data(), what.size()) < 0 || write(2, why, std::strlen(why)) < 0 ||
                write(2, "\n", 1) < 0)
                _exit(127);
            _exit(127);
        };
        if (chdir(dir.c_str()) != 0) fail(cannot_enter);
        char* const argv[] = {const_cast<char*>(program.c_str()),
                              const_cast<char*>(argument.c_str()), nullptr};
        execv(program.c_str(), argv);
        fail(cannot_run);
    }
    close(fds[1]);
    p.pid = pid;
    p.fd = fds[0];
    p.start = clock_type::now();
    return true;
}

}  // namespace

std::string progress_text(const pool_progress& p) {
    std::string text = std::string(p.stopping ? "stopping: " : "") + std::to_string(p.done) + "/" +
                       std::to_string(p.total) + " done, " + std::to_string(p.running) +
                       " running, " + clock_text(p.elapsed) + " elapsed";
    if (p.done < p.total && !p.stopping) text += ", about " + clock_text(p.remaining) + " left";
    return text;
}

void catch_stop_signals() {
    stop_count = 0;
    stop_last = 0;
    int_caught = catch_one(SIGINT, saved_int);
    term_caught = catch_one(SIGTERM, saved_term);
}

void release_stop_signals() {
    if (int_caught) sigaction(SIGINT, &saved_int, nullptr);
    if (term_caught) sigaction(SIGTERM, &saved_term, nullptr);
    int_caught = term_caught = false;
}

int stop_signals() {
    return stop_count;
}

void die_of_stop_signal() {
    const int sig = stop_last != 0 ? stop_last : SIGTERM;
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action of both ends the process
}

int processor_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

pool_end run_pool(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& arguments, const std::vector<double>& budgets,
                  int jobs, const std::function<void(size_t, const pool_result&)>& done,
                  const std::function<void(const pool_progress&)>& tick,
                  const std::function<int()>& stop) {
    const size_t slots = static_cast<size_t>(jobs > 0 ? jobs : 1);
    const clock_type::time_point first = clock_type::now();
    std::vector<running_process> running;
    size_t next = 0, finished = 0;
    pool_end end;
    // The budgets are processor time. Until a task with a budget has finished, each process is
    // taken to get a processor of its own; then the budgets are scaled by how long the finished
    // ones took on the clock, processes that share processors taking longer.
    double budget_done = 0, wall_done = 0;
    const auto report = [&] {
        const clock_type::time_point now = clock_type::now();
        const double scale = budget_done > 0 ? wall_done / budget_done : 1.0;
        double work = 0;
        for (size_t k = next; k < arguments.size(); ++k) work += budgets[k] * scale;
        for (const running_process& p : running)
            work += std::max(0.0, budgets[p.k] * scale - seconds_between(p.start, now));
        const size_t left = arguments.size() - finished;
        pool_progress pr;
        pr.done = finished;
        pr.total = arguments.size();
        pr.running = running.size();
        pr.elapsed = seconds_between(first, now);
        pr.remaining = left == 0 ? 0 : work / static_cast<double>(std::min(slots, left));
        pr.stopping = end.stopped;
        tick(pr);
    };
    while (true) {
        const int asked = stop ? stop() : 0;
        if (asked >= 2) {
            for (running_process& p : running) {
                kill(p.pid, SIGKILL);
                if (p.fd >= 0) close(p.fd);
                int status;
                while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
            end.stopped = end.killed = true;
            end.started = next;
            return end;
        }
        if (asked >= 1) end.stopped = true;
        if (end.stopped) {
            // A program stopped by a Ctrl-C has it already; one more SIGTERM is harmless to it,
            // and the only signal for a program when this process alone was signalled.
            for (running_process& p : running) {
                if (!p.termed) kill(p.pid, SIGTERM);
                p.termed = true;
            }
        }
        while (!end.stopped && running.size() < slots && next < arguments.size()) {
            running_process p;
            p.k = next++;
            if (!start(dir, program, arguments[p.k], p)) {
                pool_result r;
                r.wait_status = 127 << 8;
                r.output = std::string("cannot start a process: ") + std::strerror(errno) + "\n";
                ++finished;
                done(p.k, r);
                continue;
            }
            running.push_back(std::move(p));
        }
        if (running.empty() && (end.stopped || next == arguments.size())) break;
        report();
        if (running.empty()) continue;

        std::vector<pollfd> fds;
        for (const running_process& p : running) fds.push_back({p.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 250) < 0) continue;  // a signal: look again
        for (size_t i = 0; i < running.size(); ++i) {
            if (fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(running[i].fd, buf, sizeof buf);
            if (n > 0) {
                running[i].output.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(running[i].fd);
                running[i].fd = -1;
            }
        }
        // A process whose output has ended has ended too, or is about to: wait for it.
        for (size_t i = 0; i < running.size();) {
            if (running[i].fd >= 0) {
                ++i;
                continue;
            }
            pool_result r;
            r.output = std::move(running[i].output);
            while (waitpid(running[i].pid, &r.wait_status, 0) < 0 && errno == EINTR) {
            }
            const size_t k = running[i].k;
            if (budgets[k] > 0) {
                budget_done += budgets[k];
                wall_done += seconds_between(running[i].start, clock_type::now());
            }
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            ++finished;
            done(k, r);
        }
    }
    report();
    end.started = next;
    return end;
}
