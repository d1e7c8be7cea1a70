// The bounds a working folder has proven, kept in DIR/bounds.csv beside summary.csv so that a
// summary of a thousand tasks proves each bound once. A row is keyed by what its bound depends on
// (the task file's bytes, the unlimited marker, the work limit, the method's version) and ends in
// a check of its other fields; a row that fails any test is proven again, never trusted.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "cutplan/bound/bound.h"
#include "cutplan/import/import.h"
#include "cutplan/output/output.h"

namespace {

// Column order must equal fields_of plus the final check; a file whose header differs in any way
// yields one note and no rows.
const std::vector<std::string> header{"task",
                                      "hash",
                                      "marker",
                                      "work",
                                      "version",
                                      "lower_bound_pieces",
                                      "pieces_method",
                                      "lower_bound_stock_length",
                                      "stock_length_method",
                                      "reason",
                                      "rounds_pieces",
                                      "rounds_stock_length",
                                      "check"};

// The header of the files written before the work limit keyed the rows in place of the round
// limit: their rows are all of an earlier version of the method, proven again without a note.
std::vector<std::string> header_with_rounds() {
    // Differs from header only in column 3, "rounds" for "work".
    std::vector<std::string> h = header;
    h[3] = "rounds";
    return h;
}

// method_field and reason_field accept only the names of the values listed here.
const bound_method methods[] = {bound_method::lp, bound_method::lp_limit, bound_method::simple,
                                bound_method::none};
const infeasibility reasons[] = {infeasibility::none, infeasibility::item_too_long,
                                 infeasibility::relaxation, infeasibility::stock_sums};

// The hash is left out: keep_bound replaces the row of a task whose file changed instead of adding
// another, while find_bound also compares the hash.
bool same_row(const bound_key& a, const bound_key& b) {
    return a.task == b.task && a.marker == b.marker && a.work == b.work && a.version == b.version;
}

// An empty field stands for no bound; bound_field reads it back as an empty optional.
std::string number_text(const std::optional<long long>& v) {
    return v ? std::to_string(*v) : std::string();
}

// The fields of a row but its check.
std::vector<std::string> fields_of(const kept_bound& k) {
    const task_bounds& b = k.bounds;
    // Same order as header, without the check.
    return {k.key.task,
            k.key.hash,
            std::to_string(k.key.marker),
            std::to_string(k.key.work),
            std::to_string(k.key.version),
            number_text(b.pieces),
            method_name(b.pieces_method),
            number_text(b.stock_length),
            method_name(b.stock_length_method),
            infeasibility_name(b.infeasible),
            std::to_string(b.rounds_pieces),
            std::to_string(b.rounds_stock_length)};
}

// A whole number as the writer writes it: an optional minus, digits without leading zeros, and
// within 64 bits.
bool whole_number(const std::string& text, long long& value) {
    // At most 18 digits keeps std::stoll from overflowing; "007" and "" are refused, "-12" reads
    // as -12.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1) ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(digits);
    if (negative) value = -value;
    return true;
}

bool int_field(const std::string& text, int& value) {
    long long v = 0;
    // Also refuses values outside the 32-bit int range.
    if (!whole_number(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// An empty field, or a bound of 0 or more.
bool bound_field(const std::string& text, std::optional<long long>& value) {
    value.reset();
    // Empty is accepted as no bound.
    if (text.empty()) return true;
    long long v = 0;
    if (!whole_number(text, v) || v < 0) return false;
    value = v;
    return true;
}

bool hash_field(const std::string& text) {
    const std::string name = "fnv1a64:";
    // Lowercase only, the form content_hash prints with %016llx.
    return text.size() == name.size() + 16 && text.compare(0, name.size(), name) == 0 &&
           text.find_first_not_of("0123456789abcdef", name.size()) == std::string::npos;
}

bool method_field(const std::string& text, bound_method& m) {
    for (const bound_method known : methods)
        if (text == method_name(known)) {
            m = known;
            return true;
        }
    return false;
}

bool reason_field(const std::string& text, infeasibility& i) {
    for (const infeasibility known : reasons)
        if (text == infeasibility_name(known)) {
            i = known;
            return true;
        }
    return false;
}

// The row of fields, or what is wrong with it.
std::string row_of(const std::vector<std::string>& f, kept_bound& k) {
    // The count is checked first, so indexing f[0] to f[12] below stays in range.
    if (f.size() != header.size())
        return "a row of " + std::to_string(f.size()) + " fields, not " +
               std::to_string(header.size());
    // The check is recomputed over the first twelve fields in the same csv_row form
    // bound_cache_text hashed, so editing any field makes it differ.
    std::vector<std::string> unchecked(f.begin(), f.end() - 1);
    if (f.back() != content_hash(csv_row(unchecked)))
        return "the check does not match the row (edited or damaged)";
    k.key.task = f[0];
    k.key.hash = f[1];
    task_bounds& b = k.bounds;
    if (k.key.task.empty()) return "no task";
    if (!hash_field(f[1])) return "hash \"" + f[1] + "\" is not fnv1a64: and 16 hex digits";
    if (!int_field(f[2], k.key.marker) || !whole_number(f[3], k.key.work) ||
        !int_field(f[4], k.key.version) || !int_field(f[10], b.rounds_pieces) ||
        !int_field(f[11], b.rounds_stock_length))
        return "a marker, work limit, version or round that is not a whole number";
    if (!bound_field(f[5], b.pieces) || !bound_field(f[7], b.stock_length))
        return "a bound that is not a whole number of 0 or more";
    if (!method_field(f[6], b.pieces_method) || !method_field(f[8], b.stock_length_method))
        return "an unknown method";
    if (!reason_field(f[9], b.infeasible)) return "an unknown reason \"" + f[9] + "\"";
    // A method of none must come with no bound, and any other method with one.
    if (b.pieces.has_value() != (b.pieces_method != bound_method::none) ||
        b.stock_length.has_value() != (b.stock_length_method != bound_method::none))
        return "a bound without its method, or a method without its bound";
    if (b.infeasible != infeasibility::none && (b.pieces || b.stock_length))
        return "bounds beside a proof that no complete plan exists";
    // An empty string means the row is accepted.
    return "";
}

}  // namespace

std::string content_hash(const std::string& bytes) {
    // The 64-bit FNV-1a offset basis and prime.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // The unsigned char cast makes bytes of 0x80 and above hash alike whether char is signed
        // or not.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    // "fnv1a64:" plus 16 digits plus the terminator is 25 bytes, within 32.
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string bound_cache_text(const std::vector<kept_bound>& rows) {
    std::string text = csv_row(header);
    for (const kept_bound& k : rows) {
        std::vector<std::string> f = fields_of(k);
        f.push_back(content_hash(csv_row(f)));
        text += csv_row(f);
    }
    return text;
}

std::vector<kept_bound> read_bound_cache(const std::string& text, std::vector<file_error>& notes) {
    std::vector<kept_bound> rows;
    std::vector<csv_record> records;
    file_error err;
    // A file that is not valid CSV gives a single note and no rows.
    if (!parse_csv(text, records, err)) {
        notes.push_back({err.line, err.what + "; no bound is taken from the file"});
        return rows;
    }
    // An empty file or one of the old rounds header gives no rows and no note, so all its bounds
    // are proven again silently.
    if (records.empty() || records.front().fields == header_with_rounds()) return rows;
    if (records.front().fields != header) {
        notes.push_back({records.front().line,
                         "not the header of a table of bounds; no bound is taken from the file"});
        return rows;
    }
    // Starts at 1 to skip the header record.
    for (size_t r = 1; r < records.size(); ++r) {
        kept_bound k;
        const std::string problem = row_of(records[r].fields, k);
        if (!problem.empty()) {
            notes.push_back({records[r].line, problem + "; the bound is proven again"});
            continue;
        }
        // Of two rows of one key, the later stands, as keep_bound would have left it.
        const auto same = [&](const kept_bound& old) { return same_row(old.key, k.key); };
        // A later row of the same key (hash aside) replaces an earlier one.
        rows.erase(std::remove_if(rows.begin(), rows.end(), same), rows.end());
        rows.push_back(k);
    }
    return rows;
}

bound_cache read_folder_bounds(const std::string& dir, std::vector<std::string>& notes) {
    bound_cache cache;
    cache.path = (std::filesystem::path(dir) / "bounds.csv").string();
    std::string text;
    // No file means an empty cache with no note; path is still set so write_folder_bounds can
    // create it.
    if (!read_whole_file(cache.path, text)) return cache;
    std::vector<file_error> found;
    cache.rows = read_bound_cache(text, found);
    for (const file_error& e : found)
        notes.push_back(cache.path + ":" + std::to_string(e.line) + ": " + e.what);
    return cache;
}

const task_bounds* find_bound(const bound_cache& cache, const bound_key& key) {
    for (const kept_bound& k : cache.rows)
        if (same_row(k.key, key) && k.key.hash == key.hash) return &k.bounds;
    return nullptr;
}

void keep_bound(bound_cache& cache, const bound_key& key, const task_bounds& b) {
    // Marked changed on every call, even when the bounds are the same as before.
    cache.changed = true;
    for (kept_bound& k : cache.rows)
        if (same_row(k.key, key)) {
            k = {key, b};
            return;
        }
    cache.rows.push_back({key, b});
}

// Rows on disk whose key this cache lacks are kept, appended after ours; where keys match, this
// cache's row wins.
bool write_folder_bounds(bound_cache& cache, std::string& reason) {
    std::string text;
    std::vector<kept_bound> rows = cache.rows;
    if (read_whole_file(cache.path, text)) {
        // Damaged rows were already named when read_folder_bounds read the file, so they are not
        // reported twice.
        std::vector<file_error> ignored;  // named when the file was read
        for (const kept_bound& other : read_bound_cache(text, ignored)) {
            bool ours = false;
            for (const kept_bound& k : rows) ours = ours || same_row(k.key, other.key);
            if (!ours) rows.push_back(other);
        }
    }
    if (!write_file_atomically(cache.path, bound_cache_text(rows), reason)) return false;
    // The cache adopts the merged rows, so later finds also see bounds another process kept.
    cache.rows = std::move(rows);
    cache.changed = false;
    return true;
}
