// The decisions of the generation loop, each a named predicate so that main reads as a list of
// steps and every rule can be checked alone.
#include "run/run.h"

bool budget_spent(long long start_tick, long long now_tick, long long length_clocks) {
    return now_tick - start_tick > length_clocks;  // strictly: a budget of 0 allows no tick
}

bool best_is_perfect(double fitness) {
    return !(fitness > 0.0);  // a value that is not a number ends the search too
}

bool ls_due(unsigned generation, int f_ls) {
    const unsigned period = static_cast<unsigned>(f_ls);  // -1 is a period of 4294967295
    return period != 0 && generation % period == 0;
}
