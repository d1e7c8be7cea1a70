// Checks one block of a result file against its task, as a saw operator would before cutting:
// every piece must exist in the stock, fit its items with the cut loss, and cut only wanted
// items; then sums the plan up and groups identical pieces.
#include <algorithm>
#include <functional>

#include "cutplan/plan/plan.h"

namespace {

std::string at_line(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Sizes with the cut loss folded in, ascending with their counts; empty when no bound applies.
bool folded_sizes(const std::map<int, long long>& wanted, int stock_length, int cut_loss,
                  std::vector<std::pair<long long, long long>>& sizes, long long& capacity) {
    capacity = static_cast<long long>(stock_length) + cut_loss;
    if (capacity <= 0) return false;
    sizes.clear();
    for (const auto& [len, count] : wanted) {
        if (count <= 0) continue;
        const long long w = static_cast<long long>(len) + cut_loss;
        // An item longer than the piece cannot be cut at all; a negative folded size would let a
        // piece hold more than its length, which no counting argument survives.
        if (len > stock_length || w < 0) return false;
        sizes.push_back({w, count});
    }
    return true;
}

long long ceil_div(__int128 a, long long b) {
    if (a <= 0) return 0;
    return static_cast<long long>((a + b - 1) / b);
}

}  // namespace

std::optional<long long> continuous_lower_bound(const std::map<int, long long>& wanted,
                                                int stock_length, int cut_loss) {
    std::vector<std::pair<long long, long long>> sizes;
    long long capacity = 0;
    if (!folded_sizes(wanted, stock_length, cut_loss, sizes, capacity)) return std::nullopt;
    __int128 total = 0;
    long long count = 0;
    for (const auto& [w, c] : sizes) {
        total += static_cast<__int128>(w) * c;
        count += c;
    }
    const long long bound = ceil_div(total, capacity);
    return count > 0 && bound == 0 ? 1 : bound;
}

std::optional<long long> classical_lower_bound(const std::map<int, long long>& wanted,
                                               int stock_length, int cut_loss) {
    std::vector<std::pair<long long, long long>> sizes;
    long long capacity = 0;
    if (!folded_sizes(wanted, stock_length, cut_loss, sizes, capacity)) return std::nullopt;
    const long long c = capacity;
    const size_t d = sizes.size();
    // Prefix counts and sums over the ascending sizes.
    std::vector<long long> n_before(d + 1, 0);
    std::vector<__int128> sum_before(d + 1, 0);
    for (size_t k = 0; k < d; ++k) {
        n_before[k + 1] = n_before[k] + sizes[k].second;
        sum_before[k + 1] = sum_before[k] + static_cast<__int128>(sizes[k].first) * sizes[k].second;
    }
    // Index of the first size for which above(size) holds; sizes ascending.
    const auto first_where = [&](const std::function<bool(long long)>& above) {
        size_t lo = 0, hi = d;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (above(sizes[mid].first)) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    };
    const size_t half = first_where([&](long long w) { return 2 * w > c; });  // w > c/2
    long long best = 0;
    // For every alpha in {0} and the sizes up to half a piece: the items above c - alpha each
    // need a piece of their own, those above half a piece too, and the items from alpha to half
    // a piece fill what those leave, at best.
    std::vector<long long> alphas{0};
    for (size_t k = 0; k < half; ++k) alphas.push_back(sizes[k].first);
    for (const long long alpha : alphas) {
        const size_t big = first_where([&](long long w) { return w > c - alpha; });
        const size_t small = first_where([&](long long w) { return w >= alpha; });
        const long long n12 = n_before[d] - n_before[half];  // J1 and J2
        const long long n2 = n_before[big] - n_before[std::min(big, half)];
        const __int128 s2 = sum_before[big] - sum_before[std::min(big, half)];
        const __int128 s3 = small < half ? sum_before[half] - sum_before[small] : 0;
        const __int128 room = static_cast<__int128>(n2) * c - s2;
        const long long bound = n12 + ceil_div(s3 - room, c);
        best = std::max(best, bound);
    }
    const std::optional<long long> continuous =
        continuous_lower_bound(wanted, stock_length, cut_loss);
    return std::max(best, continuous.value_or(0));
}

task_facts task_facts_of(const task_file& task, const expanded_task& x) {
    task_facts t;
    t.seconds = task.seconds;
    t.cut_loss = task.cut_loss;
    t.gd_cut = task.gd_cut;
    for (const task_line& s : task.stock_lines) t.offered.insert(s.length);
    for (const auto& [len, counts] : x.inf_stock) t.unlimited.insert(len);
    std::map<int, long long> in_stock;
    for (const int s : x.stock) ++in_stock[s];
    for (const auto& [len, count] : in_stock) {
        const auto inf = x.inf_stock.find(len);
        t.finite_pieces[len] = inf == x.inf_stock.end() ? count : inf->second.first;
    }
    // The count a finite length was entered with: its first finite line, as the expansion reads.
    for (const task_line& s : task.stock_lines)
        if (s.count >= 0 && !t.unlimited.count(s.length)) t.entered.emplace(s.length, s.count);
    for (const task_line& l : task.item_lines) {
        if (l.count <= 0) continue;
        t.wanted[l.length] += l.count;
        t.item_pieces += l.count;
        t.item_length += static_cast<long long>(l.length) * l.count;
    }
    return t;
}

read_result read_task_facts(const std::string& path, int inf_marker, task_facts& out) {
    task_file task;
    const read_result read = read_task_file(path, task);
    if (read.status == read_status::cannot_open) return read;
    expanded_task x;
    const read_result expanded = expand_task(task, inf_marker, cutplan_max_pieces, x);
    if (expanded.status != read_status::ok) {
        // The expansion names the item line where the limit was passed; the limit is cutplan's.
        const file_error e = task_error(expanded);
        return {read_status::malformed,
                "line " + std::to_string(e.line) + ": the task expands into more than " +
                    std::to_string(cutplan_max_pieces) + " item and stock pieces"};
    }
    if (read.status != read_status::ok) return read;
    out = task_facts_of(task, x);
    return {};
}

file_error task_error(const read_result& r) {
    if (r.status == read_status::cannot_open) return {0, "cannot be read"};
    // The readers write "line N: what".
    const std::string& p = r.problem;
    const std::string prefix = "line ";
    const size_t colon = p.find(": ");
    if (p.compare(0, prefix.size(), prefix) == 0 && colon != std::string::npos &&
        colon > prefix.size() && colon - prefix.size() <= 9 &&
        p.find_first_not_of("0123456789", prefix.size()) == colon)
        return {std::stoi(p.substr(prefix.size(), colon - prefix.size())), p.substr(colon + 2)};
    return {0, p};
}

long long available_pieces(const task_facts& task, int length) {
    const auto fin = task.finite_pieces.find(length);
    return fin == task.finite_pieces.end() ? 0 : fin->second;
}

long long offcut_of(long long leftover, int cut_loss, int threshold) {
    const long long freed = leftover - cut_loss;
    return freed > threshold && freed > 0 ? freed : 0;
}

bool at_proven_bounds(const plan_figures& f) {
    return f.valid && f.complete && f.lower_bound && f.stock_length_bound &&
           f.pieces <= *f.lower_bound && f.stock_length <= *f.stock_length_bound;
}

plan_figures check_plan(const task_facts& task, const plan_block& block,
                        const item_labels& labels) {
    plan_figures f;
    std::map<int, long long> used;  // stock length -> pieces
    std::map<int, long long> cut;   // item length -> pieces
    // (line, violation), put in line order at the end: a piece or item beyond what the task
    // offers is named at its first line once the total of its length is known.
    std::vector<std::pair<int, std::string>> found;
    std::map<int, int> first_extra_piece, first_extra_item;  // length -> line
    // A group: the stock length and its items with their labels, longest first.
    using contents = std::vector<std::pair<int, int>>;
    std::map<std::pair<int, contents>, size_t> group_of;
    std::vector<std::vector<int>> rows;  // the label row of every item, when there are labels
    if (!labels.empty()) {
        std::vector<std::vector<int>> pieces;
        pieces.reserve(block.pieces.size());
        for (const plan_piece& p : block.pieces) pieces.push_back(p.items);
        rows = label_items(pieces, labels);
    }
    for (size_t at = 0; at < block.pieces.size(); ++at) {
        const plan_piece& p = block.pieces[at];
        const int len = p.stock_length;
        const long long n_used = ++used[len];
        if (!task.offered.count(len)) {
            found.push_back({p.line, "a piece of length " + std::to_string(len) +
                                         ", which the task does not offer"});
        } else if (!task.unlimited.count(len) && n_used == available_pieces(task, len) + 1) {
            first_extra_piece.emplace(len, p.line);
        }

        // Items the task does not want are named once per line and length, with their number.
        std::map<int, long long> unwanted;
        long long items = 0;
        for (const int item : p.items) {
            items += item;
            const long long n_cut = ++cut[item];
            const auto want = task.wanted.find(item);
            if (want == task.wanted.end()) {
                ++unwanted[item];
            } else if (n_cut == want->second + 1) {
                first_extra_item.emplace(item, p.line);
            }
        }
        for (const auto& [item, n] : unwanted)
            found.push_back(
                {p.line, (n == 1 ? std::string("an item") : std::to_string(n) + " items") +
                             " of length " + std::to_string(item) +
                             ", which the task does not want"});

        const long long loss =
            static_cast<long long>(task.cut_loss) * (static_cast<long long>(p.items.size()) - 1);
        const long long leftover = static_cast<long long>(len) - items - loss;
        if (leftover < 0)
            found.push_back({p.line, "the items (" + std::to_string(items) +
                                         ") and the cut loss between them (" +
                                         std::to_string(loss) + ") exceed the piece's length " +
                                         std::to_string(len) + " by " + std::to_string(-leftover)});

        ++f.pieces;
        f.stock_length += len;
        f.item_pieces += static_cast<long long>(p.items.size());
        f.item_length += items;
        f.cut_loss_total += loss;
        f.leftover += leftover;
        if (leftover > task.gd_cut) {
            ++f.bad_count;
            f.bad_total += leftover;
        } else {
            ++f.good_count;
            f.good_total += leftover;
        }
        const long long offcut = offcut_of(leftover, task.cut_loss, task.gd_cut);
        if (offcut > 0) {
            ++f.offcut_count;
            f.offcut_total += offcut;
        } else if (leftover > 0) {
            ++f.scrap_count;
            f.scrap_total += leftover;
        }

        contents sorted;
        sorted.reserve(p.items.size());
        for (size_t i = 0; i < p.items.size(); ++i)
            sorted.push_back({p.items[i], rows.empty() ? -1 : rows[at][i]});
        // Longest first; of one length, the rows in table order and the unlabelled last.
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first > b.first;
            return static_cast<unsigned>(a.second) < static_cast<unsigned>(b.second);
        });
        auto key = std::make_pair(len, std::move(sorted));
        const auto g = group_of.find(key);
        if (g != group_of.end()) {
            ++f.groups[g->second].count;
        } else {
            plan_group group{1, len, {}, {}, leftover, leftover > task.gd_cut, offcut};
            for (const auto& [item, row] : key.second) {
                group.items.push_back(item);
                group.labels.push_back(row);
            }
            f.groups.push_back(std::move(group));
            group_of.emplace(std::move(key), f.groups.size() - 1);
        }
    }

    f.sheets = sheet_blocks(task, block, rows);
    for (const sheet_block& s : f.sheets) f.cuts += s.count * s.bar.cuts;

    for (const auto& [len, line] : first_extra_piece) {
        const long long n = used[len];
        const long long available = available_pieces(task, len);
        found.push_back({line, "piece " + std::to_string(available + 1) + " of length " +
                                   std::to_string(len) + ", but the task makes only " +
                                   std::to_string(available) + " available (" + std::to_string(n) +
                                   " used in all)"});
    }
    for (const auto& [item, line] : first_extra_item) {
        const long long n = cut[item];
        const long long wanted = task.wanted.at(item);
        found.push_back({line, "item " + std::to_string(wanted + 1) + " of length " +
                                   std::to_string(item) + ", but the task wants only " +
                                   std::to_string(wanted) + " (" + std::to_string(n) +
                                   " cut in all)"});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, what] : found) f.violations.push_back(at_line(line, what));

    for (auto w = task.wanted.rbegin(); w != task.wanted.rend(); ++w) {
        const auto c = cut.find(w->first);
        const long long done = c == cut.end() ? 0 : c->second;
        if (done >= w->second) continue;
        f.unplaced += w->second - done;
        for (const auto& [row, n] : rows_left(labels, w->first, w->second, done))
            f.uncut.push_back({w->first, row, n});
    }
    f.valid = f.violations.empty();
    f.complete = f.unplaced == 0;
    if (f.stock_length != 0) {
        f.waste_percent =
            static_cast<double>(f.leftover) / static_cast<double>(f.stock_length) * 100.0;
        f.utilisation_percent =
            static_cast<double>(f.item_length) / static_cast<double>(f.stock_length) * 100.0;
    }

    std::set<int> lengths = task.offered;
    for (const auto& [len, count] : used) lengths.insert(len);
    for (const int len : lengths) {
        stock_use s;
        s.length = len;
        const auto u = used.find(len);
        s.used = u == used.end() ? 0 : u->second;
        s.total_length = s.used * len;
        if (!task.unlimited.count(len)) s.available = available_pieces(task, len);
        const auto entered = task.entered.find(len);
        if (entered != task.entered.end()) s.entered = entered->second;
        f.stock.push_back(s);
    }

    if (task.offered.size() == 1) {
        const int len = *task.offered.begin();
        f.continuous_bound = continuous_lower_bound(task.wanted, len, task.cut_loss);
        f.lower_bound = classical_lower_bound(task.wanted, len, task.cut_loss);
        if (f.lower_bound) f.lower_bound_method = bound_method::simple;
    }
    return f;
}

void set_bounds(plan_figures& f, const task_bounds& b) {
    f.lower_bound = b.pieces;
    f.stock_length_bound = b.stock_length;
    f.lower_bound_method = b.pieces_method;
    f.stock_length_bound_method = b.stock_length_method;
    f.infeasible = b.infeasible;
}

std::optional<long long> gap_pieces(const plan_figures& f) {
    if (!f.valid || !f.complete || !f.lower_bound) return std::nullopt;
    return f.pieces - *f.lower_bound;
}

std::optional<long long> gap_stock_length(const plan_figures& f) {
    if (!f.valid || !f.complete || !f.stock_length_bound) return std::nullopt;
    return f.stock_length - *f.stock_length_bound;
}
