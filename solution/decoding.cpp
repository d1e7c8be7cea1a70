// Keeps each entity's decoding record in step with its orders, so that a child or a repacked
// entity is decoded again only where its plan can differ from the plan it was made from. fitness_1
// brings a record up to date before scoring; the local search keeps the treated entity's record
// exact through its edits. Every decoding here is a walk of the one decoder.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "instance/instance.h"
#include "solution/solution.h"

unlimited_ids inf_ids;
int short_plan_items = SHORT_PLAN_ITEMS;

namespace {

// Versions only need to differ between records, so the counter is never reset.
unsigned long long next_version() {
    static unsigned long long counter = 0;
    return ++counter;
}

bool made_with_current_task(const decoding& r) {
    return r.cut_loss == cut_loss && r.gd_cut == gd_cut && r.table == inf_ids.version;
}

// The record describes the orders now; keep_lineage when the orders are still base's but for the
// listed changes.
void stamp(decoding& r, bool keep_lineage) {
    r.valid = true;
    r.cut_loss = cut_loss;
    r.gd_cut = gd_cut;
    r.table = inf_ids.version;
    r.version = next_version();
    if (keep_lineage) return;
    r.base = nullptr;
    r.base_stock = nullptr;
    r.item_changes.clear();
    r.stock_changes.clear();
}

// The waste term of a used piece of length b > 0 with leftover r.
double waste_term(long long r, int b) {
    return std::sqrt(static_cast<double>(r) / static_cast<double>(b));
}

// The terms of every leftover 0 ... b of the shorter stock lengths, each made once by waste_term,
// so that the decoder looks a used piece's term up instead of dividing and taking a root. A cache
// of a pure function, right for any task, so nothing resets it; a length gets its table the first
// time a piece of it is used, while the tables have room.
constexpr int TABLED_LENGTHS = 1 << 16;    // lengths below this may get a table
constexpr size_t TABLED_TERMS = 1 << 18;   // terms in all tables together, at most (2 MiB)
const double* term_table[TABLED_LENGTHS];  // by length, null until made
size_t tabled_terms = 0;

__attribute__((noinline)) double term_untabled(long long r, int b) {
    static std::vector<std::unique_ptr<double[]>> tables;  // owns the tables term_table points to
    if (b > 0 && b < TABLED_LENGTHS && !term_table[b] &&
        tabled_terms + static_cast<size_t>(b) + 1 <= TABLED_TERMS) {
        std::unique_ptr<double[]> t(new double[static_cast<size_t>(b) + 1]);
        for (int x = 0; x <= b; ++x) t[static_cast<size_t>(x)] = waste_term(x, b);
        term_table[b] = t.get();
        tables.push_back(std::move(t));
        tabled_terms += static_cast<size_t>(b) + 1;
    }
    return waste_term(r, b);
}

// waste_term(r, b), from the table of b when r is one of its leftovers.
inline __attribute__((always_inline)) double term_of(long long r, int b) {
    if (static_cast<unsigned>(b) < static_cast<unsigned>(TABLED_LENGTHS)) {
        const double* const t = term_table[b];
        // A negative cut loss can leave more than b, which no table holds.
        if (t && static_cast<unsigned long long>(r) <= static_cast<unsigned long long>(b))
            return t[r];
    }
    return term_untabled(r, b);
}

// Fills w with the record of one piece the decoder visits, scored as fitness_1 scores it, field
// by field so that the record is written where it lives; returns the id + 1 of the piece's
// unlimited length when it is used, else 0 (the slot of the uses that count nothing).
inline __attribute__((always_inline)) int fill_visit(visit& w, const int* stock, const piece& p,
                                                     const id_lookup& ids, int gd) {
    w.start = p.first;
    if (p.skipped()) {
        w.term = -0.0;
        w.info = 0;
        return 0;
    }
    const int b = stock[p.pos];
    // Never negative: a used piece's items never pass its length.
    const long long r = b - p.used;
    w.info =
        VISIT_USED | (r > gd ? VISIT_BAD : 0) | static_cast<int>(r < LEFT_CAP ? r : LEFT_CAP) << 2;
    // A piece of length 0 can only hold items of length 0 and wastes nothing.
    w.term = b != 0 ? term_of(r, b) : -0.0;
    return ids(b);
}

// Room for about as many visits as the old decoding had, so that a record does not keep the
// doubled capacity of ordinary growth.
template <class T>
void reserve_like(std::vector<T>& v, size_t count) {
    const size_t want = count + count / 32 + 16;
    if (v.capacity() < want) v.reserve(want);
}

template <class T>
void trim(std::vector<T>& v) {
    if (v.capacity() > v.size() + v.size() / 4 + 64) v.shrink_to_fit();
}

// Whether every value of x is the same: four lanes at a time, ending at the first block that
// differs.
bool all_equal(const std::vector<int>& x) {
    const size_t n = x.size();
    if (n == 0) return true;
    const int* const v = x.data();
    const int first = v[0];
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        int d0 = 0, d1 = 0, d2 = 0, d3 = 0;
        for (size_t k = i; k < i + 64; k += 4) {
            d0 |= v[k] ^ first;
            d1 |= v[k + 1] ^ first;
            d2 |= v[k + 2] ^ first;
            d3 |= v[k + 3] ^ first;
        }
        if ((d0 | d1 | d2 | d3) != 0) return false;
    }
    for (; i < n; ++i)
        if (v[i] != first) return false;
    return true;
}

// The decoding a record was made of, read while the new one is written.
struct old_decoding {
    const visit* v;
    int count;
    int placed;
    bool complete;  // every item placed: the decoding did not run out of stock
    int shift_from = INT_MAX;  // the record's pending shift of item indices
    int shift_by = 0;

    // The item the decoder arrives with at position j.
    int start(int j) const { return v[j].start + (j >= shift_from ? shift_by : 0); }
};

// The first old position at or after from whose piece holds item x, i.e. the last visit that
// arrives with an index not above x.
int holder(const old_decoding& old, int from, int x) {
    int lo = from;
    int hi = old.count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (x < old.start(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo - 1;
}

// Adds by to the item indices of visits [first, last).
void shift_starts(visit* v, size_t first, size_t last, int by) {
    for (size_t k = first; k < last; ++k) v[k].start += by;
}

// What changed between the old orders and en's. Items: indices in items (where the value
// differs), and an edit boundary from which indices are shifted; likewise for stock positions.
struct change_set {
    int resume_item = INT_MAX;                // re-decode from the piece holding resume_item - 1
    int resume_pos = INT_MAX;                 // and from this stock position at the latest
    const std::vector<int>* items = nullptr;  // changed item indices, ascending
    const std::vector<int>* stock = nullptr;  // changed stock positions, ascending
    int item_sync = 0;
    int item_shift = 0;
    int stock_sync = 0;
    int stock_shift = 0;
};

// A record's running counts, held in locals while a walk adds and takes away visits, so that the
// walk's stores into the visits do not make the counts go through memory each time.
struct running_counts {
    int used;
    int bad;
    int* uses;

    explicit running_counts(decoding& r) : used(r.used), bad(r.bad), uses(r.uses.data()) {}
    running_counts(int used_, int bad_, int* uses_) : used(used_), bad(bad_), uses(uses_) {}
    void store(decoding& r) const {
        r.used = used;
        r.bad = bad;
    }
    // Adds (sign 1) or takes away (sign -1) one visit to a piece of length b.
    void count(const visit& v, int id, int sign) {
        used += sign * (v.info & VISIT_USED);
        bad += sign * ((v.info & VISIT_BAD) >> 1);
        uses[static_cast<size_t>(id * (v.info & VISIT_USED))] += sign;
    }
    // Takes away the visits [first, last) of a record; length(q) is the length of the piece at
    // its position q.
    template <class Length>
    void take_away(const visit* v, int first, int last, const id_lookup& ids, Length&& length) {
        for (int q = first; q < last; ++q) count(v[q], ids(length(q)), -1);
    }
    // Takes away the visits [first, count) of base's record, whose counts are base's, by counting
    // whichever side of first is shorter: the visits behind it, or the visits before it, whose
    // counts are base's less the ones behind. scratch has room for the uses.
    template <class Length>
    void take_away_tail(const decoding& base, int first, const id_lookup& ids, Length&& length,
                        std::vector<int>& scratch) {
        const visit* const v = base.visits.data();
        const int count = static_cast<int>(base.visits.size());
        const size_t slots = base.uses.size();
        if (count - first <= first + static_cast<int>(slots)) {
            take_away(v, first, count, ids, length);
            return;
        }
        scratch.assign(slots, 0);
        running_counts before(0, 0, scratch.data());
        for (int q = 0; q < first; ++q) before.count(v[q], ids(length(q)), 1);
        used += before.used - base.used;
        bad += before.bad - base.bad;
        for (size_t id = 0; id < slots; ++id) uses[id] += scratch[id] - base.uses[id];
    }
};

// The changed indices and positions not yet passed, as the new decoding moves on; held as
// pointers so that a walk keeps them in registers.
struct change_cursor {
    const int* item;  // the next changed item index not passed, item_end when none is left
    const int* item_end;
    const int* pos;  // likewise for the changed stock positions
    const int* pos_end;

    change_cursor(const std::vector<int>& items, const std::vector<int>& stock)
        : item(items.data()),
          item_end(items.data() + items.size()),
          pos(stock.data()),
          pos_end(stock.data() + stock.size()) {}
    bool items_left() const { return item != item_end; }
    bool positions_left() const { return pos != pos_end; }
    // Whether item i or stock position j is changed, passing over every change before them.
    bool changed_at(int i, int j) {
        while (item != item_end && *item < i) ++item;
        while (pos != pos_end && *pos < j) ++pos;
        return (item != item_end && *item == i) || (pos != pos_end && *pos == j);
    }
};

// Where a decoded stretch ended: the items placed when the decoding ended by itself, and the old
// position at which it came back in step with the old decoding, -1 when it did not.
struct stretch_end {
    int placed;
    int sync_p;
};

// Decodes en from stock position j with item from, handing each piece to sink (which records it),
// until the decoder arrives at a position with the same item as the old decoding did at the
// matching position (after which the old plan holds up to the next change), or the decoding
// ends. p is the old position matching j.
template <class Sink>
stretch_end decode_stretch(const entity& en, const old_decoding& old, bool uniform,
                           const change_set& c, change_cursor& cur, int j, int from, int p,
                           Sink&& sink) {
    const int n = static_cast<int>(en.items.size());
    const int m = static_cast<int>(en.stock.size());
    int ptr = p;
    int sync_p = -1;
    const int placed = decode_from(
        en.stock, en.items, cut_loss, j, from, [&](const piece& pc) __attribute__((always_inline)) {
            sink(pc);
            const int jn = pc.pos + 1;
            const int in = pc.end;
            if (in >= n || in < c.item_sync) return true;
            // A change at the item it arrives with, or at the position it arrives at, makes the
            // old plan wrong from here: keep decoding.
            if (cur.changed_at(in, jn)) return true;
            const int want = in - c.item_shift;
            if (!uniform) {
                if (jn < c.stock_sync) return true;
                const int po = jn - c.stock_shift;
                // Shifted positions hold only when the old plan ended before the stock did.
                if (po < old.count && old.start(po) == want &&
                    (old.complete || c.stock_shift == 0)) {
                    sync_p = po;
                    return false;
                }
                return true;
            }
            // One stock length: any old position that arrives with the same item will do, as
            // long as the rest of the old plan fits in the stock left.
            while (ptr < old.count && old.start(ptr) < want) ++ptr;
            if (ptr < old.count && old.start(ptr) == want &&
                ((old.complete && jn + (old.count - ptr) <= m) || jn == ptr)) {
                sync_p = ptr;
                return false;
            }
            return true;
        });
    return {placed, sync_p};
}

// The old position of the edit's own resume point: the piece holding the item before
// resume_item, or resume_pos when that comes first; old.count when the old plan never reaches
// either.
int first_resume(const old_decoding& old, const change_set& c) {
    int q = old.count;
    if (c.resume_item <= old.placed) q = c.resume_item == 0 ? 0 : holder(old, 0, c.resume_item - 1);
    return std::min(q, c.resume_pos);
}

// The sum of the terms of r's visits [0, q), added one at a time in order from 0.0, as a full
// decoding adds them: from the running sum at the last multiple of PREFIX_STRIDE, which is made
// and kept the first time a reader needs it.
double sum_before(const decoding& r, int q) {
    std::vector<double>& prefix = r.prefix;
    const visit* const v = r.visits.data();
    const size_t g = static_cast<size_t>(q / PREFIX_STRIDE);
    if (prefix.empty()) prefix.push_back(0.0);
    if (prefix.size() <= g) {
        double sum = prefix.back();
        for (size_t h = prefix.size(); h <= g; ++h) {
            for (int k = static_cast<int>(h - 1) * PREFIX_STRIDE, e = k + PREFIX_STRIDE; k < e; ++k)
                sum += v[k].term;
            prefix.push_back(sum);
        }
    }
    double sum = prefix[g];
    for (int k = static_cast<int>(g) * PREFIX_STRIDE; k < q; ++k) sum += v[k].term;
    return sum;
}

// Walks en's plan from the old decoding (base's record) and the changed indices and positions:
// unchanged runs are taken from the old record, and from each place where the plan can differ the
// decoder runs until the plan is back in step. The counts carry over from base's, and the terms
// are summed one at a time in decoding order; the run before the first change holds base's terms
// in base's order from the first visit, so its sum is base's running sum there. With Write the
// visits are written into r.visits (and r's running sums and rooms, as far as base's hold over
// that run), else nothing of r is written but the order of its change lists. The counts go to the
// returned score, the uses per unlimited length into uses.
template <bool Write>
plan_score walk_from_base(const entity& en, const decoding& base, const change_set& c, decoding& r,
                          std::vector<int>& uses) {
    const old_decoding old{base.visits.data(), static_cast<int>(base.visits.size()), base.placed,
                           base.placed == static_cast<int>(en.items.size())};
    assert(base.shift_by == 0);  // a treatment settles its record before it ends
    const int* const base_stock = r.base_stock->data();
    static const std::vector<int> none;
    change_cursor cur{c.items ? *c.items : none, c.stock ? *c.stock : none};
    std::vector<visit>& out = r.visits;
    if (Write) {
        out.clear();
        reserve_like(out, static_cast<size_t>(old.count));
        r.prefix.assign(1, 0.0);
        r.room.clear();
    }
    uses = base.uses;
    running_counts counts(base.used, base.bad, uses.data());
    double sum = 0.0;
    const int* const stock = en.stock.data();
    const id_lookup ids = inf_ids.find;
    const int gd = gd_cut;
    auto finish = [&](int placed) {
        return plan_score{sum, placed, counts.used, counts.bad, uses.data()};
    };

    // In step: the new decoding arrives at position j with the item the old one arrived with at
    // position p; item indices differ by shift from there on.
    int j = 0, p = 0, shift = 0;
    bool first_run = true;
    for (;;) {
        // Where the plan can first differ again, as an old position: the piece before a changed
        // item (or the changed item's own position once the decoder stands at it), a changed
        // stock position, or the edit's own resume point in the first run.
        int q = first_run ? first_resume(old, c) : old.count;
        const int arrived = p < old.count ? old.v[p].start + shift : old.placed + shift;
        cur.changed_at(arrived, j);
        if (cur.items_left()) {
            const int k = *cur.item - shift;  // old index
            if (k <= old.placed) q = std::min(q, k == 0 ? p : std::max(p, holder(old, p, k - 1)));
        }
        if (cur.positions_left()) q = std::min(q, *cur.pos - (j - p));

        // Take the old plan up to there.
        if (q > p && first_run) {
            sum = sum_before(base, q);
            if (Write) {
                out.insert(out.end(), old.v, old.v + q);
                const size_t held =
                    std::min(base.prefix.size(), static_cast<size_t>(q) / PREFIX_STRIDE + 1);
                r.prefix.assign(base.prefix.begin(), base.prefix.begin() + static_cast<long>(held));
                const size_t rooms =
                    std::min(base.room.size(), static_cast<size_t>(q) / ROOM_STRIDE);
                r.room.assign(base.room.begin(), base.room.begin() + static_cast<long>(rooms));
            }
        } else if (q > p && Write) {
            out.insert(out.end(), old.v + p, old.v + q);
            for (auto it = out.end() - (q - p); it != out.end(); ++it) {
                sum += it->term;
                it->start += shift;
            }
        } else if (q > p) {
            for (int k = p; k < q; ++k) sum += old.v[k].term;
        }
        first_run = false;
        if (q > p) {
            j += q - p;
            p = q;
        }
        if (p >= old.count) return finish(old.placed + shift);

        // Decode from there until the plan is back in step with the old one.
        int decoded = 0;
        const stretch_end e = decode_stretch(
            en, old, r.uniform, c, cur, j, old.v[p].start + shift,
            p, [&](const piece& pc) __attribute__((always_inline)) {
                ++decoded;
                if (Write) {
                    visit& w = out.emplace_back();
                    const int id = fill_visit(w, stock, pc, ids, gd);
                    sum += w.term;
                    counts.count(w, id, 1);
                    return;
                }
                // Only the score: a skipped piece or one of length 0 adds -0.0, which changes no
                // sum, so it is not added.
                if (pc.skipped()) return;
                const int b = stock[pc.pos];
                const long long left = b - pc.used;
                if (b != 0) sum += term_of(left, b);
                counts.used += 1;
                counts.bad += left > gd;
                counts.uses[ids(b)] += 1;
            });
        if (e.sync_p < 0) {
            static std::vector<int> scratch;
            counts.take_away_tail(base, p, ids, [&](int q) { return base_stock[q]; }, scratch);
            return finish(e.placed);
        }
        counts.take_away(old.v, p, e.sync_p, ids, [&](int q) { return base_stock[q]; });
        j += decoded;
        p = e.sync_p;
        shift = c.item_shift;
    }
}

// Brings en's record up to date in place after one edit of its orders: the visits before the
// resume point stay, the decoded stretch replaces the old one, and the old plan behind it moves to
// its new place with its item indices shifted.
void edit_in_place(entity& en, const change_set& c) {
    decoding& r = en.rec;
    one_stock_length(en);
    const int n_old = static_cast<int>(en.items.size()) - c.item_shift;
    const old_decoding old{r.visits.data(), static_cast<int>(r.visits.size()), r.placed,
                           r.placed == n_old, r.shift_from, r.shift_by};
    const int r0 = first_resume(old, c);
    if (r0 >= old.count) return;  // the plan never reaches the edit

    static std::vector<visit> stretch;
    stretch.clear();
    static const std::vector<int> none;
    change_cursor cur{none, none};
    const int* const stock = en.stock.data();
    const id_lookup ids = inf_ids.find;
    const int gd = gd_cut;
    running_counts counts(r);
    const stretch_end e = decode_stretch(
        en, old, r.uniform, c, cur, r0, old.start(r0),
        r0, [&](const piece& pc) __attribute__((always_inline)) {
            visit& w = stretch.emplace_back();
            counts.count(w, fill_visit(w, stock, pc, ids, gd), 1);
        });
    const int replaced_end = e.sync_p < 0 ? old.count : e.sync_p;
    // The stock length the old plan had at position q: an edit either keeps the stock order or
    // moves the piece at stock_sync to the end.
    const int m = static_cast<int>(en.stock.size());
    assert(c.stock_shift == 0 || c.stock_shift == -1);
    counts.take_away(old.v, r0, replaced_end, ids, [&](int q) {
        if (c.stock_shift == 0 || q < c.stock_sync) return stock[q];
        return q == c.stock_sync ? stock[m - 1] : stock[q - 1];
    });
    counts.store(r);

    const size_t kept = static_cast<size_t>(r0);
    const size_t tail = static_cast<size_t>(old.count - replaced_end);
    const size_t new_count = kept + stretch.size() + tail;
    std::vector<visit>& v = r.visits;
    if (new_count > v.size()) {
        reserve_like(v, new_count);
        v.resize(new_count);
    }
    // The old plan behind the stretch moves to its new place as one block; its item indices are
    // shifted by the edit's shift on top of any shift still pending.
    const size_t t0 = kept + stretch.size();  // where the tail begins now
    visit* const vd = v.data();
    if (t0 != static_cast<size_t>(replaced_end))
        std::memmove(vd + t0, vd + replaced_end, tail * sizeof(visit));
    const int shift = c.item_shift;
    // Left pending: one shift for every visit from t0 on. The visits before the stretch and the
    // tail must agree with it; of the two ways to make them, the one that writes fewer visits.
    const int pending = r.shift_by;
    const size_t from = static_cast<size_t>(r.shift_from);
    if (pending == 0) {
        r.shift_from = static_cast<int>(t0);
        r.shift_by = shift;
    } else if (from <= kept) {
        // Pending over kept visits [from, kept) and the tail; the tail now needs pending + shift.
        if (kept - from <= tail) {
            shift_starts(vd, from, kept, pending);
            r.shift_from = static_cast<int>(t0);
            r.shift_by = pending + shift;
        } else {
            shift_starts(vd, t0, t0 + tail, shift);
        }
    } else if (from <= static_cast<size_t>(replaced_end)) {
        // The pending part began inside the replaced visits: all of the tail had it.
        r.shift_from = static_cast<int>(t0);
        r.shift_by = pending + shift;
    } else {
        // The pending part began inside the tail, at from - replaced_end into it.
        const size_t inside = from - static_cast<size_t>(replaced_end);
        if (inside <= tail - inside) {
            shift_starts(vd, t0, t0 + inside, -pending);
            r.shift_from = static_cast<int>(t0);
            r.shift_by = pending + shift;
        } else {
            shift_starts(vd, t0 + inside, t0 + tail, pending);
            r.shift_from = static_cast<int>(t0);
            r.shift_by = shift;
        }
    }
    if (r.shift_by == 0) r.shift_from = INT_MAX;
    v.resize(new_count);
    std::copy(stretch.begin(), stretch.end(), v.begin() + static_cast<long>(kept));
    // The stretch holds true indices; where the pending shift still covers it, it holds them less
    // the shift.
    if (static_cast<size_t>(r.shift_from) < t0)
        shift_starts(v.data(), std::max(kept, static_cast<size_t>(r.shift_from)), t0, -r.shift_by);
    // The running sums over the visits before the stretch still hold.
    r.prefix.resize(std::min(r.prefix.size(), kept / PREFIX_STRIDE + 1));
    r.room.resize(std::min(r.room.size(), kept / ROOM_STRIDE));
    r.placed = e.sync_p < 0 ? e.placed : r.placed + shift;
}

}  // namespace

void decoding::drop() {
    valid = false;
    shift_by = 0;
    shift_from = INT_MAX;
    prefix.clear();
    room.clear();
    uniform_known = false;
    base = nullptr;
    base_stock = nullptr;
    version = next_version();
    item_changes.clear();
    stock_changes.clear();
}

void refresh_inf_ids() {
    unlimited_ids& t = inf_ids;
    bool same = t.version != 0 && t.lengths.size() == inf_stock.size();
    if (same) {
        size_t id = 0;
        for (const auto& [len, counts] : inf_stock) {
            if (t.lengths[id] != len || t.finite[id] != counts.first) {
                same = false;
                break;
            }
            ++id;
        }
    }
    if (same) return;
    static unsigned versions = 0;
    t.lengths.clear();
    t.finite.clear();
    for (const auto& [len, counts] : inf_stock) {
        t.lengths.push_back(len);
        t.finite.push_back(counts.first);
    }
    t.direct.clear();
    t.slot_len.clear();
    t.slot_id.clear();
    id_lookup& f = t.find;
    f = id_lookup{};
    if (!t.lengths.empty()) {
        f.lo = static_cast<unsigned>(t.lengths.front());
        f.span = static_cast<unsigned>(t.lengths.back()) - f.lo + 1;
    }
    if (f.span != 0 && f.span <= (1u << 16)) {
        t.direct.assign(f.span, 0);
        for (size_t id = 0; id < t.lengths.size(); ++id)
            t.direct[static_cast<unsigned>(t.lengths[id]) - f.lo] = static_cast<int>(id) + 1;
        f.direct = t.direct.data();
    } else if (f.span != 0) {
        // At most half full, so that a search ends after a probe or two.
        unsigned size = 2;
        f.shift = 31;
        while (size < 2 * t.lengths.size()) {
            size *= 2;
            --f.shift;
        }
        t.slot_len.assign(size, 0);
        t.slot_id.assign(size, 0);
        for (size_t id = 0; id < t.lengths.size(); ++id) {
            const int b = t.lengths[id];
            unsigned h = (static_cast<unsigned>(b) * 2654435769u) >> f.shift;
            while (t.slot_id[h] != 0) h = (h + 1) & (size - 1);
            t.slot_len[h] = b;
            t.slot_id[h] = static_cast<int>(id) + 1;
        }
        f.slot_len = t.slot_len.data();
        f.slot_id = t.slot_id.data();
        f.mask = size - 1;
    }
    t.version = ++versions;
}

void decode_in_full(entity& en) {
    decoding& r = en.rec;
    // Into the record when it has room for as many visits as it had, else into a scratch that
    // grows once, copied into a record of the right size afterwards.
    static std::vector<visit> scratch;
    const bool in_place =
        !r.visits.empty() && r.visits.capacity() >= r.visits.size() + r.visits.size() / 32;
    std::vector<visit>& out = in_place ? r.visits : scratch;
    out.clear();
    r.used = 0;
    r.bad = 0;
    r.uses.assign(inf_ids.lengths.size() + 1, 0);
    running_counts counts(r);
    double sum = 0.0;  // as fitness_1 sums the record: one term at a time, in order
    const int* const stock = en.stock.data();
    const id_lookup ids = inf_ids.find;
    const int gd = gd_cut;
    const int placed = decode(
        en.stock, en.items, cut_loss, [&](const piece& p) __attribute__((always_inline)) {
            visit& w = out.emplace_back();
            const int id = fill_visit(w, stock, p, ids, gd);
            sum += w.term;
            counts.count(w, id, 1);
            return true;
        });
    counts.store(r);
    if (!in_place) {
        reserve_like(r.visits, scratch.size());
        r.visits.assign(scratch.begin(), scratch.end());
    }
    trim(r.visits);
    r.placed = placed;
    r.sum = sum;
    r.sum_known = true;
    r.prefix.clear();
    r.room.clear();
    r.shift_by = 0;
    r.shift_from = INT_MAX;
    r.uniform_known = false;
    stamp(r, false);
}

long long leftover_at(const entity& en, size_t j) {
    const visit& v = en.rec.visits[j];
    const int left = v.info >> 2;
    if (left < LEFT_CAP) return left;
    // Too large for the record: the used length as the decoder forms it, the first item, then
    // each further item with its cut loss.
    const int first = start_at(en.rec, j);
    const int end = end_at(en.rec, j);
    long long u = en.items[static_cast<size_t>(first)];
    for (int k = first + 1; k < end; ++k)
        u += static_cast<long long>(en.items[static_cast<size_t>(k)]) + cut_loss;
    return en.stock[j] - u;
}

namespace {

// Whether en.rec can be made from its base's record: the base still describes the orders it
// described when en was made from it, under the current task. A short plan is decoded in full:
// that costs less than finding where it can differ.
bool base_usable(const entity& en) {
    const decoding& r = en.rec;
    const decoding* b = r.base;
    return b && r.base_stock && b->valid && b->version == r.base_version &&
           made_with_current_task(*b) && en.items.size() >= static_cast<size_t>(short_plan_items);
}

// The changes of en from its base, in the order the walk takes them; a listed place whose value
// did not change only costs a stretch of decoding.
change_set changes_from_base(entity& en) {
    decoding& r = en.rec;
    for (std::vector<int>* list : {&r.item_changes, &r.stock_changes}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    change_set c;
    c.items = &r.item_changes;
    c.stock = &r.stock_changes;
    // Every operator only reorders the stock, so a child has its parent's stock lengths.
    if (!r.uniform_known && r.base->uniform_known) {
        r.uniform = r.base->uniform;
        r.uniform_known = true;
    }
    one_stock_length(en);
    return c;
}

}  // namespace

void update_decoding(entity& en) {
    refresh_inf_ids();
    decoding& r = en.rec;
    if (r.valid && made_with_current_task(r)) return;
    if (!base_usable(en)) {
        decode_in_full(en);
        return;
    }
    const change_set c = changes_from_base(en);
    const plan_score s = walk_from_base<true>(en, *r.base, c, r, r.uses);
    r.placed = s.placed;
    r.used = s.used;
    r.bad = s.bad;
    r.sum = s.sum;
    r.sum_known = true;
    trim(r.visits);
    stamp(r, true);
}

plan_score score_decoding(entity& en) {
    refresh_inf_ids();
    decoding& r = en.rec;
    if (!r.valid || !made_with_current_task(r)) {
        if (!base_usable(en)) {
            decode_in_full(en);
        } else {
            // Most children are scored once and never become a parent: their record is made only
            // when it is first needed.
            static std::vector<int> uses;
            const change_set c = changes_from_base(en);
            return walk_from_base<false>(en, *r.base, c, r, uses);
        }
    }
    if (!r.sum_known) {
        r.sum = sum_before(r, static_cast<int>(r.visits.size()));
        r.sum_known = true;
    }
    return plan_score{r.sum, r.placed, r.used, r.bad, r.uses.data()};
}

bool one_stock_length(entity& en) {
    decoding& r = en.rec;
    if (!r.uniform_known) {
        r.uniform = all_equal(en.stock);
        r.uniform_known = true;
    }
    return r.uniform;
}

void settle_starts(decoding& r) {
    if (r.shift_by != 0) {
        shift_starts(r.visits.data(), static_cast<size_t>(r.shift_from), r.visits.size(),
                     r.shift_by);
    }
    r.shift_by = 0;
    r.shift_from = INT_MAX;
}

void redecode_after_edit(entity& en, const order_edit& edit) {
    change_set c;
    c.resume_item = edit.resume_item;
    c.resume_pos = edit.resume_pos;
    c.item_sync = edit.item_sync;
    c.item_shift = edit.item_shift;
    c.stock_sync = edit.stock_sync;
    c.stock_shift = edit.stock_shift;
    edit_in_place(en, c);
    en.rec.sum_known = false;
    stamp(en.rec, false);
}
