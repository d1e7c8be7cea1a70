// The local search of ZELORuzLS, run after mutation every f_ls generations: for each entity
// marked ls_pending it dismantles the used piece with the largest bad leftover and one more bad
// piece drawn at random, then lays their items back, largest first, where the decoder finds room.
// The treated entity's decoding record is brought up to date (from its parent's, for a child) and
// kept exact through every edit; it holds the leftover of every used piece, so each walk reads
// the record instead of decoding the entity again.
#include <algorithm>
#include <climits>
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

// One past the last item of the piece at visited position j.
int end_of(const entity& en, size_t j) {
    return end_at(en.rec, j);
}

bool bad(const entity& en, size_t j) {
    return (en.rec.visits[j].info & VISIT_BAD) != 0;
}

// The leftover of the used piece at visited position j: as the record holds it, looked up only
// when it is at the record's cap.
inline long long left_of(const entity& en, size_t j) {
    const int held = en.rec.visits[j].info >> 2;
    return held < LEFT_CAP ? held : leftover_at(en, j);
}

// Moves the selected piece to the end of the stock order and its items into the reinsertion set.
// The decoding can first change at the piece before it, which may now take the next item.
// With one stock length the stock order reads the same after the move, so nothing is moved.
void take_out(entity& en, const selection& sel, std::multiset<int>& set) {
    if (!one_stock_length(en)) {
        const auto piece_at = en.stock.begin() + sel.pos;
        std::rotate(piece_at, piece_at + 1, en.stock.end());
    }
    const auto first = en.items.begin() + sel.first;
    const auto end = en.items.begin() + sel.end;
    set.insert(first, end);
    en.items.erase(first, end);
    redecode_after_edit(en, {sel.first, sel.pos, sel.first, -(sel.end - sel.first), sel.pos, -1});
}

// Puts x into items at index at; the piece that held the item before it may now take x.
void insert_item(entity& en, int at, int x) {
    en.items.insert(en.items.begin() + at, x);
    redecode_after_edit(en, {at, INT_MAX, at + 1, 1, 0, 0});
}

// The room of visited position j for the first fit: an item x fits where x <= room.
inline long long room_at(const visit& v, int length, int cut) {
    if ((v.info & VISIT_USED) == 0) return length;
    const int held = v.info >> 2;
    return held == LEFT_CAP ? LLONG_MAX : static_cast<long long>(held) - cut;
}

// First fit: the position before the next item of a skipped piece at least x long, or after the
// last item of a used piece with room for x and its cut; -1 when the decoding ends first. Blocks
// of the record whose room is known to be too small are passed whole; a block read whole without
// a fit gets its room recorded.
int first_fit(const entity& en, int x) {
    const long long need = static_cast<long long>(x) + cut_loss;
    const decoding& r = en.rec;
    const visit* const v = r.visits.data();
    const int* const stock = en.stock.data();
    const size_t count = r.visits.size();
    std::vector<long long>& room = r.room;
    for (size_t j = 0; j < count; ++j) {
        if (j % ROOM_STRIDE == 0) {
            const size_t g = j / ROOM_STRIDE;
            if (g < room.size()) {
                if (room[g] < x) {
                    j += ROOM_STRIDE - 1;
                    continue;
                }
            } else if (g == room.size() && j + ROOM_STRIDE <= count) {
                // A block not yet known: read it whole for its room, then look for the fit in it.
                long long most = LLONG_MIN;
                for (size_t k = j; k < j + ROOM_STRIDE; ++k)
                    most = std::max(most, room_at(v[k], stock[k], cut_loss));
                room.push_back(most);
                if (most < x) {
                    j += ROOM_STRIDE - 1;
                    continue;
                }
            }
        }
        const int info = v[j].info;
        if ((info & VISIT_USED) == 0) {
            if (x <= stock[j]) return start_at(r, j);
            continue;
        }
        // A leftover held at the cap may be larger than it shows.
        const int held = info >> 2;
        if (held >= need || (held == LEFT_CAP && leftover_at(en, j) >= need)) return end_of(en, j);
    }
    return -1;
}

// Swap: the first item o on a piece with a bad leftover, smaller than x, whose exchange for x
// the leftover absorbs (no cut loss counted); -1 when there is none.
int swap_position(const entity& en, int x) {
    const visit* const v = en.rec.visits.data();
    const size_t count = en.rec.visits.size();
    for (size_t j = 0; j < count; ++j) {
        if ((v[j].info & VISIT_BAD) == 0) continue;
        const long long left = left_of(en, j);
        for (int k = start_at(en.rec, j), end = end_of(en, j); k < end; ++k) {
            const int o = en.items[static_cast<size_t>(k)];
            if (o < x && static_cast<long long>(x) - o <= left) return k;
        }
    }
    return -1;
}

// The visited position of the used piece with the largest leftover that is bad and above 0, the
// earliest on a tie; -1 when there is none. Leftovers are compared as the record holds them, and
// only those it holds at its cap are looked up.
int worst_piece(const entity& en) {
    const visit* const v = en.rec.visits.data();
    const int count = static_cast<int>(en.rec.visits.size());
    int found = -1;
    int worst = 0;  // the largest held leftover so far; a bad one above 0 must pass it
    for (int j = 0; j < count; ++j) {
        const int info = v[j].info;
        const int l = (info & VISIT_BAD) ? info >> 2 : 0;
        if (l > worst) {
            worst = l;
            found = j;
        }
    }
    if (worst < LEFT_CAP) return found;
    // Several leftovers at the cap: the exact ones decide, earliest first.
    long long best = 0;
    found = -1;
    for (int j = 0; j < count; ++j) {
        if ((v[j].info & VISIT_BAD) == 0 || (v[j].info >> 2) < LEFT_CAP) continue;
        const long long l = leftover_at(en, static_cast<size_t>(j));
        if (found < 0 || l > best) {
            best = l;
            found = j;
        }
    }
    return found;
}

void reinsert(entity& en, std::multiset<int>& set) {
    while (!set.empty()) {
        const auto largest = std::prev(set.end());
        const int x = *largest;
        set.erase(largest);
        if (en.items.empty()) {
            en.items.push_back(x);
            decode_in_full(en);
            continue;
        }
        const int fit = first_fit(en, x);
        if (fit >= 0) {
            insert_item(en, fit, x);
            continue;
        }
        const int swap = swap_position(en, x);
        if (swap >= 0) {
            set.insert(en.items[static_cast<size_t>(swap)]);  // may come back at once, or later
            en.items[static_cast<size_t>(swap)] = x;
            redecode_after_edit(en, {swap, INT_MAX, swap + 1, 0, 0, 0});
            continue;
        }
        insert_item(en, static_cast<int>(en.items.size()), x);
    }
}

}  // namespace

void ls_pop_1() {
    refresh_inf_ids();
    // Reset once per call, not per entity: a treatment uses only what it selected itself.
    selection sel;
    std::multiset<int> set;  // the reinsertion set, empty between treatments
    for (const auto& slot : pop) {
        entity& en = *slot;
        if (!en.ls_pending) continue;
        en.ls_pending = false;
        en.fitness = FITNESS_PENDING;
        // A child is brought up to date from its parent's record.
        update_decoding(en);

        // The worst piece: largest leftover that is bad and above 0; the earliest wins a tie.
        const int worst = worst_piece(en);
        if (worst < 0) return;  // ends the whole pass; the entities behind keep their marks
        sel = {worst, start_at(en.rec, static_cast<size_t>(worst)),
               end_of(en, static_cast<size_t>(worst))};
        take_out(en, sel, set);

        // The second piece, drawn even when no item is left: the first bad piece whose items
        // end after position q, else the last bad piece.
        const int r = std::rand();
        const int m = static_cast<int>(en.items.size());
        if (m != 0) {
            const int q = r % m;
            sel.pos = NO_PIECE;
            for (size_t j = 0; j < en.rec.visits.size(); ++j) {
                if (!bad(en, j)) continue;
                sel = {static_cast<int>(j), start_at(en.rec, j), end_of(en, j)};
                if (q < sel.end) break;
            }
            if (sel.pos != NO_PIECE) take_out(en, sel, set);
        }

        reinsert(en, set);
        settle_starts(en.rec);
    }
}
