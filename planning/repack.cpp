// The local search on a finished plan: two pieces at a time, their items are shared out anew
// over the lengths with supply, so that they cost less, or as much in less stock length or one
// piece fewer. ZELORlp
// runs it on the plan built from the relaxation, the most wasteful pieces first.
#include <algorithm>
#include <climits>
#include <numeric>

#include "planning/planning.h"

namespace {

// Two pieces hold at most this many items between them for their items to be shared out anew:
// every way of sharing them is tried.
constexpr int most_shared_items = 16;

struct stock_left {
    std::vector<int> lengths;     // ascending
    std::vector<long long> left;  // per length, pieces left; -1 unlimited
    std::vector<long long> cost;  // per length, the cost of a piece
    bool priced = false;          // the task has costs: the shortest length is not the cheapest
};

// The cheapest length (of equal costs the shortest; without costs the shortest) with a piece
// left that holds need, other than the one taken, or -1.
int cheapest_holding(const stock_left& st, long long need, int taken) {
    auto it = std::lower_bound(st.lengths.begin(), st.lengths.end(),
                               need < INT_MIN   ? INT_MIN
                               : need > INT_MAX ? INT_MAX
                                                : need);
    if (need > INT_MAX) return -1;
    int best = -1;
    for (size_t s = static_cast<size_t>(it - st.lengths.begin()); s < st.lengths.size(); ++s) {
        const long long free = st.left[s] - (static_cast<int>(s) == taken ? 1 : 0);
        if (st.left[s] >= 0 && free <= 0) continue;
        if (!st.priced) return static_cast<int>(s);
        if (best < 0 || st.cost[s] < st.cost[best]) best = static_cast<int>(s);
    }
    return best;
}

int index_of(const stock_left& st, int length) {
    return static_cast<int>(std::lower_bound(st.lengths.begin(), st.lengths.end(), length) -
                            st.lengths.begin());
}

}  // namespace

lp_plan repack_pairs(const lp_task& task, lp_plan plan, long long work) {
    const long long c = task.cut_loss;
    stock_left st;
    for (const auto& [len, n] : task.finite) {
        st.lengths.push_back(len);
        st.left.push_back(n);
    }
    for (const int len : task.unlimited) {
        st.lengths.push_back(len);
        st.left.push_back(-1);
    }
    std::vector<size_t> by_length(st.lengths.size());
    std::iota(by_length.begin(), by_length.end(), 0);
    std::sort(by_length.begin(), by_length.end(),
              [&](size_t a, size_t b) { return st.lengths[a] < st.lengths[b]; });
    stock_left sorted;
    sorted.priced = !task.costs.empty();
    for (const size_t k : by_length) {
        sorted.lengths.push_back(st.lengths[k]);
        sorted.left.push_back(st.left[k]);
        sorted.cost.push_back(piece_cost(task.costs, st.lengths[k]));
    }
    st = std::move(sorted);
    for (const lp_piece& p : plan.pieces) {
        const int s = index_of(st, p.stock_length);
        if (st.left[s] > 0) --st.left[s];
    }

    const auto need_of = [&](const std::vector<int>& items) {
        long long sum = 0;
        for (const int x : items) sum += x;
        return sum + (static_cast<long long>(items.size()) - 1) * c;
    };
    const auto leftover = [&](const lp_piece& p) { return p.stock_length - need_of(p.items); };

    bool improved = true;
    while (improved && work > 0) {
        improved = false;
        // The most wasteful pieces first, each against every other piece.
        std::vector<size_t> order(plan.pieces.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return leftover(plan.pieces[a]) > leftover(plan.pieces[b]);
        });
        std::vector<bool> gone(plan.pieces.size(), false);
        for (size_t oa = 0; oa < order.size() && work > 0; ++oa) {
            const size_t a = order[oa];
            if (gone[a]) continue;
            for (size_t ob = 0; ob < order.size() && work > 0; ++ob) {
                const size_t b = order[ob];
                if (b == a || gone[b] || gone[a]) continue;
                lp_piece& pa = plan.pieces[a];
                lp_piece& pb = plan.pieces[b];
                std::vector<int> items = pa.items;
                items.insert(items.end(), pb.items.begin(), pb.items.end());
                const int k = static_cast<int>(items.size());
                if (k > most_shared_items) continue;
                work -= (1LL << (k - 1)) * k;

                // Both pieces go back to the stock while their items are shared out.
                const int sa = index_of(st, pa.stock_length), sb = index_of(st, pb.stock_length);
                if (st.left[sa] >= 0) ++st.left[sa];
                if (st.left[sb] >= 0) ++st.left[sb];
                const long long before = static_cast<long long>(pa.stock_length) + pb.stock_length;
                const long long before_cost = st.cost[sa] + st.cost[sb];
                long long best = before, best_cost = before_cost;
                int best_mask = -1, best_first = -1, best_second = -1;
                const long long total = need_of(items) + c;  // sizes with the cut loss, summed
                // The first item stays in the first part, so that each sharing is tried once.
                for (int mask = 1; mask < (1 << k); mask += 2) {
                    long long sum = 0;
                    int count = 0;
                    for (int q = 0; q < k; ++q)
                        if (mask >> q & 1) {
                            sum += items[q] + c;
                            ++count;
                        }
                    const int first = cheapest_holding(st, sum - c, -1);
                    if (first < 0) continue;
                    long long length = st.lengths[first], cost = st.cost[first];
                    int second = -1;
                    if (count < k) {
                        second = cheapest_holding(st, total - sum - c, first);
                        if (second < 0) continue;
                        length += st.lengths[second];
                        cost += st.cost[second];
                    }
                    // Less cost, or as much in less stock length, or as much of both in one
                    // piece instead of two. Without costs, the cost is the stock length.
                    if (cost < best_cost ||
                        (cost == best_cost &&
                         (length < best || (length == best && second < 0 && best_second >= 0)))) {
                        best = length;
                        best_cost = cost;
                        best_mask = mask;
                        best_first = first;
                        best_second = second;
                    }
                }
                if (best_mask < 0 ||
                    (best_cost == before_cost && best == before && best_second >= 0)) {
                    if (st.left[sa] >= 0) --st.left[sa];
                    if (st.left[sb] >= 0) --st.left[sb];
                    continue;
                }
                std::vector<int> first_items, second_items;
                for (int q = 0; q < k; ++q)
                    (best_mask >> q & 1 ? first_items : second_items).push_back(items[q]);
                std::sort(first_items.rbegin(), first_items.rend());
                std::sort(second_items.rbegin(), second_items.rend());
                pa = {st.lengths[best_first], first_items};
                if (st.left[best_first] > 0) --st.left[best_first];
                if (best_second >= 0) {
                    pb = {st.lengths[best_second], second_items};
                    if (st.left[best_second] > 0) --st.left[best_second];
                } else {
                    gone[b] = true;
                }
                improved = true;
            }
        }
        std::vector<lp_piece> kept;
        for (size_t p = 0; p < plan.pieces.size(); ++p)
            if (!gone[p]) kept.push_back(std::move(plan.pieces[p]));
        plan.pieces = std::move(kept);
    }
    return plan;
}
