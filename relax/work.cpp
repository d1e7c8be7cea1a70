// The work meter of a bound: the column generation, its pricing knapsacks and the exact proof
// all count their units on one meter, which ends them where the limit is reached or the stop
// test asks, so that every bound ends, and ends at the same place on every machine.
#include "relax/relax.h"

bool work_meter::count(long long units) {
    spent = units > LLONG_MAX - spent ? LLONG_MAX : spent + units;
    return ask_stop() || spent >= limit;
}

bool work_meter::ask_stop() {
    stopped = stopped || (stop && stop());
    return stopped;
}
