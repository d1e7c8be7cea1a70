// The enumeration of the exact step: every maximal pattern of a stock length whose value at the
// item duals reaches a threshold, that is, whose reduced cost is within the gap that a plan of the
// target cost leaves. The exact step calls it once per stock length and target.
#include <algorithm>
#include <climits>

#include "planning/planning.h"

namespace {

struct candidate {
    long long size;
    long long count;  // copies a pattern may hold: the demand, capped by the capacity
    double value;     // of one copy, 0 or more
    int index;
};

}  // namespace

bool enumerate_patterns(const pattern_items& items, const std::vector<double>& values,
                        long long capacity, int stock, double min_value, size_t most,
                        long long node_limit, long long& nodes, std::vector<pattern>& out) {
    std::vector<candidate> c;
    for (size_t i = 0; i < items.sizes.size(); ++i) {
        const long long size = items.sizes[i];
        if (size <= 0 || size > capacity || items.counts[i] <= 0) continue;
        c.push_back({size, std::min(items.counts[i], capacity / size), std::max(0.0, values[i]),
                     static_cast<int>(i)});
    }
    // Densest first, so that the fractional bound of the items from k on is a prefix of them.
    std::sort(c.begin(), c.end(), [](const candidate& a, const candidate& b) {
        const double l = a.value * static_cast<double>(b.size);
        const double r = b.value * static_cast<double>(a.size);
        if (l != r) return l > r;
        if (a.size != b.size) return a.size < b.size;
        return a.index < b.index;
    });
    const size_t n = c.size();
    // Sums over the items before k of every copy they may hold, capped so as not to overflow.
    std::vector<long long> size_before(n + 1, 0), min_size_from(n + 1, LLONG_MAX);
    std::vector<double> value_before(n + 1, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const long long add = c[k].count * c[k].size;
        size_before[k + 1] = size_before[k] > LLONG_MAX - add ? LLONG_MAX : size_before[k] + add;
        value_before[k + 1] = value_before[k] + static_cast<double>(c[k].count) * c[k].value;
    }
    for (size_t k = n; k-- > 0;) min_size_from[k] = std::min(min_size_from[k + 1], c[k].size);
    // The fractional bound on what the items from k on add within room.
    const auto bound_from = [&](size_t k, long long room) {
        const long long limit =
            size_before[k] > LLONG_MAX - room ? LLONG_MAX : size_before[k] + room;
        const size_t j = static_cast<size_t>(
            std::upper_bound(size_before.begin() + static_cast<long>(k), size_before.end(), limit) -
            size_before.begin() - 1);
        double sum = value_before[j] - value_before[k];
        if (j < n) {
            const long long left = room - (size_before[j] - size_before[k]);
            sum += c[j].value * static_cast<double>(left) / static_cast<double>(c[j].size);
        }
        return sum;
    };
    // The least room that every item from k on can fill, whatever copies it takes.
    const auto fill_from = [&](size_t k) { return size_before[n] - size_before[k]; };

    // Depth-first over the copies of each item, most first. At depth k: the room and value of
    // the copies so far, and the least size of an item before k left below its count, which a
    // maximal pattern has no room for.
    std::vector<long long> copies(n, 0), room(n + 1, 0), skipped(n + 1, LLONG_MAX);
    std::vector<double> value(n + 1, 0.0);
    room[0] = capacity;
    size_t k = 0;
    bool descend = true;
    for (;;) {
        if (descend) {
            if (++nodes > node_limit) return false;
            // The room left at the end is at least room[k] less what the items from k on fill.
            const bool maximal_possible = fill_from(k) > room[k] - skipped[k];
            if (!maximal_possible || value[k] + bound_from(k, room[k]) < min_value) {
                descend = false;
            } else if (k == n || room[k] < min_size_from[k]) {
                // Nothing more fits: a pattern, maximal when no skipped item fits either.
                if (room[k] < skipped[k] && value[k] >= min_value && room[k] < capacity) {
                    pattern p{stock, {}};
                    for (size_t j = 0; j < k; ++j)
                        if (copies[j] > 0) p.items.push_back({c[j].index, copies[j]});
                    std::sort(p.items.begin(), p.items.end());
                    out.push_back(std::move(p));
                    if (out.size() > most) return false;
                }
                descend = false;
            } else {
                copies[k] = std::min(c[k].count, room[k] / c[k].size);
            }
            if (!descend) continue;
        } else {
            // Back up to the deepest item whose copies can still be lowered.
            for (;;) {
                if (k == 0) return true;
                --k;
                if (copies[k] > 0) break;
            }
            --copies[k];
            descend = true;
        }
        room[k + 1] = room[k] - copies[k] * c[k].size;
        value[k + 1] = value[k] + static_cast<double>(copies[k]) * c[k].value;
        skipped[k + 1] = copies[k] < c[k].count ? std::min(skipped[k], c[k].size) : skipped[k];
        ++k;
    }
}
