// Scores one entity from its decoded plan; sel_pop_1 calls it for each new entity of a
// generation. The plan comes from the entity's decoding record, or from its parent's and the
// places where the child differs; the score is formed in decoding order, so that equal plans get
// bit-identical scores.
#include <cassert>
#include <vector>

#include "instance/instance.h"
#include "solution/solution.h"

void fitness_1(entity& en) {
    // The waste sum is accumulated one term at a time in decoding order, as a full decoding adds
    // them; a skipped piece adds -0.0, which leaves every sum as it is. The counts are carried
    // over from the record the plan was made from.
    const plan_score s = score_decoding(en);
    const double sum = s.sum;
    const int used = s.used;
    const int bad = s.bad;
    int excess = 0;
    for (size_t id = 0; id < inf_ids.finite.size(); ++id) {
        const int u = s.uses[id + 1];
        if (u > inf_ids.finite[id]) excess += u - inf_ids.finite[id];
    }

    const int n = static_cast<int>(en.items.size());
    if (s.placed < n) {
        // The stock ran out: rank behind every complete plan (all below 1), fewer unplaced first.
        en.fitness = 1.0 + static_cast<double>(n - s.placed) / static_cast<double>(n);
        return;
    }
    if (used == 0) {  // no items: nothing is cut and nothing wasted
        en.fitness = 0.0;
        return;
    }
    double t = static_cast<double>(bad) / static_cast<double>(used);
    t = t + sum;
    t = t + static_cast<double>(excess) / static_cast<double>(n_inf_stock);
    en.fitness = t / static_cast<double>(used + 2);
    assert(en.fitness == en.fitness);
}
