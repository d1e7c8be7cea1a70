// Stopping a run early: once the population exists, main catches SIGINT, SIGTERM and SIGHUP,
// whose handler only sets a flag. The generation loop reads the flag between generations and
// then ends as the budget would, so that a stopped run still appends the plan found so far.
#include <signal.h>

#include <cstdio>

#include "run/run.h"

volatile sig_atomic_t interrupted = 0;

namespace {

void on_interrupt(int) {
    interrupted = 1;
}

// A signal that the program was started with ignored (a background job of a script) stays
// ignored.
void catch_signal(int sig, int flags) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void catch_interrupts() {
    // One Ctrl-C stops the search; the handler then gives way to the default, so that a second
    // one ends the program at once, without a plan.
    catch_signal(SIGINT, SA_RESETHAND | SA_RESTART);
    // SIGTERM may come twice (a scheduler signals the program and its parent, which passes it
    // on): every one only sets the flag, so that none kills a run before it has written its plan.
    catch_signal(SIGTERM, SA_RESTART);
    // A hang-up (the terminal closed, a caller gone) is a stop like SIGTERM; started under nohup,
    // the program finds it ignored and leaves it so.
    catch_signal(SIGHUP, SA_RESTART);
}

bool interrupt_requested() {
    return interrupted != 0;
}

void hold_interrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    // A limit on file sizes (ulimit -f) would kill the program part way through its block; the
    // write fails instead, and the writer cuts the file back.
    signal(SIGXFSZ, SIG_IGN);
}

void report_interrupted(const std::string& result_file) {
    std::fprintf(stderr, "\nInterrupted: the plan found so far was written to %s.\n",
                 result_file.c_str());
}
