// The local search of ZELORuzLS, run after mutation every f_ls generations: for each entity
// marked ls_pending it dismantles the used piece with the largest bad leftover and one more bad
// piece drawn at random, then lays their items back, largest first, where the decoder finds room.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

#include "instance/instance.h"
#include "local_search/local_search.h"
#include "solution/solution.h"

namespace {

// A dismantled piece: its stock position and its item range [first, end).
struct selection {
    int pos = NO_PIECE;
    int first = NO_PIECE;
    int end = NO_PIECE;
};

// Moves the selected piece to the end of the stock order and its items into the reinsertion set.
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

// First fit: the position before the next item of a skipped piece at least x long, or after the
// last item of a used piece with room for x and its cut; -1 when the decoding ends first.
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

// Swap: the first item o on a piece with a bad leftover, smaller than x, whose exchange for x
// the leftover absorbs (no cut loss counted); -1 when there is none.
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
            set.insert(en.items[swap]);  // may come back at once, or after a larger value
            en.items[swap] = x;
            continue;
        }
        en.items.push_back(x);
    }
}

}  // namespace

void ls_pop_1() {
    // Reset once per call, not per entity: a treatment uses only what it selected itself.
    selection sel;
    std::multiset<int> set;  // the reinsertion set, empty between treatments
    for (const auto& slot : pop) {
        entity& en = *slot;
        if (!en.ls_pending) continue;
        en.ls_pending = false;
        en.fitness = FITNESS_PENDING;
        en.rec.drop();

        // The worst piece: largest leftover that is bad and above 0; the earliest wins a tie.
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
        if (!found) return;  // ends the whole pass; the entities behind keep their marks
        take_out(en, sel, set);

        // The second piece, drawn even when no item is left: the first bad piece whose items
        // end after position q, else the last bad piece.
        const int r = std::rand();
        const int m = static_cast<int>(en.items.size());
        if (m != 0) {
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
