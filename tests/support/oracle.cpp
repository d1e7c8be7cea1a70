// The plain steps, as the programs ran them before they kept decoding records.
#include "tests/support/oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>

#include "evolution/evolution.h"
#include "instance/instance.h"
#include "local_search/local_search.h"
#include "run/run.h"

// Scores en in one decode pass, using en.fitness as the running sum of waste terms and counting
// the pieces of each unlimited length in inf_stock's second field. Skipped pieces add nothing, and
// the callback always returns true, so decoding runs to the end.
void oracle_fitness(entity& en) {
    en.fitness = 0.0;
    int used = 0;
    int bad = 0;
    const int placed = decode(en.stock, en.items, cut_loss, [&](const piece& p) {
        if (p.skipped()) return true;
        const int b = en.stock[p.pos];
        const long long r = b - p.used;
        const auto inf = inf_stock.find(b);
        if (inf != inf_stock.end()) ++inf->second.second;
        if (r > gd_cut) ++bad;
        // A piece of length 0 adds no waste term, which keeps r / b from dividing by zero; it
        // still counts as used.
        if (b != 0) en.fitness += std::sqrt(static_cast<double>(r) / static_cast<double>(b));
        ++used;
        return true;
    });
    int excess = 0;
    // For example, finite 1 and 3 used gives excess 2. Every counter is reset here, before the
    // early returns, so the next evaluation starts from 0.
    for (auto& [len, counts] : inf_stock) {
        if (counts.second > counts.first) excess += counts.second - counts.first;
        counts.second = 0;
    }
    const int n = static_cast<int>(en.items.size());
    // Any unplaced item overrides the sums: 2 of 3 unplaced gives 1 + 2/3, so fewer unplaced items
    // rank first.
    if (placed < n) {
        en.fitness = 1.0 + static_cast<double>(n - placed) / static_cast<double>(n);
        return;
    }
    // With every item placed and no piece used, the score is 0, and bad / used is never reached.
    if (used == 0) {
        en.fitness = 0.0;
        return;
    }
    double t = static_cast<double>(bad) / static_cast<double>(used);
    t = t + en.fitness;
    t = t + static_cast<double>(excess) / static_cast<double>(n_inf_stock);
    en.fitness = t / static_cast<double>(used + 2);
}

// pop holds s_pop parents followed by n_kids blocks of s_pop children; child i of parent j sits at
// s_pop * (i + 1) + j. With s_pop 2 and n_kids 1, parents 0 and 1 fill children 2 and 3. The
// copies write into the child's existing vectors.
void oracle_muta_pop_1() {
    if (n_kids < 1) return;
    const size_t parents = static_cast<size_t>(s_pop);
    for (size_t i = 0; i < static_cast<size_t>(n_kids); ++i) {
        for (size_t j = 0; j < parents; ++j) {
            const entity& parent = *pop[j];
            entity& child = *pop[parents * (i + 1) + j];
            std::copy(parent.stock.begin(), parent.stock.end(), child.stock.begin());
            std::copy(parent.items.begin(), parent.items.end(), child.items.begin());
            for (int s = 0; s < n_s_3ptswaps; ++s) three_point_swap(child.stock);
            for (int s = 0; s < n_i_3ptswaps; ++s) three_point_swap(child.items);
            child.fitness = FITNESS_PENDING;
#if WITH_LOCAL_SEARCH
            child.ls_pending = true;
#endif
        }
    }
}

// Scores pending entities from the back and stops at the first scored one, which relies on pending
// children sitting after every scored entity; then sorts with cmp_entity_fitness.
void oracle_sel_pop_1() {
    for (size_t p = pop.size(); p-- > 0;) {
        if (pop[p]->fitness != FITNESS_PENDING) break;
        oracle_fitness(*pop[p]);
    }
    std::sort(pop.begin(), pop.end(),
              [](const std::unique_ptr<entity>& a, const std::unique_ptr<entity>& b) {
                  return cmp_entity_fitness(a.get(), b.get());
              });
}

#if WITH_LOCAL_SEARCH
namespace {

// A used piece's stock position and its items' range [first, end) in items.
struct selection {
    int pos = NO_PIECE;
    int first = NO_PIECE;
    int end = NO_PIECE;
};

// Rotates the selected stock piece to the end, keeping the others in order, and moves its items
// into set.
void take_out(entity& en, const selection& sel, std::multiset<int>& set) {
    const auto piece_at = en.stock.begin() + sel.pos;
    std::rotate(piece_at, piece_at + 1, en.stock.end());
    const auto first = en.items.begin() + sel.first;
    const auto end = en.items.begin() + sel.end;
    set.insert(first, end);
    en.items.erase(first, end);
}

long long leftover(const entity& en, const piece& p) {
    return en.stock[p.pos] - p.used;
}

// A skipped piece at least x long gives its first index; a used piece with leftover at least x +
// cut_loss gives its end, so x joins that piece. Returns the first hit, or -1.
int first_fit(const entity& en, int x) {
    int at = -1;
    decode(en.stock, en.items, cut_loss, [&](const piece& p) {
        if (p.skipped()) {
            if (x <= en.stock[p.pos]) at = p.first;
        } else if (leftover(en, p) >= static_cast<long long>(x) + cut_loss) {
            at = p.end;
        }
        return at < 0;
    });
    return at;
}

// Finds the first item o in a bad piece with o < x and x - o <= leftover, so x still fits in its
// place. For example, leftover 10, o 30 and x 38 give 8 <= 10.
int swap_position(const entity& en, int x) {
    int at = -1;
    decode(en.stock, en.items, cut_loss, [&](const piece& p) {
        if (p.skipped()) return true;
        const long long left = leftover(en, p);
        if (left <= gd_cut) return true;
        for (int k = p.first; k < p.end; ++k) {
            const int o = en.items[k];
            if (o < x && static_cast<long long>(x) - o <= left) {
                at = k;
                return false;
            }
        }
        return true;
    });
    return at;
}

// Puts items back largest first: at a fitting position, or by a swap whose shorter displaced item
// returns to set, or else at the end of items.
void reinsert(entity& en, std::multiset<int>& set) {
    while (!set.empty()) {
        const auto largest = std::prev(set.end());
        const int x = *largest;
        set.erase(largest);
        if (en.items.empty()) {
            en.items.push_back(x);
            continue;
        }
        const int fit = first_fit(en, x);
        if (fit >= 0) {
            en.items.insert(en.items.begin() + fit, x);
            continue;
        }
        const int swap = swap_position(en, x);
        if (swap >= 0) {
            set.insert(en.items[swap]);
            en.items[swap] = x;
            continue;
        }
        en.items.push_back(x);
    }
}

}  // namespace

// Each entity marked ls_pending gets its mark cleared and its fitness set to pending. It then
// loses the used piece with the largest leftover above gd_cut, and one more bad piece picked with
// std::rand, before the freed items are reinserted.
void oracle_ls_pop_1() {
    selection sel;
    std::multiset<int> set;
    for (const auto& slot : pop) {
        entity& en = *slot;
        if (!en.ls_pending) continue;
        en.ls_pending = false;
        en.fitness = FITNESS_PENDING;
        bool found = false;
        long long worst = 0;
        decode(en.stock, en.items, cut_loss, [&](const piece& p) {
            if (p.skipped()) return true;
            const long long left = leftover(en, p);
            if (left > gd_cut && left > 0 && (!found || left > worst)) {
                found = true;
                worst = left;
                sel = {p.pos, p.first, p.end};
            }
            return true;
        });
        if (!found) return;
        take_out(en, sel, set);
        const int r = std::rand();
        const int m = static_cast<int>(en.items.size());
        if (m != 0) {
            // The scan keeps the last bad piece it has seen and stops at the first one ending
            // after item q. It picks the first bad piece holding or following q, or the last bad
            // piece.
            const int q = r % m;
            sel.pos = NO_PIECE;
            decode(en.stock, en.items, cut_loss, [&](const piece& p) {
                if (p.skipped() || leftover(en, p) <= gd_cut) return true;
                sel = {p.pos, p.first, p.end};
                return !(q < p.end);
            });
            if (sel.pos != NO_PIECE) take_out(en, sel, set);
        }
        reinsert(en, set);
    }
}
#endif
