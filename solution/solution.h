// The solution model: the entity record, the template, the population, the unlimited-stock
// table, the sequential decoder that turns two orders into a cutting plan, the fitness and the
// result writer.
#pragma once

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

struct entity {
    double fitness = FITNESS_PENDING;  // lower is better, 0 perfect; FITNESS_PENDING: unevaluated
    std::vector<int> stock;            // the stock order: one stock length per piece
    std::vector<int> items;            // the item order: one item length per piece
#if WITH_LOCAL_SEARCH
    bool ls_pending = true;  // changed since the local search last visited it
#endif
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
// item and every following one while used + cut_loss + item <= length. Calls on_piece(piece) for
// every skipped or used piece in decoding order; on_piece returns false to stop the walk.
// Ends when every item is placed, when on_piece stops it, or when the stock sequence runs out.
// Returns the number of items placed on the pieces visited (n on a complete plan).
template <class OnPiece>
int decode(const std::vector<int>& stock, const std::vector<int>& items, int cut_loss,
           OnPiece&& on_piece) {
    const int n = static_cast<int>(items.size());
    const int m = static_cast<int>(stock.size());
    int i = 0;
    for (int j = 0; i < n && j < m; ++j) {
        const int b = stock[j];
        if (b < items[i]) {
            if (!on_piece(piece{j, i, i, 0})) return i;
            continue;
        }
        long long u = items[i];
        int k = i + 1;
        while (k < n && u + cut_loss + items[k] <= b) {
            u += static_cast<long long>(items[k]) + cut_loss;
            ++k;
        }
        const int first = i;
        i = k;
        if (!on_piece(piece{j, first, k, u})) return i;
    }
    return i;
}

int unplaced_items(const entity& en);  // item pieces the stock cannot take, 0 on a complete plan

// ---- fitness.cpp ----

// Scores en and stores the score in en.fitness: (bad/used + sum of sqrt(leftover/length) +
// excess/n_inf_stock) / (used + 2), in that order of operations. A plan that leaves items unplaced
// scores 1 + unplaced/n_item, behind every complete plan; a task with no items scores 0.
// After: every usage counter of inf_stock is 0.
void fitness_1(entity& en);

// ---- write_result.cpp ----

// The result block of en: the marker line, then one line per used piece.
std::string format_plan(const entity& en);
// Appends the block of pop[0] to the result file in one write; false when it did not get there.
bool write_result();
std::string result_path();  // rjesenja/<algorithm>_<task>.out
