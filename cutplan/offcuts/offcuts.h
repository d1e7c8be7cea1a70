// The offcut store: the offcuts a workshop keeps on its rack, per material, from one order to the
// next. One CSV file holds every material (a column, never a file name): the page's data folder
// keeps one, and cutplan solve --offcuts reads and writes the same format. Pure functions over
// text and lengths here (offcuts.cpp); the file, its lock and its atomic rewrite in store_file.cpp.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cutplan/import/import.h"
#include "cutplan/plan/plan.h"

// ---- offcuts.cpp ----

// One row of the store: offcuts of one material, one length and one origin.
struct offcut_row {
    int line = 0;  // where it stands in the file; 0 for a row made here
    std::string material;
    written_length length;  // in unit, exactly as written (decimals or a fraction of an inch)
    length_unit unit = length_unit::mm;
    long long count = 0;  // above 0
    std::string origin;   // free text: the order it was cut from
};

struct offcut_store {
    std::vector<offcut_row> rows;  // in the file's order
};

// The longest an offcut may be, when it is known (the longest bar of the material): an offcut is
// what is left of a bar.
struct offcut_limit {
    bool known = false;
    written_length length;
    length_unit unit = length_unit::mm;
};

// Reads a store: a header naming the columns "material", "length", "count" (or "quantity") and
// optionally "origin" and "unit" (mm, cm, m or in; mm when there is no such column), then a row
// per material, length and origin, numbers with a decimal point. Every material has one unit:
// the unit of its first row. False, naming the line and the cell as an order's tables do, on a
// missing header or column, an empty material, a length or count that is not a number, a length
// or count of 0 or below, a length above the limit, an unknown unit, a row in another unit than
// its material's first row, and a count beyond 32 bits. An empty text is an empty store.
bool read_offcut_store(const std::string& text, offcut_store& store, file_error& err,
                       const offcut_limit& limit = {});
// The store as its file holds it: "material,length,count,origin,unit", then its rows in order,
// lengths in decimals with a point. read_offcut_store reads it back as it was.
std::string offcut_store_text(const offcut_store& store);
// A length as the store writes it: "1215.5", "47.5".
std::string offcut_length_text(const written_length& l);
// The unit of a material: that of its first row; false when the store has none of it.
bool material_unit(const offcut_store& store, const std::string& material, length_unit& unit);
// The same offcut: material, length (exactly), unit and origin.
bool same_offcut(const offcut_row& a, const offcut_row& b);

// A length of one unit in whole steps of an order, rounded down (an offcut is never taken for
// longer than it is). The result is clamped to 0 .. 2^62.
long long steps_of_length(const written_length& l, length_unit from, const order_units& to);
// Whole steps of an order as a length of unit: exact when the unit is the order's (or the value
// has a finite decimal in it), else rounded down to a thousandth of the unit.
written_length length_of_steps(long long steps, const order_units& from, length_unit to);

// What a store offers an order of one material: its offcuts as finite stock in the order's
// steps, longest first.
struct offcut_offer {
    std::vector<task_line> lines;  // length in steps, count (line 0)
    std::map<int, long long> equal_to_bar;  // offcuts as long as a bar: length -> count, left out
    long long too_short = 0;                // offcuts of less than one step, left out
    std::map<int, long long> beyond;        // distinct lengths beyond max_lengths, left out
};
// The offcuts of material in the store, each converted into the order's steps (rounded down),
// those of one length in steps added up. An offcut as long as one of bars is left out (a task
// can't give one length two prices), and so is a length of 0 steps. At most max_lengths distinct
// lengths, the longest first; each count at most most_useful (no plan uses more pieces than it
// has items) and never above 2147483646.
offcut_offer offer_offcuts(const offcut_store& store, const std::string& material,
                           const order_units& units, const std::set<int>& bars,
                           long long most_useful, size_t max_lengths = 300);

// A change of the store: rows that leave it and rows that enter it, each with its count.
struct offcut_change {
    std::vector<offcut_row> out;
    std::vector<offcut_row> in;
};

// The rows the used offcuts of an order come from: for each length in steps, count pieces from
// the rows of material whose length converts to it (bars' lengths never do: they were not
// offered), in file order. False with missing (length in steps -> pieces not in the store) when
// some are gone; change.out is then what was found.
bool offcuts_to_take(const offcut_store& store, const std::string& material,
                     const order_units& units, const std::set<int>& bars,
                     const std::map<int, long long>& used, offcut_change& change,
                     std::map<int, long long>& missing);
// The new offcuts of an order as rows of the store: lengths in steps converted into unit, each
// with origin.
std::vector<offcut_row> offcuts_to_add(const std::string& material, length_unit unit,
                                       const order_units& units,
                                       const std::map<int, long long>& freed,
                                       const std::string& origin);
// Applies a change: the rows of out leave (their counts taken from the same offcuts, rows of 0
// removed), those of in enter (added to the same offcut's row, else appended). False, the store
// unchanged, with what is missing when a row of out is not in the store with its count.
bool apply_offcut_change(offcut_store& store, const offcut_change& change, std::string& missing);
// The change that undoes change.
offcut_change reverse_change(const offcut_change& change);

// ---- store_file.cpp ----

// Reads the store at path: a missing file is an empty store. False with the error (the file's
// line, or line 0 for the file) on a file that cannot be read or is damaged; the file is kept.
bool load_offcut_store(const std::string& path, offcut_store& store, file_error& err);
// Changes the store at path under an exclusive lock (flock on path + ".lock", so that a rename
// never leaves a waiting writer on the old file): reads it, lets change alter it (false with a
// reason to write nothing), and writes it whole under a temporary name renamed over it. A damaged
// file is refused and never overwritten. False with the reason ("path:line: what").
bool update_offcut_store(const std::string& path,
                         const std::function<bool(offcut_store&, std::string&)>& change,
                         std::string& reason);
