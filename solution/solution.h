// The solution model: the entity record, the template, the population, the unlimited-stock
// table, the sequential decoder that turns two orders into a cutting plan, the fitness and the
// result writer.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef WITH_LOCAL_SEARCH
#error "WITH_LOCAL_SEARCH must be defined to 0 (ZELOR) or 1 (ZELORuzLS) by the build"
#endif

// ---- entity.cpp ----

// Fitness of an entity not evaluated since its last change (0x3F3F3F3F as a double); far above
// every real fitness, so pending entities sort last. Tested by exact equality.
constexpr double FITNESS_PENDING = 1061109567.0;

// One stock position the decoder visits, as an entity's decoding record keeps it.
struct visit {
    double term;  // sqrt(leftover / length) of a used piece; -0.0 (adds nothing) when skipped or
                  // of length 0
    int start;    // index of the item the decoder arrives with
    int info;     // VISIT_USED | VISIT_BAD | min(leftover, LEFT_CAP) << 2; 0 when skipped
};
constexpr int VISIT_USED = 1;            // the piece takes items
constexpr int VISIT_BAD = 2;             // its leftover is greater than gd_cut
constexpr int LEFT_CAP = (1 << 29) - 1;  // a leftover this large is kept as LEFT_CAP: look it up

// An entity's decoding: what fitness_1 and the local search need of every visited piece, so that
// an entity whose orders changed is decoded again only where its plan can differ. 16 bytes per
// visited position.
struct decoding {
    std::vector<visit> visits;  // the stock positions the decoder visits, in order
    // The visits from shift_from on hold item indices shift_by too low: the local search's edits
    // shift the plan behind them, and the shift is written into the visits only as far as the
    // next edit needs it, the rest when the treatment ends (settle_starts). Read through
    // start_at; 0 and INT_MAX outside a treatment.
    int shift_by = 0;
    int shift_from = INT_MAX;
    int placed = 0;             // items placed: the index the decoder ends with
    int used = 0;               // used pieces among the visits
    int bad = 0;                // used pieces with a bad leftover
    std::vector<int> uses;      // used pieces per unlimited length id + 1 (slot 0: all others)
    double sum = 0.0;           // the terms summed one at a time in order, when sum_known
    bool sum_known = false;
    // prefix[g]: the terms of visits [0, g * PREFIX_STRIDE) summed one at a time in order, as far
    // as a reader has needed them; a child that differs from its parent only late takes its
    // parent's running sum from here instead of adding every term before the change again.
    // Cut back or cleared whenever the visits change.
    mutable std::vector<double> prefix;
    // room[g]: the most room among visits [g * ROOM_STRIDE, (g + 1) * ROOM_STRIDE): a used
    // piece's leftover less the cut loss (unbounded when held at LEFT_CAP), a skipped piece's
    // length. Made by the local search's first-fit walk as far as it has read whole blocks, so
    // that a later walk passes a block with too little room at once; cut back whenever the
    // visits change.
    mutable std::vector<long long> room;
    bool valid = false;          // visits describe the entity's orders as they stand
    bool uniform = false;        // every stock piece has the same length, when uniform_known
    bool uniform_known = false;  // found out when a walk first needs it
    int cut_loss = 0;  // the cut loss, threshold and unlimited-length table it was made with
    int gd_cut = 0;
    unsigned table = 0;
    unsigned long long version = 0;  // new whenever visits change or stop describing the orders
    // Lineage: the orders are base's (as it stood at base_version) but at some of these indices
    // and positions. Set when a child is made; it lets the child's record be made from base's,
    // and a later child of the same parent in this entity copy only these. Cleared when anything
    // else rewrites the orders.
    const decoding* base = nullptr;
    const std::vector<int>* base_stock = nullptr;  // the stock order base describes
    unsigned long long base_version = 0;
    std::vector<int> item_changes;   // in any order, repeats allowed, until the record is made
    std::vector<int> stock_changes;  // from base; ascending and distinct after

    // The orders were rewritten in a way nobody recorded: the next evaluation decodes in full.
    void drop();
};

struct entity {
    double fitness = FITNESS_PENDING;  // lower is better, 0 perfect; FITNESS_PENDING: unevaluated
    std::vector<int> stock;            // the stock order: one stock length per piece
    std::vector<int> items;            // the item order: one item length per piece
#if WITH_LOCAL_SEARCH
    bool ls_pending = true;  // changed since the local search last visited it
#endif
    decoding rec;  // its decoding; whatever rewrites stock or items updates it or drops it
};

extern entity e;  // the template: the task's pieces in file order; copied, never evaluated
// The population, parents first; owns its entities.
extern std::vector<std::unique_ptr<entity>> pop;
// Unlimited length -> (finite pieces of that length in e.stock, usage counter: 0 at rest).
extern std::map<int, std::pair<int, int>> inf_stock;

// One piece of a decoded plan. A skipped piece has first == end (the next item, too long for it);
// a used piece holds items [first, end), never empty, and `used` is their length plus the cut
// loss between consecutive items, held in 64 bits so that no sum of 32-bit lengths wraps.
struct piece {
    int pos;         // stock position
    int first;       // index of the first item on it, or of the next item if skipped
    int end;         // one past the last item on it
    long long used;  // used length; 0 for a skipped piece

    bool skipped() const { return first == end; }
};

// The sequential decoder, the one rule every user walks. Lays the items in order onto the stock
// pieces in order: a piece shorter than the next item is skipped; otherwise it takes the next
// item and every following one while used + cut_loss + item <= length. Starting at stock position
// j with item i (0 and 0 for a whole plan), calls on_piece(piece) for every skipped or used piece
// in decoding order; on_piece returns false to stop the walk. Ends when every item is placed, when
// on_piece stops it, or when the stock sequence runs out. Returns the index of the next item to
// place (n on a complete plan).
template <class OnPiece>
inline __attribute__((always_inline)) int decode_from(const std::vector<int>& stock,
                                                      const std::vector<int>& items, int cut_loss,
                                                      int j, int i, OnPiece&& on_piece) {
    const int n = static_cast<int>(items.size());
    const int m = static_cast<int>(stock.size());
    const int* const s = stock.data();
    const int* const it = items.data();
    for (; i < n && j < m; ++j) {
        const int b = s[j];
        if (b < it[i]) {
            if (!on_piece(piece{j, i, i, 0})) return i;
            continue;
        }
        long long u = it[i];
        int k = i + 1;
        while (k < n && u + cut_loss + it[k] <= b) {
            u += static_cast<long long>(it[k]) + cut_loss;
            ++k;
        }
        const int first = i;
        i = k;
        if (!on_piece(piece{j, first, k, u})) return i;
    }
    return i;
}

template <class OnPiece>
int decode(const std::vector<int>& stock, const std::vector<int>& items, int cut_loss,
           OnPiece&& on_piece) {
    return decode_from(stock, items, cut_loss, 0, 0, on_piece);
}

int unplaced_items(const entity& en);  // item pieces the stock cannot take, 0 on a complete plan

// ---- fitness.cpp ----

// Scores en and stores the score in en.fitness: (bad/used + sum of sqrt(leftover/length) +
// excess/n_inf_stock) / (used + 2), in that order of operations. A plan that leaves items unplaced
// scores 1 + unplaced/n_item, behind every complete plan; a task with no items scores 0.
// Before: en.rec describes en's orders, or its base and changes do, or it was dropped.
// After: en.rec describes en's orders, or (a child scored from its parent's record) still its
// base and changes do; every usage counter of inf_stock is 0.
void fitness_1(entity& en);

// ---- decoding.cpp ----

// Finds the id + 1 of an unlimited length (0 for every other length) in constant time: through a
// table indexed by length when the unlimited lengths span a small range, else by open addressing.
// A value copied into a walk's locals, so that the walk keeps it in registers.
struct id_lookup {
    const int* direct = nullptr;    // id + 1 per length lo, lo + 1, ... (span entries), or null
    const int* slot_len = nullptr;  // open addressing: a power-of-two table of lengths ...
    const int* slot_id = nullptr;   // ... and their id + 1, 0 for an empty slot
    unsigned lo = 0;
    unsigned span = 0;  // 0 when there are no unlimited lengths
    unsigned mask = 0;
    int shift = 32;  // hash: the top bits of length * golden ratio

    int operator()(int b) const {
        const unsigned off = static_cast<unsigned>(b) - lo;
        if (off >= span) return 0;
        if (direct) return direct[off];
        for (unsigned h = (static_cast<unsigned>(b) * 2654435769u) >> shift;; h = (h + 1) & mask) {
            if (slot_id[h] == 0 || slot_len[h] == b) return slot_id[h];
        }
    }
};

// The unlimited lengths of inf_stock under dense ids (their rank, ascending); rebuilt by
// refresh_inf_ids when inf_stock changed.
struct unlimited_ids {
    std::vector<int> lengths;  // ascending, as inf_stock holds them
    std::vector<int> finite;   // per id: inf_stock's finite pieces of that length
    std::vector<int> direct;   // the tables behind find
    std::vector<int> slot_len;
    std::vector<int> slot_id;
    id_lookup find;
    unsigned version = 0;  // 0: never built
};
extern unlimited_ids inf_ids;  // derived from inf_stock; empty until the first evaluation

void refresh_inf_ids();  // rebuilds inf_ids when it no longer matches inf_stock

// Plans of fewer items are decoded in full, which costs less than finding where a child's plan
// can differ from its parent's; mutation gives their children no lineage.
constexpr int SHORT_PLAN_ITEMS = 256;
extern int short_plan_items;  // SHORT_PLAN_ITEMS; tests set 0 to take the longer plans' path

constexpr int PREFIX_STRIDE = 64;  // visits between two of a record's running sums
constexpr int ROOM_STRIDE = 16;    // visits in a block of a record's room

// Brings en.rec up to date with en's orders: from its base where it can, else in full. Decodes
// with the process-wide cut_loss and gd_cut. After: en.rec.valid.
void update_decoding(entity& en);

// Whether every stock piece of en has the same length, found out once per record. Every stock
// order is an order of the task's pieces, so with one length every entity's stock order is the
// same sequence: moving or copying its pieces changes nothing.
bool one_stock_length(entity& en);

// What fitness_1 needs of a plan: the waste terms summed one at a time in decoding order, the
// items placed, the used and bad pieces, and the used pieces per unlimited length id + 1.
struct plan_score {
    double sum;
    int placed;
    int used;
    int bad;
    const int* uses;  // valid until the next score_decoding or update_decoding
};
// The score of en's plan. A child whose record can be made from its parent's is walked from it
// without writing its record (most children never become parents): en.rec stays as it was, and
// update_decoding makes it when it is needed. Otherwise en.rec is brought up to date first.
plan_score score_decoding(entity& en);
void decode_in_full(entity& en);  // decodes en in full into en.rec
// The leftover of the used piece at visited position j of en.rec, which describes en's orders.
long long leftover_at(const entity& en, size_t j);
// The index of the item the decoder arrives with at visited position j of r.
inline int start_at(const decoding& r, size_t j) {
    return r.visits[j].start + (static_cast<long long>(j) >= r.shift_from ? r.shift_by : 0);
}
// One past the last item of the used piece at visited position j of r.
inline int end_at(const decoding& r, size_t j) {
    return j + 1 < r.visits.size() ? start_at(r, j + 1) : r.placed;
}

// How an edit changed an entity's orders: before resume_item's predecessor piece and before
// resume_pos nothing decodes differently; items from item_sync on are the old ones at index
// - item_shift, stock pieces from stock_sync on the old ones at position - stock_shift.
struct order_edit {
    int resume_item;  // an item whose predecessor's piece may now take it (or decode otherwise)
    int resume_pos;   // the first stock position that changed, INT_MAX when none
    int item_sync;
    int item_shift;
    int stock_sync;
    int stock_shift;
};
// After one edit of en's orders, brings en.rec up to date in place; the visits' item indices
// may be left to start_at until settle_starts.
void redecode_after_edit(entity& en, const order_edit& edit);
// Writes a pending shift of item indices into the visits: after the last edit of a treatment.
void settle_starts(decoding& r);

// ---- write_result.cpp ----

// The result block of en: the marker line, then one line per used piece.
std::string format_plan(const entity& en);
// Appends the block of pop[0] to the result file in one write; false when it did not get there.
bool write_result();
std::string result_path();  // rjesenja/<algorithm>_<task>.out
// Appends x in decimal, as "%d" writes it, then the character after: the numbers of a block.
void append_number(std::string& out, int x, char after);
// Appends a block to the file at path in one O_APPEND write under an exclusive flock, so that
// runs sharing a file never interleave; false when it did not all get there, and then the file
// is cut back to the length it had (after: the file holds the whole block, or what it held).
bool append_block(const std::string& path, const std::string& block);
