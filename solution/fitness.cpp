// Scores one entity from its decoded plan; sel_pop_1 calls it for each new entity of a
// generation. The plan comes from the entity's decoding record, brought up to date first; the
// score is formed from the record in decoding order, so that equal plans get bit-identical scores.
#include <cassert>
#include <vector>

#include "instance/instance.h"
#include "solution/solution.h"

void fitness_1(entity& en) {
    update_decoding(en);
    const decoding& r = en.rec;

    // Uses of each unlimited length by id + 1; slot 0 takes every other piece. Kept between calls
    // so that an evaluation allocates nothing once the first has run.
    static std::vector<int> uses;
    uses.assign(inf_ids.lengths.size() + 1, 0);

    // The waste sum is accumulated one term at a time in decoding order, as a full decoding adds
    // them; a skipped piece adds -0.0, which leaves every sum as it is.
    double sum = 0.0;
    int used = 0;
    int bad = 0;
    for (const visit& v : r.visits) {
        sum += v.term;
        used += v.meta & VISIT_USED;
        bad += (v.meta & VISIT_BAD) >> 1;
        ++uses[static_cast<size_t>(v.meta >> 2)];
    }
    int excess = 0;
    for (size_t id = 0; id < inf_ids.finite.size(); ++id) {
        const int u = uses[id + 1];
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
