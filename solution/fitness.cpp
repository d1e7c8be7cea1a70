// Scores one entity from its decoded plan; sel_pop_1 calls it for each new entity of a
// generation. The arithmetic order is fixed so that equal plans get bit-identical scores.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "instance/instance.h"
#include "solution/solution.h"

void fitness_1(entity& en) {
    // The unlimited lengths, flat and ascending like inf_stock, beside their usage counters in
    // inf_stock: a short scan (a binary search when there are many) per used piece instead of a
    // tree search. Kept between calls so that an evaluation allocates nothing once the first
    // has run.
    static std::vector<int> inf_len;
    static std::vector<int*> inf_count;
    inf_len.clear();
    inf_count.clear();
    for (auto& [len, counts] : inf_stock) {
        inf_len.push_back(len);
        inf_count.push_back(&counts.second);
    }
    const int n_inf = static_cast<int>(inf_len.size());
    const int inf_min = n_inf ? inf_len.front() : 0;
    const int inf_max = n_inf ? inf_len.back() : -1;

    en.fitness = 0.0;  // accumulates the waste sum
    int used = 0;
    int bad = 0;
    const int placed = decode(en.stock, en.items, cut_loss, [&](const piece& p) {
        if (p.skipped()) return true;
        const int b = en.stock[p.pos];
        const long long r = b - p.used;
        if (b >= inf_min && b <= inf_max) {
            const int k = static_cast<int>(
                n_inf <= 8 ? std::find(inf_len.begin(), inf_len.end(), b) - inf_len.begin()
                           : std::lower_bound(inf_len.begin(), inf_len.end(), b) - inf_len.begin());
            if (k < n_inf && inf_len[k] == b) ++*inf_count[k];
        }
        if (r > gd_cut) ++bad;
        // A piece of length 0 can only hold items of length 0 and wastes nothing.
        if (b != 0) en.fitness += std::sqrt(static_cast<double>(r) / static_cast<double>(b));
        ++used;
        return true;
    });

    int excess = 0;
    for (auto& [len, counts] : inf_stock) {
        if (counts.second > counts.first) excess += counts.second - counts.first;
        counts.second = 0;
    }

    const int n = static_cast<int>(en.items.size());
    if (placed < n) {
        // The stock ran out: rank behind every complete plan (all below 1), fewer unplaced first.
        en.fitness = 1.0 + static_cast<double>(n - placed) / static_cast<double>(n);
        return;
    }
    if (used == 0) {  // no items: nothing is cut and nothing wasted
        en.fitness = 0.0;
        return;
    }
    double t = static_cast<double>(bad) / static_cast<double>(used);
    t = t + en.fitness;
    t = t + static_cast<double>(excess) / static_cast<double>(n_inf_stock);
    en.fitness = t / static_cast<double>(used + 2);
    assert(en.fitness == en.fitness);
}
