// Closes every generation: evaluates the new entities at the end of the population and sorts
// it best first, so that the best s_pop become the next parents and pop[0] is the best plan.
#include <algorithm>

#include "evolution/evolution.h"
#include "solution/solution.h"

bool cmp_entity_fitness(const entity* a, const entity* b) {
    return a->fitness < b->fitness;
}

void sel_pop_1() {
    // Only the trailing run of pending entities: the walk stops at the first evaluated one, so a
    // pending entity in front of it stays pending and sorts last.
    for (size_t p = pop.size(); p-- > 0;) {
        if (pop[p]->fitness != FITNESS_PENDING)
            break;  // exact: FITNESS_PENDING is stored, not computed
        fitness_1(*pop[p]);
    }
    // The standard unstable sort; where equal entities end up is part of the replayed run.
    std::sort(pop.begin(), pop.end(),
              [](const std::unique_ptr<entity>& a, const std::unique_ptr<entity>& b) {
                  return cmp_entity_fitness(a.get(), b.get());
              });
}
