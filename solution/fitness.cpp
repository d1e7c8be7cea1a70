// Scores one entity from its decoded plan; sel_pop_1 calls it for each new entity of a
// generation. The plan comes from the entity's decoding record, brought up to date first; the
// score is formed from the record in decoding order, so that equal plans get bit-identical scores.
#include <cassert>
#include <vector>

#include "instance/instance.h"
#include "solution/solution.h"

void fitness_1(entity& en) {
    update_decoding(en);

    // The waste sum is accumulated one term at a time in decoding order, as a full decoding adds
    // them; a skipped piece adds -0.0, which leaves every sum as it is. The counts are the
    // record's, carried over from the record it was made from.
    decoding& r = en.rec;
    if (!r.sum_known) {
        double sum = 0.0;
        for (const visit& v : r.visits) sum += v.term;
        r.sum = sum;
        r.sum_known = true;
    }
    const double sum = r.sum;
    const int used = r.used;
    const int bad = r.bad;
    int excess = 0;
    for (size_t id = 0; id < inf_ids.finite.size(); ++id) {
        const int u = r.uses[id + 1];
        if (u > inf_ids.finite[id]) excess += u - inf_ids.finite[id];
    }

    const int n = static_cast<int>(en.items.size());
    if (r.placed < n) {
        // The stock ran out: rank behind every complete plan (all below 1), fewer unplaced first.
        en.fitness = 1.0 + static_cast<double>(n - r.placed) / static_cast<double>(n);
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
