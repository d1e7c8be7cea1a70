// Tries every partition of a tiny task's items into pieces and gives each partition the
// cheapest stock that holds its groups, for the tests' exhaustive optimum.
#include "tests/support/exhaustive.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace {

// The stock length of the cheapest stock for groups needing these lengths, or -1 when the supply
// cannot hold them all. The group needing most takes the shortest length left that holds it:
// swapping any other choice for that one never costs more, and never leaves a group without one.
long long cheapest_stock(std::vector<long long> needs, const tiny_task& task) {
    std::map<long long, long long> left;  // length -> pieces left; LLONG_MAX for unlimited
    for (const auto& [len, n] : task.finite)
        if (n > 0) left[len] = n;
    for (const int len : task.unlimited) left[len] = LLONG_MAX;
    std::sort(needs.begin(), needs.end(), std::greater<long long>());
    long long total = 0;
    for (const long long need : needs) {
        const auto it = left.lower_bound(need);
        if (it == left.end()) return -1;
        total += it->first;
        if (it->second != LLONG_MAX && --it->second == 0) left.erase(it);
    }
    return total;
}

// The least cost of pieces for groups needing these lengths within the supply, over every way of
// giving each group a length that holds it: pieces used of each finite length -> least cost, one
// group after the other. -1 when the supply cannot hold them all.
long long least_cost(const std::vector<long long>& needs, const tiny_task& task) {
    const auto cost_of = [&](int len) {
        const auto it = task.costs.find(len);
        return it == task.costs.end() ? static_cast<long long>(len) : it->second;
    };
    std::vector<int> finite;
    std::vector<long long> supply;
    for (const auto& [len, n] : task.finite)
        if (n > 0 && !task.unlimited.count(len)) {
            finite.push_back(len);
            supply.push_back(n);
        }
    std::map<std::vector<long long>, long long> states{
        {std::vector<long long>(finite.size(), 0), 0}};
    for (const long long need : needs) {
        long long unlimited = -1;  // the cheapest unlimited length that holds it
        for (const int len : task.unlimited)
            if (len >= need && (unlimited < 0 || cost_of(len) < unlimited))
                unlimited = cost_of(len);
        std::map<std::vector<long long>, long long> next;
        const auto offer = [&](const std::vector<long long>& used, long long cost) {
            const auto [it, fresh] = next.emplace(used, cost);
            if (!fresh && cost < it->second) it->second = cost;
        };
        for (const auto& [used, cost] : states) {
            if (unlimited >= 0) offer(used, cost + unlimited);
            for (size_t k = 0; k < finite.size(); ++k) {
                if (finite[k] < need || used[k] == supply[k]) continue;
                std::vector<long long> more = used;
                ++more[k];
                offer(more, cost + cost_of(finite[k]));
            }
        }
        states = std::move(next);
    }
    long long best = -1;
    for (const auto& [used, cost] : states)
        if (best < 0 || cost < best) best = cost;
    return best;
}

}  // namespace

std::optional<tiny_optimum> exhaustive_optimum(const tiny_task& task) {
    std::optional<tiny_optimum> best;
    std::vector<long long> sums, counts;  // per group: its items' length, its items
    const std::function<void(size_t)> place = [&](size_t i) {
        if (i == task.items.size()) {
            std::vector<long long> needs;
            for (size_t g = 0; g < sums.size(); ++g)
                needs.push_back(sums[g] + (counts[g] - 1) * task.cut_loss);
            const long long length = cheapest_stock(needs, task);
            if (length < 0) return;
            const long long pieces = static_cast<long long>(sums.size());
            const long long cost = task.costs.empty() ? length : least_cost(needs, task);
            if (!best) {
                best = tiny_optimum{length, pieces, pieces, cost};
                return;
            }
            best->cost = std::min(best->cost, cost);
            if (length < best->stock_length ||
                (length == best->stock_length && pieces < best->pieces)) {
                best->stock_length = length;
                best->pieces = pieces;
            }
            best->fewest_pieces = std::min(best->fewest_pieces, pieces);
            return;
        }
        // Item i joins each group made so far, or opens the next one.
        for (size_t g = 0; g < sums.size(); ++g) {
            sums[g] += task.items[i];
            ++counts[g];
            place(i + 1);
            sums[g] -= task.items[i];
            --counts[g];
        }
        sums.push_back(task.items[i]);
        counts.push_back(1);
        place(i + 1);
        sums.pop_back();
        counts.pop_back();
    };
    place(0);
    return best;
}
