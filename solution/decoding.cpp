// Keeps each entity's decoding record in step with its orders, so that a child or a repacked
// entity is decoded again only where its plan can differ from the plan it was made from. fitness_1
// brings a record up to date before scoring; the local search keeps the treated entity's record
// exact through its edits. Every decoding here is a walk of the one decoder.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "instance/instance.h"
#include "solution/solution.h"

unlimited_ids inf_ids;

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
    r.item_changes.clear();
    r.stock_changes.clear();
}

// The record of one piece the decoder visits, scored as fitness_1 scores it.
inline __attribute__((always_inline)) visit make_visit(const std::vector<int>& stock,
                                                       const piece& p, long long& left) {
    if (p.skipped()) {
        left = 0;
        return visit{-0.0, p.first, 0};
    }
    const int b = stock[p.pos];
    const long long r = b - p.used;
    left = r;
    const int meta = VISIT_USED | (r > gd_cut ? VISIT_BAD : 0) | (inf_ids.find(b) << 2);
    // A piece of length 0 can only hold items of length 0 and wastes nothing.
    const double term = b != 0 ? std::sqrt(static_cast<double>(r) / static_cast<double>(b)) : -0.0;
    return visit{term, p.first, meta};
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

// The decoding a record was made of, read while the new one is written.
struct old_decoding {
    const visit* v;
    int count;
    int placed;
    bool complete;          // every item placed: the decoding did not run out of stock
    const long long* left;  // leftovers, or null
};

// The first old position at or after from whose piece holds item x, i.e. the last visit that
// arrives with an index not above x.
int holder(const old_decoding& old, int from, int x) {
    const visit* end = old.v + old.count;
    const visit* it = std::upper_bound(old.v + from, end, x,
                                       [](int value, const visit& w) { return value < w.start; });
    return static_cast<int>(it - old.v) - 1;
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

// Writes en's record into out (and its leftovers into left_out) from the old decoding and what
// changed: unchanged runs are copied, and from each place where the plan can differ the decoder
// runs until it arrives at a stock position with the same item as the old decoding did at the
// matching position, after which the old plan holds again up to the next change. Returns the
// number of items placed.
int rebuild(const entity& en, const old_decoding& old, bool uniform, const change_set& c,
            std::vector<visit>& out, std::vector<long long>* left_out) {
    const int n = static_cast<int>(en.items.size());
    const int m = static_cast<int>(en.stock.size());
    static const std::vector<int> none;
    const std::vector<int>& ki = c.items ? *c.items : none;
    const std::vector<int>& si = c.stock ? *c.stock : none;
    size_t next_k = 0, next_s = 0;

    out.clear();
    reserve_like(out, static_cast<size_t>(old.count));
    if (left_out) {
        left_out->clear();
        reserve_like(*left_out, static_cast<size_t>(old.count));
    }

    // In step: the new decoding arrives at position j with the item the old one arrived with at
    // position p; item indices differ by shift from there on.
    int j = 0, p = 0, shift = 0;
    bool first_run = true;
    for (;;) {
        // Where the plan can first differ again, as an old position: the piece before a changed
        // item (or the changed item's own position once the decoder stands at it), a changed
        // stock position, or the edit's own resume point in the first run.
        int q = old.count;
        if (first_run) {
            if (c.resume_item <= old.placed)
                q = c.resume_item == 0 ? 0 : holder(old, 0, c.resume_item - 1);
            if (c.resume_pos < q) q = c.resume_pos;
        }
        const int arrived = p < old.count ? old.v[p].start + shift : old.placed + shift;
        while (next_k < ki.size() && ki[next_k] < arrived) ++next_k;
        if (next_k < ki.size()) {
            const int k = ki[next_k] - shift;  // old index
            if (k <= old.placed) q = std::min(q, k == 0 ? p : std::max(p, holder(old, p, k - 1)));
        }
        while (next_s < si.size() && si[next_s] < j) ++next_s;
        if (next_s < si.size()) q = std::min(q, si[next_s] - (j - p));
        first_run = false;

        // Copy the old plan up to there.
        if (q > p) {
            out.insert(out.end(), old.v + p, old.v + q);
            if (shift != 0)
                for (auto it = out.end() - (q - p); it != out.end(); ++it) it->start += shift;
            if (left_out) left_out->insert(left_out->end(), old.left + p, old.left + q);
            j += q - p;
            p = q;
        }
        if (p >= old.count) return old.placed + shift;

        // Decode from there until the plan is back in step with the old one.
        const int from = old.v[p].start + shift;
        int ptr = p;
        int sync_p = -1;
        long long left = 0;
        const int placed = decode_from(
            en.stock, en.items, cut_loss, j,
            from, [&](const piece& pc) __attribute__((always_inline)) {
                out.push_back(make_visit(en.stock, pc, left));
                if (left_out) left_out->push_back(left);
                const int jn = pc.pos + 1;
                const int in = pc.end;
                if (in >= n || in < c.item_sync) return true;
                // A change at the item it arrives with, or at the position it arrives at, makes the
                // old plan wrong from here: keep decoding.
                while (next_k < ki.size() && ki[next_k] < in) ++next_k;
                if (next_k < ki.size() && ki[next_k] == in) return true;
                while (next_s < si.size() && si[next_s] < jn) ++next_s;
                if (next_s < si.size() && si[next_s] == jn) return true;
                const int want = in - c.item_shift;
                if (!uniform) {
                    if (jn < c.stock_sync) return true;
                    const int po = jn - c.stock_shift;
                    // Shifted positions hold only when the old plan ended before the stock did.
                    if (po < old.count && old.v[po].start == want &&
                        (old.complete || c.stock_shift == 0)) {
                        sync_p = po;
                        return false;
                    }
                    return true;
                }
                // One stock length: any old position that arrives with the same item will do, as
                // long as the rest of the old plan fits in the stock left.
                while (ptr < old.count && old.v[ptr].start < want) ++ptr;
                if (ptr < old.count && old.v[ptr].start == want &&
                    ((old.complete && jn + (old.count - ptr) <= m) || jn == ptr)) {
                    sync_p = ptr;
                    return false;
                }
                return true;
            });
        if (sync_p < 0) return placed;
        j = static_cast<int>(out.size());
        p = sync_p;
        shift = c.item_shift;
    }
}

}  // namespace

void decoding::drop() {
    valid = false;
    base = nullptr;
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
    // At most half full, so that a search ends after a probe or two.
    unsigned size = 2;
    t.shift = 31;
    while (size < 2 * t.lengths.size()) {
        size *= 2;
        --t.shift;
    }
    t.slot_len.assign(size, 0);
    t.slot_id.assign(size, 0);
    for (size_t id = 0; id < t.lengths.size(); ++id) {
        const int b = t.lengths[id];
        unsigned h = (static_cast<unsigned>(b) * 2654435769u) >> t.shift;
        while (t.slot_id[h] != 0) h = (h + 1) & (size - 1);
        t.slot_len[h] = b;
        t.slot_id[h] = static_cast<int>(id) + 1;
    }
    t.version = ++versions;
}

void decode_in_full(entity& en, std::vector<long long>* left) {
    static std::vector<visit> scratch;  // grows once; the record gets an exact copy
    scratch.clear();
    if (left) left->clear();
    long long l = 0;
    const int placed = decode(
        en.stock, en.items, cut_loss, [&](const piece& p) __attribute__((always_inline)) {
            scratch.push_back(make_visit(en.stock, p, l));
            if (left) left->push_back(l);
            return true;
        });
    decoding& r = en.rec;
    r.visits.assign(scratch.begin(), scratch.end());
    r.placed = placed;
    r.uniform = std::adjacent_find(en.stock.begin(), en.stock.end(), std::not_equal_to<int>()) ==
                en.stock.end();
    stamp(r, false);
}

void update_decoding(entity& en) {
    refresh_inf_ids();
    decoding& r = en.rec;
    if (r.valid && made_with_current_task(r)) return;
    const decoding* b = r.base;
    if (!b || !b->valid || b->version != r.base_version || !made_with_current_task(*b)) {
        decode_in_full(en, nullptr);
        return;
    }
    const old_decoding old{b->visits.data(), static_cast<int>(b->visits.size()), b->placed,
                           b->placed == static_cast<int>(en.items.size()), nullptr};
    change_set c;
    c.items = &r.item_changes;
    c.stock = &r.stock_changes;
    r.placed = rebuild(en, old, b->uniform, c, r.visits, nullptr);
    trim(r.visits);
    r.uniform = b->uniform;
    stamp(r, true);
}

void redecode_after_edit(entity& en, const order_edit& edit, std::vector<long long>* left) {
    static std::vector<visit> old_visits;
    static std::vector<long long> old_left;
    decoding& r = en.rec;
    old_visits.swap(r.visits);
    if (left) old_left.swap(*left);
    // Items before the edit boundary were the same in number; after it, shifted.
    const int n_old = static_cast<int>(en.items.size()) - edit.item_shift;
    const old_decoding old{old_visits.data(), static_cast<int>(old_visits.size()), r.placed,
                           r.placed == n_old, left ? old_left.data() : nullptr};
    change_set c;
    c.resume_item = edit.resume_item;
    c.resume_pos = edit.resume_pos;
    c.item_sync = edit.item_sync;
    c.item_shift = edit.item_shift;
    c.stock_sync = edit.stock_sync;
    c.stock_shift = edit.stock_shift;
    r.placed = rebuild(en, old, r.uniform, c, r.visits, left);
    trim(r.visits);
    stamp(r, false);
}
