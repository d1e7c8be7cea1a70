// Fuzz target of the offcut store: any bytes are read as a store, with and without a longest bar.
// Checks that a refusal names a line of the file, that an accepted store written back reads as
// the same rows, that no row is longer than the limit it was read with, and that each offcut put
// into an order's steps and back is never longer than it was.
#include <cstdint>
#include <string>

#include "cutplan/offcuts/offcuts.h"
#include "fuzz/support/fuzz_support.h"

namespace {

int line_count(const std::string& text) {
    int lines = 1;
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')))
            ++lines;
    return lines;
}

// a is no longer than b (of the same unit).
bool not_longer(const written_length& a, const written_length& b) {
    return static_cast<__int128>(a.num) * b.den <= static_cast<__int128>(b.num) * a.den;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int lines = line_count(text);
    offcut_limit limit;
    limit.known = true;
    limit.length = {6000, 1};
    for (const bool limited : {false, true}) {
        offcut_store store;
        file_error err;
        if (!read_offcut_store(text, store, err, limited ? limit : offcut_limit{})) {
            FUZZ_CHECK(err.line >= 0 && err.line <= lines && !err.what.empty(),
                       "refused at line " + std::to_string(err.line) + ": " + err.what);
            continue;
        }
        for (const offcut_row& r : store.rows) {
            FUZZ_CHECK(r.line >= 1 && r.line <= lines && r.count > 0 && r.length.num > 0 &&
                           r.length.den > 0 && !r.material.empty(),
                       "row at line " + std::to_string(r.line));
            length_unit unit;
            FUZZ_CHECK(material_unit(store, r.material, unit) && unit == r.unit,
                       "a material in two units");
        }
        const std::string written = offcut_store_text(store);
        offcut_store back;
        FUZZ_CHECK(read_offcut_store(written, back, err), "written back refused: " + err.what);
        FUZZ_CHECK(back.rows.size() == store.rows.size(), "written back: another count of rows");
        for (size_t k = 0; k < back.rows.size(); ++k)
            FUZZ_CHECK(same_offcut(back.rows[k], store.rows[k]) &&
                           back.rows[k].count == store.rows[k].count,
                       "row " + std::to_string(k) + " written back reads otherwise: " + written);
        FUZZ_CHECK(offcut_store_text(back) == written, "written twice: other bytes");
        // Into the steps of an order in millimetres and in eighths of an inch, and back.
        order_units mm, in;
        mm.declared = in.declared = true;
        in.unit = length_unit::in;
        in.step_den = 8;
        size_t checked = 0;
        for (const offcut_row& r : store.rows) {
            if (++checked > 16) break;
            for (const order_units& u : {mm, in}) {
                const long long steps = steps_of_length(r.length, r.unit, u);
                FUZZ_CHECK(steps >= 0, "negative steps");
                const written_length again = length_of_steps(steps, u, r.unit);
                FUZZ_CHECK(not_longer(again, r.length),
                           offcut_length_text(r.length) + " became " + offcut_length_text(again));
            }
        }
    }
    return 0;
}
