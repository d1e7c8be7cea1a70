// Stop requests by signal for whoever runs solver programs (batch, solve, serve): SIGINT, SIGTERM
// and SIGHUP counted by a handler that does nothing else, the dispositions put back in each child
// before it runs its program, and this process ended by the signal after a second request.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "cutplan/runner/runner.h"

namespace {

volatile sig_atomic_t stop_count = 0;  // SIGINT, SIGTERM and SIGHUP since catch_stop_signals
volatile sig_atomic_t stop_last = 0;   // the last of them
struct sigaction saved_int, saved_term, saved_hup;
bool int_caught = false, term_caught = false, hup_caught = false;

// The three signals are blocked while it runs, so that no count is lost to another.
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
    sigaddset(&sa.sa_mask, SIGHUP);
    sa.sa_flags = SA_RESTART;  // poll still wakes up early: it is never restarted
    return sigaction(sig, &sa, nullptr) == 0;
}

}  // namespace

void catch_stop_signals() {
    stop_count = 0;
    stop_last = 0;
    int_caught = catch_one(SIGINT, saved_int);
    term_caught = catch_one(SIGTERM, saved_term);
    hup_caught = catch_one(SIGHUP, saved_hup);
}

void release_stop_signals() {
    if (int_caught) sigaction(SIGINT, &saved_int, nullptr);
    if (term_caught) sigaction(SIGTERM, &saved_term, nullptr);
    if (hup_caught) sigaction(SIGHUP, &saved_hup, nullptr);
    int_caught = term_caught = hup_caught = false;
}

int stop_signals() {
    return stop_count;
}

void restore_stop_signals_in_child() {
    if (int_caught) sigaction(SIGINT, &saved_int, nullptr);
    if (term_caught) sigaction(SIGTERM, &saved_term, nullptr);
    if (hup_caught) sigaction(SIGHUP, &saved_hup, nullptr);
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
    _exit(128 + sig);  // not reached: the default action of all three ends the process
}

int processor_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}
