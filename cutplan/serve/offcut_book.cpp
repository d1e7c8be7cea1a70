// The page's offcut store: one file in the data folder, offcuts.csv, of every material. A run of
// an order with a material keeps beside its task what it was offered (offcuts.json) and the store
// rows it holds while it is queued or running (offcuts-reserved.csv), so that two runs at once
// never plan on one offcut; the reservations are the runs' own files, read for the active runs
// only, so that they are rebuilt from the runs' states after a restart (an interrupted run holds
// none). Marked as cut, a run keeps the change it made (offcuts-cut.json) for its undo.
#include <algorithm>
#include <ctime>
#include <filesystem>

#include "cutplan/output/output.h"
#include "cutplan/serve/serve.h"

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Each name is a file in a run's own folder beside its task; a run counts as cut just when the cut
// record exists, whatever it holds.
const char* const offer_file = "offcuts.json";
const char* const reserved_file = "offcuts-reserved.csv";
const char* const cut_file = "offcuts-cut.json";

}  // namespace

std::string offcut_store_path(const std::string& data_dir) {
    return data_dir + "/offcuts.csv";
}

// Returns name and text pairs for the caller to write. The reservation is written in the store's
// own CSV form so that read_offcut_store reads it back in load_run_offcuts.
std::vector<std::pair<std::string, std::string>> run_offcuts_files(const run_offcuts& o) {
    ordered_json j{{"material", o.material},
                   {"min_keep", o.min_keep},
                   {"offered", o.offered},
                   {"bars", o.bars},
                   {"notes", o.notes}};
    offcut_store reserved;
    reserved.rows = o.reserved;
    return {{reserved_file, offcut_store_text(reserved)}, {offer_file, j.dump(1) + "\n"}};
}

// False when the offer file is missing, is not a JSON object, lacks material, min_keep, offered or
// bars, or names no material; notes may be absent. A missing or unreadable reservation file is no
// failure: o.reserved then keeps what the caller gave.
bool load_run_offcuts(const std::string& dir, run_offcuts& o) {
    std::string text;
    if (!read_whole_file(dir + "/" + offer_file, text)) return false;
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    try {
        o.material = j.at("material").get<std::string>();
        o.min_keep = j.at("min_keep").get<long long>();
        o.offered = j.at("offered").get<std::set<int>>();
        o.bars = j.at("bars").get<std::set<int>>();
        o.notes = j.value("notes", std::vector<std::string>{});
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    offcut_store reserved;
    file_error err;
    if (read_whole_file(dir + "/" + reserved_file, text) && read_offcut_store(text, reserved, err))
        o.reserved = reserved.rows;
    o.cut = fs::exists(dir + "/" + cut_file);
    return !o.material.empty();
}

// Each reserved row's count is taken from the matching store rows in their order, across several
// if needed, and rows left at zero are dropped. For example, a reservation of 5 against matching
// rows of 3 and 4 leaves 0 and 2, and the first row goes. A reservation larger than what matches
// just empties those rows.
offcut_store without_reserved(const offcut_store& store, const std::vector<offcut_row>& reserved) {
    offcut_store left = store;
    for (const offcut_row& out : reserved) {
        long long n = out.count;
        for (offcut_row& r : left.rows) {
            if (n == 0) break;
            if (!same_offcut(r, out)) continue;
            const long long taken = std::min(n, r.count);
            r.count -= taken;
            n -= taken;
        }
    }
    left.rows.erase(std::remove_if(left.rows.begin(), left.rows.end(),
                                   [](const offcut_row& r) { return r.count <= 0; }),
                    left.rows.end());
    return left;
}

// The task's stock counts are summed per length, for the offered lengths only. The result is the
// store rows offcuts_to_take picks for them (change.out); its missing lengths are not passed on.
std::vector<offcut_row> reserve_offer(const offcut_store& available, const run_offcuts& o,
                                      const order_units& units,
                                      const std::vector<task_line>& stock) {
    std::map<int, long long> offered;
    for (const task_line& s : stock)
        if (o.offered.count(s.length) > 0) offered[s.length] += s.count;
    offcut_change change;
    std::map<int, long long> missing;
    offcuts_to_take(available, o.material, units, o.bars, offered, change, missing);
    return change.out;
}

// The store is changed first, under update_offcut_store, and the cut record is written after. The
// used offcuts come from the store less other runs' reservations, and the freed pieces go in
// labelled with the title and the day. A record that cannot be written reverses the store change,
// so the run stays uncut.
bool cut_run_offcuts(const std::string& data_dir, const std::string& dir, const run_offcuts& o,
                     const offcut_figures& f, const order_units& units,
                     const std::vector<offcut_row>& others_reserved, const std::string& title,
                     std::string& problem) {
    if (fs::exists(dir + "/" + cut_file)) {
        problem = "this run is marked as cut already";
        return false;
    }
    // The day stays empty when localtime_r fails, so the label is then the title and a space, or
    // empty with no title.
    char day[16] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    offcut_change change;
    std::string reason;
    const bool ok = update_offcut_store(
        offcut_store_path(data_dir),
        [&](offcut_store& store, std::string& why) {
            std::map<int, long long> missing;
            // What other runs hold is not this run's to take.
            if (!offcuts_to_take(without_reserved(store, others_reserved), o.material, units,
                                 o.bars, f.used_by_length, change, missing)) {
                why = "offcuts this plan uses are no longer in the store:";
                // The map is ordered by length, so the missing pieces are listed longest first.
                // For example, {600: 1, 1200: 2} reads " 2 of 1200…, 1 of 600…".
                for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                    why += (it == missing.rbegin() ? " " : ", ") + std::to_string(it->second) +
                           " of " + length_with_unit(it->first, units);
                why += " (used elsewhere or scrapped since it was planned): plan the order again";
                return false;
            }
            // The unit starts as the order's, and material_unit may replace it with the one the
            // store holds for this material.
            length_unit unit = units.unit;
            material_unit(store, o.material, unit);
            change.in = offcuts_to_add(o.material, unit, units, f.freed,
                                       title.empty() ? std::string(day) : title + " " + day);
            std::string gone;
            if (apply_offcut_change(store, change, gone)) return true;
            why = "not in the store: " + gone;
            return false;
        },
        reason);
    if (!ok) {
        problem = reason;
        return false;
    }
    offcut_store out, in;
    out.rows = change.out;
    in.rows = change.in;
    const ordered_json j{{"out", offcut_store_text(out)}, {"in", offcut_store_text(in)}};
    // Both halves are kept as store CSV text, so the undo can apply exactly the rows that moved.
    if (!write_file_atomically(dir + "/" + cut_file, j.dump(1) + "\n", reason)) {
        // The store changed and the run cannot say so: put the store back as it was.
        std::string back;
        update_offcut_store(
            offcut_store_path(data_dir),
            [&](offcut_store& store, std::string& why) {
                return apply_offcut_change(store, reverse_change(change), why);
            },
            back);
        problem = "the run's record of the cut cannot be written: " + reason;
        return false;
    }
    return true;
}

// The recorded change is applied the other way round under update_offcut_store, so the freed
// pieces leave the store and the used ones return. The record is removed only after the store is
// restored, so a failed undo leaves the run marked as cut.
bool uncut_run_offcuts(const std::string& data_dir, const std::string& dir,
                       std::string& problem) {
    std::string text;
    if (!read_whole_file(dir + "/" + cut_file, text)) {
        problem = "this run is not marked as cut";
        return false;
    }
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    offcut_store out, in;
    file_error err;
    // Each half must be a string that parses as store CSV; otherwise the store is not touched.
    if (!j.is_object() || !j.contains("out") || !j.contains("in") || !j["out"].is_string() ||
        !j["in"].is_string() || !read_offcut_store(j["out"].get<std::string>(), out, err) ||
        !read_offcut_store(j["in"].get<std::string>(), in, err)) {
        problem = "this run's record of the cut is damaged: it cannot be undone";
        return false;
    }
    std::string reason;
    if (!update_offcut_store(
            offcut_store_path(data_dir),
            [&](offcut_store& store, std::string& why) {
                if (apply_offcut_change(store, {in.rows, out.rows}, why)) return true;
                why = "the offcuts this cut made are no longer all in the store (" + why +
                      "): it cannot be undone";
                return false;
            },
            reason)) {
        problem = reason;
        return false;
    }
    // The store is already restored here, so the result of removing the record does not change
    // what is returned.
    std::error_code ec;
    fs::remove(dir + "/" + cut_file, ec);
    return true;
}

// Each row becomes an object in the order the store holds them, with the length and unit given as
// the text of offcut_length_text and unit_name.
ordered_json offcut_rows_json(const std::vector<offcut_row>& rows) {
    ordered_json a = ordered_json::array();
    for (const offcut_row& r : rows)
        a.push_back({{"material", r.material},
                     {"length", offcut_length_text(r.length)},
                     {"count", r.count},
                     {"origin", r.origin},
                     {"unit", unit_name(r.unit)}});
    return a;
}
