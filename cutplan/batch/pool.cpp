// Runs a solver program once per task as its own process, a fixed number at a time, through the
// runner, and reports progress with an estimate of the time left while they run, until it is
// asked to stop. Each process appends to its own result file, so no two write to one file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "cutplan/batch/batch.h"

namespace {

double seconds_between(std::chrono::steady_clock::time_point a,
                       std::chrono::steady_clock::time_point b) {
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

}  // namespace

std::string progress_text(const pool_progress& p) {
    std::string text = std::string(p.stopping ? "stopping: " : "") + std::to_string(p.done) + "/" +
                       std::to_string(p.total) + " done, " + std::to_string(p.running) +
                       " running, " + clock_text(p.elapsed) + " elapsed";
    if (p.done < p.total && !p.stopping) text += ", about " + clock_text(p.remaining) + " left";
    return text;
}

pool_end run_pool(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& arguments, const std::vector<double>& budgets,
                  int jobs, const std::function<void(size_t, const pool_result&)>& done,
                  const std::function<void(const pool_progress&)>& tick,
                  const std::function<int()>& stop) {
    const size_t slots = static_cast<size_t>(jobs > 0 ? jobs : 1);
    const auto first = std::chrono::steady_clock::now();
    // The programs die with cutplan: killed, it leaves none running on after it.
    runner r{runner_options{false, true}};
    for (const std::string& a : arguments) r.add({dir, program, a});
    size_t finished = 0;
    bool stopping = false;
    // The budgets are processor time. Until a task with a budget has finished, each process is
    // taken to get a processor of its own; then the budgets are scaled by how long the finished
    // ones took on the clock, processes that share processors taking longer.
    double budget_done = 0, wall_done = 0;
    const auto ended = [&](size_t k) {
        const job_status& s = r.status(k);
        if (budgets[k] > 0 && s.pid > 0) {
            budget_done += budgets[k];
            wall_done += s.wall_seconds;
        }
        ++finished;
        done(k, {s.wait_status, s.output});
    };
    const auto report = [&] {
        const double scale = budget_done > 0 ? wall_done / budget_done : 1.0;
        double work = 0;
        for (size_t k = 0; k < r.size(); ++k) {
            const job_status& s = r.status(k);
            if (s.state == job_state::waiting) work += budgets[k] * scale;
            if (s.state == job_state::running)
                work += std::max(0.0, budgets[k] * scale - s.wall_seconds);
        }
        const size_t left = arguments.size() - finished;
        pool_progress pr;
        pr.done = finished;
        pr.total = arguments.size();
        pr.running = r.running();
        pr.elapsed = seconds_between(first, std::chrono::steady_clock::now());
        pr.remaining = left == 0 ? 0 : work / static_cast<double>(std::min(slots, left));
        pr.stopping = stopping;
        tick(pr);
    };
    const auto asked = [&] {
        const int n = stop ? stop() : 0;
        stopping = stopping || n >= 1;
        return n;
    };
    const jobs_end e = run_jobs(r, static_cast<int>(slots), ended, report, asked);
    pool_end end;
    end.stopped = e.stopped;
    end.killed = e.killed;
    while (end.started < r.size() && r.status(end.started).state != job_state::waiting)
        ++end.started;
    return end;
}
