// Preloaded into a run of either program so that a run is replayable and its length is chosen in
// generations instead of seconds: the calendar time is pinned (PINNED_TIME, seconds; 1000000000
// when unset), so the random stream's seed is fixed, and the processor clock advances CLOCK_STEP
// ticks per call (1 when unset), starting at 0. The program reads the clock once at its start and
// once before every generation, so a budget of B ticks runs exactly G generations when
// G * CLOCK_STEP <= B < (G + 1) * CLOCK_STEP. Built by bench/compare.sh, not by CMake.
#include <cstdlib>
#include <ctime>

namespace {

long long env_number(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::strtoll(text, nullptr, 10);
}

}  // namespace

extern "C" time_t time(time_t* out) {
    static const time_t pinned = static_cast<time_t>(env_number("PINNED_TIME", 1000000000));
    if (out) *out = pinned;
    return pinned;
}

extern "C" clock_t clock(void) {
    static const long long step = env_number("CLOCK_STEP", 1);
    static long long calls = 0;
    return static_cast<clock_t>(step * calls++);
}
