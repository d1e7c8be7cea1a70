// Expands the lines of a task into the template's two sequences: every item piece in file order,
// and for each item line the stock pieces long enough for it, finite supply first while it lasts,
// then every unlimited length. Pure: the solver's start-up and cutplan both expand through here.
#include <climits>
#include <map>

#include "instance/instance.h"

namespace {

read_result malformed(int line, const std::string& what) {
    return {read_status::malformed, "line " + std::to_string(line) + ": " + what};
}

void append(std::vector<int>& seq, int count, int length) {
    seq.insert(seq.end(), count, length);
}

// Room for more pieces: within the 32-bit counter and the template's limit.
bool room_for(const expanded_task& t, int counter, int more, long long max_pieces) {
    return more <= INT_MAX - counter &&
           static_cast<long long>(t.n_item) + t.n_stock + more <= max_pieces;
}

// Expands one item line; false when a counter or the template would pass its limit.
bool expand_item_line(int len, int count, std::map<int, int>& stock_left, long long max_pieces,
                      expanded_task& t) {
    if (!room_for(t, t.n_item, count, max_pieces)) return false;
    append(t.items, count, len);
    t.n_item += count;
    if (count == 0) return true;
    // Lengths shorter than the item never qualify, and an exhausted length never gives again.
    for (auto it = stock_left.lower_bound(len); it != stock_left.end();) {
        const int s = it->first;
        int& left = it->second;
        if (left > 0) {
            const int a = count < left ? count : left;
            if (!room_for(t, t.n_stock, a, max_pieces)) return false;
            append(t.stock, a, s);
            t.n_stock += a;
            left -= a;
            const auto inf = t.inf_stock.find(s);
            if (inf != t.inf_stock.end()) inf->second.first += a;
        }
        if (left <= 0) {
            it = stock_left.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = t.inf_stock.lower_bound(len); it != t.inf_stock.end(); ++it) {
        if (!room_for(t, t.n_stock, count, max_pieces)) return false;
        append(t.stock, count, it->first);
        t.n_stock += count;
        t.n_inf_stock += count;
    }
    return true;
}

}  // namespace

read_result expand_task(const task_file& task, int inf_marker, long long max_pieces,
                        expanded_task& out) {
    out = expanded_task{};
    out.n_inf_stock = 0;
    std::map<int, int> stock_left;  // finite length -> pieces not yet in the template
    // The first line of a length wins; a later line of the same kind for it changes nothing.
    for (const task_line& s : task.stock_lines) {
        if (s.count == inf_marker) {
            out.inf_stock.emplace(s.length, std::make_pair(0, 0));
        } else {
            stock_left.emplace(s.length, s.count);
        }
    }
    for (const task_line& l : task.item_lines) {
        // read_task refuses such a line, but lines built by an import reach here unchecked.
        if (l.count < 0)
            return malformed(l.line, "the number of pieces of an item cannot be negative");
        if (!expand_item_line(l.length, l.count, stock_left, max_pieces, out)) {
            return malformed(
                l.line,
                "the task has more than " +
                    std::to_string(max_pieces < INT_MAX ? max_pieces : INT_MAX) +
                    (max_pieces < INT_MAX ? " item and stock pieces, more than a population "
                                            "fits in memory"
                                          : " item or stock pieces"));
        }
    }
    for (auto& entry : out.inf_stock) entry.second.second = 0;
    if (out.n_inf_stock == 0) out.n_inf_stock = -1;
    out.items.shrink_to_fit();
    out.stock.shrink_to_fit();
    return {};
}
