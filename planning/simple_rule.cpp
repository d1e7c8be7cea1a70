// The simple rule: a plan of the whole task without search or relaxation, first fit decreasing
// over the items and then every piece cut down to the cheapest length left that holds it.
// ZELORlp writes it at budget 0 and compares every other plan with it.
#include <algorithm>
#include <cassert>
#include <climits>
#include <iterator>
#include <utility>
#include <vector>

#include "planning/planning.h"

namespace {

// Pieces left of a length of unlimited supply: never counted down.
constexpr long long unlimited_left = LLONG_MAX;

// The open pieces' room (the longest item each can still take) in a tree of maxima, so that the
// first piece with room for an item is found in logarithmic time, however many are open.
class room_tree {
public:
    size_t size() const { return count; }

    void push(long long room) {
        if (count == leaves) grow();
        ++count;
        set(count - 1, room);
    }

    void set(size_t piece, long long room) {
        size_t node = leaves + piece;
        top[node] = room;
        for (node /= 2; node >= 1; node /= 2)
            top[node] = std::max(top[2 * node], top[2 * node + 1]);
    }

    // The first piece, in the order opened, whose room is at least need; size() when none.
    size_t first_with(long long need) const {
        if (count == 0 || top[1] < need) return count;
        size_t node = 1;
        while (node < leaves) node = top[2 * node] >= need ? 2 * node : 2 * node + 1;
        return node - leaves;
    }

private:
    // Twice the leaves; the pieces' rooms move to the new leaves and every maximum is made again.
    void grow() {
        const size_t old_leaves = leaves;
        leaves = leaves == 0 ? 1 : 2 * leaves;
        std::vector<long long> grown(2 * leaves, LLONG_MIN);
        for (size_t k = 0; k < count; ++k) grown[leaves + k] = top[old_leaves + k];
        for (size_t node = leaves - 1; node >= 1; --node)
            grown[node] = std::max(grown[2 * node], grown[2 * node + 1]);
        top = std::move(grown);
    }

    size_t leaves = 0;           // a power of two, or 0 before the first piece
    size_t count = 0;            // open pieces
    std::vector<long long> top;  // top[1] the root, top[leaves + k] piece k; LLONG_MIN unused
};

// One piece of the length at it is taken from the supply left.
void take(std::map<int, long long>& left, std::map<int, long long>::iterator it) {
    if (it->second != unlimited_left && --it->second == 0) left.erase(it);
}

}  // namespace

bool piece_holds(long long length, long long item_sum, long long k, int cut_loss) {
    return item_sum + (k - 1) * cut_loss <= length;
}

lp_plan simple_rule(const lp_task& task) {
    // Every sum of a piece's items and cut loss below stays within 64 bits.
    assert(task.item_pieces <= lp_max_item_pieces);
    const long long c = task.cut_loss;
    std::map<int, long long> left;  // length with supply left -> pieces left
    for (const auto& [len, n] : task.finite)
        if (n > 0) left[len] = n;
    for (const int len : task.unlimited) left[len] = unlimited_left;

    lp_plan plan;
    std::vector<long long> sums;  // per open piece, the length of its items
    room_tree rooms;
    for (auto it = task.wanted.rbegin(); it != task.wanted.rend(); ++it) {
        const int item = it->first;
        for (long long n = it->second; n > 0; --n) {
            size_t p = rooms.first_with(item);
            if (p == rooms.size()) {
                if (left.empty() || !piece_holds(std::prev(left.end())->first, item, 1, c)) {
                    // No piece has room and none can be opened: so for every copy behind it.
                    plan.unplaced += n;
                    break;
                }
                const auto longest = std::prev(left.end());
                plan.pieces.push_back({longest->first, {}});
                take(left, longest);
                sums.push_back(0);
                rooms.push(LLONG_MIN);
            }
            lp_piece& piece = plan.pieces[p];
            piece.items.push_back(item);
            sums[p] += item;
            // The longest item that still fits: sum + l + k * c <= length, with k items on it.
            const long long k = static_cast<long long>(piece.items.size());
            rooms.set(p, piece.stock_length - sums[p] - k * c);
        }
    }

    for (size_t p = 0; p < plan.pieces.size(); ++p) {
        lp_piece& piece = plan.pieces[p];
        // The piece's own length goes back first, so it stays when nothing shorter is left.
        if (!task.unlimited.count(piece.stock_length)) ++left[piece.stock_length];
        const long long need =
            sums[p] + (static_cast<long long>(piece.items.size()) - 1) * c;  // <= its length
        auto cheapest = left.lower_bound(need < INT_MIN ? INT_MIN : static_cast<int>(need));
        assert(cheapest != left.end());
        // Of the lengths that hold it, the cheapest; of equal costs the shortest. Without costs
        // that is the shortest.
        if (!task.costs.empty()) {
            long long least = piece_cost(task.costs, cheapest->first);
            for (auto it = std::next(cheapest); it != left.end(); ++it) {
                const long long cost = piece_cost(task.costs, it->first);
                if (cost < least) {
                    least = cost;
                    cheapest = it;
                }
            }
        }
        piece.stock_length = cheapest->first;
        take(left, cheapest);
    }
    return plan;
}
