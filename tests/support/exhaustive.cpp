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
            if (!best) {
                best = tiny_optimum{length, pieces, pieces};
                return;
            }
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
