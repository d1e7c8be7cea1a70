// Starts each job's program as a child process, collects its output through a pipe, reads its
// processor time from /proc while it runs, stops or kills it on request and judges it once it
// has been reaped. run_jobs drives a runner for a fixed list of jobs, a number at a time.
#include "cutplan/runner/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cutplan/plan/plan.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_between(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

int blocks_in(const std::string& path) {
    std::string text;
    return read_whole_file(path, text) ? count_blocks(text) : 0;
}

// Forks the child that runs the program; -1 when no process can be made. The words are made
// before the fork: a child of a process with threads may not allocate. A child that cannot run
// the program says why on its output and ends with status 127, as a shell's would.
pid_t start_child(const run_job& job, int out_fd, const runner_options& options) {
    const std::string cannot_enter = "cannot enter the folder " + job.dir + ": ";
    const std::string cannot_run = "cannot run " + job.program + ": ";
    char* const argv[] = {const_cast<char*>(job.program.c_str()),
                          const_cast<char*>(job.task.c_str()), nullptr};
    // A stop signal that reaches the child before it runs the program must not be counted by a
    // copy of this process's handler and lost: the child takes the dispositions back first.
    sigset_t stops, mask;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, &mask);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        return pid;
    }
    if (options.own_group) setpgid(0, 0);
    // The death signal comes when the thread that forked ends; a parent already gone by now
    // would never send it.
    if (options.die_with_parent && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent))
        _exit(127);
    restore_stop_signals_in_child();
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    // Descriptors this process holds (another job's pipe, a server's sockets) stay out of the
    // program, which would otherwise keep them open as long as it runs.
    close_range(3, ~0U, 0);
    const auto fail = [](const std::string& what) {
        const char* why = std::strerror(errno);
        if (write(2, what.data(), what.size()) < 0 || write(2, why, std::strlen(why)) < 0 ||
            write(2, "\n", 1) < 0)
            _exit(127);
        _exit(127);
    };
    if (chdir(job.dir.c_str()) != 0) fail(cannot_enter);
    execv(job.program.c_str(), argv);
    fail(cannot_run);
    return -1;  // not reached
}

}  // namespace

std::string program_path(const std::string& program) {
    namespace fs = std::filesystem;
    if (program.find('/') != std::string::npos)
        return fs::absolute(program).lexically_normal().string();
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ((ec ? fs::path() : self.parent_path()) / program).lexically_normal().string();
}

std::string result_path(const run_job& job) {
    const std::string name = std::filesystem::path(job.program).filename().string();
    return (std::filesystem::path(job.dir) / "rjesenja" / (name + "_" + job.task + ".out"))
        .string();
}

bool stat_cpu_seconds(const std::string& text, long ticks_per_second, double& seconds) {
    // "pid (command) state ppid ...": utime and stime are the 14th and 15th fields, the 12th and
    // 13th after the command.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || ticks_per_second <= 0) return false;
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    for (int k = 0; k < 11; ++k)
        if (!(rest >> field)) return false;
    unsigned long long utime = 0, stime = 0;
    if (!(rest >> utime >> stime)) return false;
    seconds = static_cast<double>(utime + stime) / static_cast<double>(ticks_per_second);
    return true;
}

runner::~runner() {
    kill_all();
}

size_t runner::add(const run_job& job) {
    jobs_.push_back(job);
    status_.emplace_back();
    fd_.push_back(-1);
    started_.emplace_back();
    return jobs_.size() - 1;
}

size_t runner::running() const {
    return static_cast<size_t>(
        std::count_if(status_.begin(), status_.end(),
                      [](const job_status& s) { return s.state == job_state::running; }));
}

bool runner::start(size_t k) {
    job_status& s = status_[k];
    if (s.state != job_state::waiting) return false;
    s.blocks_before = blocks_in(result_path(jobs_[k]));
    started_[k] = clock_type::now();
    int fds[2];
    pid_t pid = -1;
    if (pipe2(fds, O_CLOEXEC) == 0) {
        pid = start_child(jobs_[k], fds[1], options_);
        const int saved = errno;
        close(fds[1]);
        if (pid < 0) close(fds[0]);
        errno = saved;
    }
    if (pid < 0) {
        s.output = std::string("cannot start a process: ") + std::strerror(errno) + "\n";
        finish(k, 127 << 8, 0.0);
        return false;
    }
    s.state = job_state::running;
    s.pid = pid;
    fd_[k] = fds[0];
    return true;
}

void runner::finish(size_t k, int wait_status, double cpu_seconds) {
    job_status& s = status_[k];
    if (fd_[k] >= 0) close(fd_[k]);
    fd_[k] = -1;
    s.state = job_state::ended;
    s.wait_status = wait_status;
    s.cpu_seconds = cpu_seconds;
    s.wall_seconds = seconds_between(started_[k], clock_type::now());
    s.outcome = judge_run(s.output, wait_status, s.blocks_before, blocks_in(result_path(jobs_[k])));
}

std::vector<size_t> runner::wait(int timeout_ms) {
    std::vector<pollfd> fds;
    std::vector<size_t> of;
    bool silent = false;  // a running job whose output has ended: it is about to end, look soon
    for (size_t k = 0; k < jobs_.size(); ++k) {
        if (status_[k].state != job_state::running) continue;
        if (fd_[k] < 0) {
            silent = true;
            continue;
        }
        fds.push_back({fd_[k], POLLIN, 0});
        of.push_back(k);
    }
    // A signal wakes poll up early; the caller looks again.
    if (poll(fds.data(), fds.size(), silent ? std::min(timeout_ms, 10) : timeout_ms) > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const size_t k = of[i];
            char buf[65536];
            const ssize_t n = read(fd_[k], buf, sizeof buf);
            if (n > 0) {
                status_[k].output.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fd_[k]);
                fd_[k] = -1;
            }
        }
    }
    std::vector<size_t> ended;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (size_t k = 0; k < jobs_.size(); ++k) {
        job_status& s = status_[k];
        if (s.state != job_state::running) continue;
        int wait_status = 0;
        rusage use{};
        const pid_t r = wait4(s.pid, &wait_status, WNOHANG, &use);
        if (r == s.pid) {
            // What it wrote before it ended is in the pipe still: take it all.
            if (fd_[k] >= 0) {
                fcntl(fd_[k], F_SETFL, O_NONBLOCK);
                char buf[65536];
                ssize_t n;
                while ((n = read(fd_[k], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
                    if (n > 0) s.output.append(buf, static_cast<size_t>(n));
            }
            finish(k, wait_status, seconds_of(use.ru_utime) + seconds_of(use.ru_stime));
            ended.push_back(k);
            continue;
        }
        std::string stat;
        double cpu = 0;
        if (read_whole_file("/proc/" + std::to_string(s.pid) + "/stat", stat) &&
            stat_cpu_seconds(stat, ticks, cpu))
            s.cpu_seconds = cpu;
        s.wall_seconds = seconds_between(started_[k], clock_type::now());
    }
    return ended;
}

void runner::terminate(size_t k) {
    job_status& s = status_[k];
    if (s.state != job_state::running || s.termed) return;
    kill(s.pid, SIGTERM);
    s.termed = true;
}

void runner::kill_all() {
    for (size_t k = 0; k < jobs_.size(); ++k) {
        job_status& s = status_[k];
        if (s.state != job_state::running) continue;
        kill(s.pid, SIGKILL);
        int wait_status = 0;
        rusage use{};
        while (wait4(s.pid, &wait_status, 0, &use) < 0 && errno == EINTR) {
        }
        s.killed = true;
        finish(k, wait_status, seconds_of(use.ru_utime) + seconds_of(use.ru_stime));
    }
}

std::vector<size_t> runner::start_waiting(size_t slots) {
    std::vector<size_t> started;
    size_t busy = running();
    for (size_t k = 0; k < jobs_.size() && busy < slots; ++k) {
        if (status_[k].state != job_state::waiting) continue;
        if (start(k)) ++busy;
        started.push_back(k);
    }
    return started;
}

size_t runner::queue_position(size_t k) const {
    if (status_[k].state != job_state::waiting) return 0;
    size_t position = 0;
    for (size_t j = 0; j <= k; ++j) position += status_[j].state == job_state::waiting;
    return position;
}

void runner::cancel(size_t k) {
    job_status& s = status_[k];
    if (s.state != job_state::waiting) return;
    s.state = job_state::ended;
    s.cancelled = true;
    s.outcome = {true, "cancelled before it started"};
}

void runner::kill_job(size_t k) {
    job_status& s = status_[k];
    if (s.state != job_state::running) return;
    kill(s.pid, SIGKILL);
    s.killed = true;
}

jobs_end run_jobs(runner& r, int slots, const std::function<void(size_t)>& ended,
                  const std::function<void()>& tick, const std::function<int()>& stop) {
    const size_t at_once = static_cast<size_t>(slots > 0 ? slots : 1);
    jobs_end end;
    size_t next = 0;  // jobs before it have started
    const auto waiting = [&] {
        while (next < r.size() && r.status(next).state != job_state::waiting) ++next;
        return next < r.size();
    };
    while (true) {
        const int asked = stop ? stop() : 0;
        if (asked >= 2) {
            r.kill_all();
            end.stopped = end.killed = true;
            return end;
        }
        if (asked >= 1) {
            end.stopped = true;
            // A program stopped by a Ctrl-C has it already; one more SIGTERM is harmless to it,
            // and the only signal for a program when this process alone was signalled.
            for (size_t k = 0; k < r.size(); ++k) r.terminate(k);
        }
        while (!end.stopped && r.running() < at_once && waiting()) {
            const size_t k = next;
            if (!r.start(k)) ended(k);
        }
        if (r.running() == 0 && (end.stopped || !waiting())) break;
        tick();
        for (const size_t k : r.wait(250)) ended(k);
    }
    tick();
    return end;
}
