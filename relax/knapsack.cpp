// The pricing knapsack: the most valuable pattern of one stock length, at most count copies of
// each item. The column generation calls it with floating-point duals for every stock length in
// every round; the proof calls it with integer duals for an exact upper bound. A table over the
// capacity where that is small, branch and bound with the fractional bound otherwise.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "relax/relax.h"

namespace {

// The units of a table of this many cells.
long long table_units(long long cells) {
    return cells / cells_per_unit;
}

// The table is used when its cells times the items it walks stay within this.
constexpr long long table_work = 100000000;
// Lengths up to 2^31 make a table impossible; beyond this capacity it is never built.
constexpr long long table_capacity = 1 << 21;

template <class V>
struct entry {
    long long size;
    long long most;  // copies that fit: min(count, capacity / size)
    V value;
    int index;
};

template <class V>
bool denser(const entry<V>& a, const entry<V>& b) {
    // a.value / a.size > b.value / b.size, cross-multiplied: sizes are below 2^63 and values
    // below 2^64 in the exact case, so the products stay within 128 bits.
    const V left = a.value * static_cast<V>(b.size);
    const V right = b.value * static_cast<V>(a.size);
    if (left != right) return left > right;
    return a.size < b.size;
}

template <class V>
V fraction(const V& value, long long room, long long size);
template <>
double fraction<double>(const double& value, long long room, long long size) {
    return value * static_cast<double>(room) / static_cast<double>(size);
}
template <>
__int128 fraction<__int128>(const __int128& value, long long room, long long size) {
    // Rounded down, which an integer optimum never exceeds.
    return value * room / size;
}

// The items worth taking, densest first: sorted, or in the given order of every item worth
// taking at any capacity, densest first, which holds them in the same order.
template <class V>
std::vector<entry<V>> entries_of(const pattern_items& items, const std::vector<V>& values,
                                 long long capacity, const std::vector<int>* order = nullptr) {
    std::vector<entry<V>> out;
    const auto take = [&](size_t i) {
        const long long size = items.sizes[i];
        if (!(values[i] > 0) || size <= 0 || size > capacity || items.counts[i] <= 0) return;
        out.push_back(
            {size, std::min(items.counts[i], capacity / size), values[i], static_cast<int>(i)});
    };
    if (order) {
        for (const int i : *order) take(static_cast<size_t>(i));
        return out;
    }
    for (size_t i = 0; i < items.sizes.size(); ++i) take(i);
    std::sort(out.begin(), out.end(), denser<V>);
    return out;
}

// The fractional bound of the items from k on with the given room: whole copies in order of
// density, then the fitting fraction of the first item that no longer fits whole.
template <class V>
V fractional_bound(const std::vector<entry<V>>& e, size_t k, long long room) {
    V sum = 0;
    for (; k < e.size() && room > 0; ++k) {
        const long long whole = std::min(e[k].most, room / e[k].size);
        sum += static_cast<V>(whole) * e[k].value;
        room -= whole * e[k].size;
        if (whole < e[k].most) return sum + fraction<V>(e[k].value, room, e[k].size);
    }
    return sum;
}

// Depth-first branch and bound over the copies of each item, most copies first. The fractional
// bound of the items from k on is read from prefix sums of whole items: the items that fit whole
// from k on are a run found by binary search, then a fraction of the next.
template <class V>
struct search {
    const std::vector<entry<V>>& e;
    std::vector<long long> min_size_from;  // smallest size among the items from k on
    std::vector<long long> size_before;    // sizes of every copy of the items before k, summed
    std::vector<V> value_before;           // their values, summed
    std::vector<long long> copies, best_copies;
    std::vector<std::vector<long long>> earlier;  // the bests before the last, oldest first
    static constexpr size_t max_earlier = 8;
    V best = 0;
    long long nodes = 0;
    long long node_limit;
    work_meter* work;  // asked to stop every stop_poll_nodes nodes; may be null
    bool aborted = false;

    search(const std::vector<entry<V>>& items, long long limit, work_meter* w)
        : e(items),
          min_size_from(items.size() + 1, INT64_MAX),
          size_before(items.size() + 1, 0),
          value_before(items.size() + 1, 0),
          copies(items.size(), 0),
          best_copies(items.size(), 0),
          node_limit(limit),
          work(w) {
        for (size_t k = items.size(); k-- > 0;)
            min_size_from[k] = std::min(min_size_from[k + 1], items[k].size);
        for (size_t k = 0; k < items.size(); ++k) {
            // Each item's copies fit the capacity, so the sums stay below n times 2^63 only in
            // theory; they are capped, which only ends the run earlier.
            const long long add = items[k].most * items[k].size;
            size_before[k + 1] =
                size_before[k] > INT64_MAX - add ? INT64_MAX : size_before[k] + add;
            value_before[k + 1] = value_before[k] + static_cast<V>(items[k].most) * items[k].value;
        }
    }

    V bound_from(size_t k, long long room) const {
        // The last j with size_before[j] - size_before[k] <= room: items k..j-1 fit whole.
        const long long limit =
            size_before[k] > INT64_MAX - room ? INT64_MAX : size_before[k] + room;
        const size_t j = static_cast<size_t>(
            std::upper_bound(size_before.begin() + k, size_before.end(), limit) -
            size_before.begin() - 1);
        V sum = value_before[j] - value_before[k];
        if (j < e.size()) {
            const long long left = room - (size_before[j] - size_before[k]);
            const long long whole = left / e[j].size;
            sum += static_cast<V>(whole) * e[j].value +
                   fraction<V>(e[j].value, left - whole * e[j].size, e[j].size);
        }
        return sum;
    }

    // An improvement must be strict: in floating point by more than the rounding of the sums.
    bool improves(const V& v) const;

    void dive(size_t k, long long room, V value) {
        if (aborted) return;
        if (k == e.size() || room < min_size_from[k]) {
            if (improves(value)) {
                if (best > 0) {
                    earlier.push_back(best_copies);
                    if (earlier.size() > max_earlier) earlier.erase(earlier.begin());
                }
                best = value;
                best_copies = copies;
            }
            return;
        }
        if (!improves(value + bound_from(k, room))) return;
        const long long top = std::min(e[k].most, room / e[k].size);
        for (long long t = top; t >= 0; --t) {
            if (++nodes > node_limit ||
                (nodes % stop_poll_nodes == 0 && work && work->ask_stop())) {
                aborted = true;
                break;
            }
            copies[k] = t;
            dive(k + 1, room - t * e[k].size, value + static_cast<V>(t) * e[k].value);
        }
        copies[k] = 0;
    }
};

template <>
bool search<double>::improves(const double& v) const {
    return v > best + 1e-12 * (best > 1.0 ? best : 1.0);
}
template <>
bool search<__int128>::improves(const __int128& v) const {
    return v > best;
}

// The cells a table over capacity walks: each item's copies split into parts of 1, 2, 4, ...
// copies (0/1 items), except items whose count the capacity already bounds (walked once each).
template <class V>
long long table_cells(const std::vector<entry<V>>& e, long long capacity) {
    long long parts = 0;
    for (const auto& it : e) {
        if (it.most >= capacity / it.size) {
            ++parts;
        } else {
            for (long long left = it.most, p = 1; left > 0; p *= 2) {
                left -= std::min(p, left);
                ++parts;
            }
        }
    }
    return parts * (capacity + 1);
}

// The table: best[c], the most value within room c. Items whose copies only the capacity bounds
// are walked upwards (any number of copies); the others are split into 0/1 parts walked
// downwards. With record, which part improved which cell, to read the pattern back.
// Patterns a table reads back beside its best: of the next smaller sizes, and holding an item.
constexpr size_t max_table_earlier = 8;
constexpr size_t max_item_patterns = 100;

// With work, the stop test is asked after each part; aborted then tells whether it asked to end
// (and the table is left unfinished).
template <class V>
V table_optimum(const std::vector<entry<V>>& e, long long capacity, bool record,
                std::vector<long long>* copies, std::vector<std::vector<long long>>* earlier,
                work_meter* work, bool& aborted, bool item_patterns = false) {
    aborted = false;
    const size_t cells = static_cast<size_t>(capacity) + 1;
    std::vector<V> best(cells, 0);
    struct part {
        size_t item;
        long long copies;
    };
    std::vector<part> parts;
    std::vector<size_t> unbounded;
    for (size_t k = 0; k < e.size(); ++k) {
        if (e[k].most >= capacity / e[k].size) {
            unbounded.push_back(k);
        } else {
            for (long long left = e[k].most, p = 1; left > 0; p *= 2) {
                parts.push_back({k, std::min(p, left)});
                left -= std::min(p, left);
            }
        }
    }
    const size_t words = (cells + 63) / 64;
    std::vector<uint64_t> taken(record ? parts.size() * words : 0, 0);
    for (size_t p = 0; p < parts.size(); ++p) {
        if (work && work->ask_stop()) {
            aborted = true;
            return 0;
        }
        const long long w = e[parts[p].item].size * parts[p].copies;
        const V v = e[parts[p].item].value * static_cast<V>(parts[p].copies);
        for (long long c = capacity; c >= w; --c) {
            const V with = best[c - w] + v;
            if (with > best[c]) {
                best[c] = with;
                if (record) taken[p * words + c / 64] |= uint64_t{1} << (c % 64);
            }
        }
    }
    std::vector<int> last(record ? cells : 0, -1);  // the unbounded item that last improved c
    for (const size_t k : unbounded) {
        if (work && work->ask_stop()) {
            aborted = true;
            return 0;
        }
        const long long w = e[k].size;
        for (long long c = w; c <= capacity; ++c) {
            const V with = best[c - w] + e[k].value;
            if (with > best[c]) {
                best[c] = with;
                if (record) last[c] = static_cast<int>(k);
            }
        }
    }
    // The pattern of best[c]: the unbounded items first, since they were walked last; then the
    // parts downwards. Returns the room it leaves below c.
    const auto read_back = [&](long long c, std::vector<long long>& out) {
        while (last[c] >= 0) {
            const int k = last[c];
            ++out[k];
            c -= e[k].size;
        }
        for (size_t p = parts.size(); p-- > 0;) {
            if (taken[p * words + c / 64] >> (c % 64) & 1) {
                out[parts[p].item] += parts[p].copies;
                c -= e[parts[p].item].size * parts[p].copies;
            }
        }
        return c;
    };
    // Each pattern read back walks the parts and fills a vector of the items.
    long long read_backs = 0;
    const auto count_read_backs = [&] {
        if (work)
            work->count(read_backs * item_units * static_cast<long long>(parts.size() + e.size()));
    };
    if (record) {
        ++read_backs;
        long long c = capacity - read_back(capacity, *copies);  // the best pattern's size
        // The best patterns of the next smaller sizes where the value steps down: worth less,
        // often still worth adding, for the price of reading them back.
        for (; c > 0 && earlier && earlier->size() < max_table_earlier; --c) {
            if (!(best[c - 1] < best[c])) continue;
            std::vector<long long> other(e.size(), 0);
            ++read_backs;
            read_back(c - 1, other);
            earlier->push_back(std::move(other));
        }
        if (earlier && item_patterns) {
            // The best pattern holding each item, the most valuable first: the item, and the
            // best pattern of the room it leaves, where that holds fewer copies of the item than
            // it may. One per item, in a round that adds few otherwise, fills the relaxation.
            std::vector<std::pair<V, size_t>> by_value;
            for (size_t k = 0; k < e.size(); ++k)
                by_value.push_back({best[capacity - e[k].size] + e[k].value, k});
            std::sort(by_value.begin(), by_value.end(), [](const auto& a, const auto& b) {
                return a.first > b.first || (a.first == b.first && a.second < b.second);
            });
            size_t added = 0;
            for (const auto& [v, k] : by_value) {
                if (added == max_item_patterns) break;
                std::vector<long long> other(e.size(), 0);
                ++read_backs;
                read_back(capacity - e[k].size, other);
                if (other[k] + 1 > e[k].most) continue;
                ++other[k];
                if (other == *copies) continue;
                earlier->push_back(std::move(other));
                ++added;
            }
        }
        count_read_backs();
    }
    return best[capacity];
}

// Branch and bound whose bound is a table in coarse units: every size rounded down to a multiple
// of unit, so that every pattern that fits still fits (the sum of rounded-down sizes is at most
// the room rounded down), and the best value of the items from k on in each coarse room is an
// upper bound that the fractional one rarely comes near. The table keeps a row every stride items.
template <class V>
struct coarse_search {
    const std::vector<entry<V>>& e;
    long long unit, cells, stride;
    std::vector<V> rows;  // row r: the items from r * stride on, cells entries
    std::vector<long long> copies, best_copies;
    std::vector<std::vector<long long>> earlier;
    static constexpr size_t max_earlier = 8;
    V best = 0;
    long long nodes = 0, node_limit;
    work_meter* work;
    bool aborted = false;

    coarse_search(const std::vector<entry<V>>& items, long long capacity, long long u, long long s,
                  long long limit, work_meter* w)
        : e(items),
          unit(u),
          cells(capacity / u + 1),
          stride(s),
          copies(items.size(), 0),
          best_copies(items.size(), 0),
          node_limit(limit),
          work(w) {
        const size_t m = items.size();
        const size_t n_rows = (m + stride - 1) / stride + 1;
        rows.assign(n_rows * static_cast<size_t>(cells), 0);
        std::vector<V> t(static_cast<size_t>(cells), 0);
        for (size_t k = m; k-- > 0;) {
            const entry<V>& it = items[k];
            for (long long left = it.most, p = 1; left > 0; p *= 2) {
                const long long c = std::min(p, left);
                left -= c;
                const long long w = c * it.size / unit;
                const V v = it.value * static_cast<V>(c);
                if (w == 0) {
                    for (auto& x : t) x += v;
                    continue;
                }
                for (long long r = cells - 1; r >= w; --r) {
                    const V with = t[r - w] + v;
                    if (with > t[r]) t[r] = with;
                }
            }
            if (k % stride == 0)
                std::copy(t.begin(), t.end(), rows.begin() + (k / stride) * cells);
        }
    }

    V bound(size_t k, long long room) const {
        if (k >= e.size()) return 0;
        return rows[(k / stride) * cells + room / unit];
    }
    bool improves(const V& v) const { return v > best + 1e-12 * (best > 1.0 ? best : 1.0); }

    void dive(size_t k, long long room, V value) {
        if (aborted) return;
        if (improves(value)) {
            if (best > 0) {
                earlier.push_back(best_copies);
                if (earlier.size() > max_earlier) earlier.erase(earlier.begin());
            }
            best = value;
            best_copies = copies;
        }
        if (k == e.size() || !improves(value + bound(k, room))) return;
        const long long top = std::min(e[k].most, room / e[k].size);
        for (long long t = top; t >= 0; --t) {
            if (++nodes > node_limit ||
                (nodes % stop_poll_nodes == 0 && work && work->ask_stop())) {
                aborted = true;
                break;
            }
            copies[k] = t;
            dive(k + 1, room - t * e[k].size, value + static_cast<V>(t) * e[k].value);
        }
        copies[k] = 0;
    }
};

// The units of sorting the items worth taking out of n: each walked, the m taken sorted.
long long sort_units(size_t n, size_t m) {
    long long bits = 1;
    for (size_t v = m; v > 1; v >>= 1) ++bits;
    return item_units * static_cast<long long>(n + m * bits);
}

// Whether a table over capacity is built: small enough, and within the work left.
template <class V>
bool table_fits(const std::vector<entry<V>>& e, long long capacity, const work_meter* work) {
    if (capacity > table_capacity) return false;
    const long long cells = table_cells(e, capacity);
    return cells <= table_work && (!work || table_units(cells) <= work->left());
}

// The coarse table of a search keeps about this many cells; its unit is at least the smallest,
// and a pattern of the most items that fit gains no more than this share of the capacity by the
// sizes rounded down, so that its bound stays close.
constexpr long long coarse_table_cells = 1000000;
constexpr long long min_coarse_unit = 4;
constexpr double coarse_slack = 0.002;

// The unit of a coarse table for an exact search where the full table would be much larger and
// few items fit a pattern; 0 where the full table or another search serves better.
template <class V>
long long coarse_unit(const std::vector<entry<V>>& e, long long capacity) {
    const long long full = table_cells(e, capacity);
    const long long unit = (full + coarse_table_cells - 1) / coarse_table_cells;
    if (unit < min_coarse_unit) return 0;
    long long smallest = LLONG_MAX;
    for (const auto& x : e) smallest = std::min(smallest, x.size);
    const double slack = static_cast<double>(unit) * static_cast<double>(capacity / smallest);
    return slack <= coarse_slack * static_cast<double>(capacity) ? unit : 0;
}

// The nodes a search may visit: the node limit, and no more than the work left pays for.
long long search_nodes(long long node_limit, const work_meter* work) {
    return work ? std::min(node_limit, work->left() / node_units) : node_limit;
}

}  // namespace

priced_pattern best_pattern(const pattern_items& items, const std::vector<double>& values,
                            long long capacity, long long node_limit, bool table,
                            work_meter* work, bool more) {
    priced_pattern out;
    if (work && (work->ended() || work->ask_stop())) {
        out.exact = false;
        out.bound = HUGE_VAL;
        return out;
    }
    const std::vector<entry<double>> e = entries_of(items, values, capacity);
    if (work) work->count(sort_units(items.sizes.size(), e.size()));
    if (e.empty()) return out;
    std::vector<long long> copies(e.size(), 0);
    const auto patterns_of = [&](const std::vector<std::vector<long long>>& list, bool reverse) {
        for (size_t n = 0; n < list.size(); ++n) {
            const std::vector<long long>& c = list[reverse ? list.size() - 1 - n : n];
            std::vector<std::pair<int, long long>> p;
            for (size_t j = 0; j < e.size(); ++j)
                if (c[j] > 0) p.push_back({e[j].index, c[j]});
            std::sort(p.begin(), p.end());
            out.earlier.push_back(std::move(p));
        }
    };
    double coarse_bound = HUGE_VAL;  // of the coarse table, where one was made
    bool found = false;              // by the search over the coarse table
    const long long unit = table && more ? coarse_unit(e, capacity) : 0;
    const long long cells = unit > 0 ? capacity / unit + 1 : 0;
    const long long parts = unit > 0 ? table_cells(e, capacity) / (capacity + 1) : 0;
    // The coarse table is made only where the work left pays for it.
    if (unit > 0 && (!work || table_units(parts * cells) <= work->left())) {
        const long long stride =
            std::max(1LL, static_cast<long long>(e.size()) * cells / coarse_table_cells);
        if (work) work->count(table_units(parts * cells));
        // No more nodes than half the work of the full table, where that table can be made.
        long long nodes = search_nodes(node_limit, work);
        const long long full = table_cells(e, capacity);
        if (full <= table_work && capacity <= table_capacity)
            nodes = std::min(nodes, table_units(full) / node_units / 2);
        coarse_search<double> cs(e, capacity, unit, stride, nodes, work);
        cs.dive(0, capacity, 0.0);
        if (work) work->count(std::min(cs.nodes, cs.node_limit) * node_units);
        coarse_bound = cs.rows[cells - 1];
        if (!cs.aborted) {
            copies = cs.best_copies;
            patterns_of(cs.earlier, true);
            found = true;
        }
    }
    if (found) {
        // The best is known.
    } else if (table && table_fits(e, capacity, work)) {
        if (work) work->count(table_units(table_cells(e, capacity)));
        std::vector<std::vector<long long>> earlier;
        bool aborted = false;
        table_optimum(e, capacity, true, &copies, &earlier, work, aborted, more);
        if (aborted) {
            out.exact = false;
            out.bound = std::min(coarse_bound, fractional_bound(e, 0, capacity));
            return out;
        }
        patterns_of(earlier, false);
    } else {
        search<double> s(e, search_nodes(node_limit, work), work);
        s.dive(0, capacity, 0.0);
        if (work) work->count(std::min(s.nodes, s.node_limit) * node_units);
        copies = s.best_copies;
        out.exact = !s.aborted;
        patterns_of(s.earlier, true);
    }
    for (size_t k = 0; k < e.size(); ++k) {
        if (copies[k] == 0) continue;
        out.items.push_back({e[k].index, copies[k]});
        out.value += static_cast<double>(copies[k]) * e[k].value;
    }
    std::sort(out.items.begin(), out.items.end());
    out.bound = out.exact ? out.value
                          : std::max(out.value, std::min(coarse_bound, fractional_bound(e, 0, capacity)));
    return out;
}

std::vector<int> density_order(const pattern_items& items, const std::vector<__int128>& values) {
    std::vector<int> order;
    for (const auto& x : entries_of(items, values, LLONG_MAX)) order.push_back(x.index);
    return order;
}

__int128 pattern_value_bound(const pattern_items& items, const std::vector<__int128>& values,
                             long long capacity, long long node_limit, bool& exact,
                             work_meter* work, __int128 enough, const std::vector<int>* order) {
    exact = true;
    const std::vector<entry<__int128>> e = entries_of(items, values, capacity, order);
    if (work)
        work->count(order ? item_units * static_cast<long long>(items.sizes.size())
                          : sort_units(items.sizes.size(), e.size()));
    if (e.empty()) return 0;
    const __int128 fractional = fractional_bound(e, 0, capacity);
    if (fractional <= enough) return fractional;
    if (!work || !work->ended()) {
        bool aborted = false;
        if (table_fits(e, capacity, work)) {
            if (work) work->count(table_units(table_cells(e, capacity)));
            const __int128 best =
                table_optimum(e, capacity, false, nullptr, nullptr, work, aborted);
            if (!aborted) return best;
        } else {
            search<__int128> s(e, search_nodes(node_limit, work), work);
            s.dive(0, capacity, 0);
            if (work) work->count(std::min(s.nodes, s.node_limit) * node_units);
            if (!s.aborted) return s.best;
        }
    }
    exact = false;
    return fractional;
}
