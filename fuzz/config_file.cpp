// Fuzz target of the configuration reader: any bytes are read as a configuration file through
// read_config_file over the program's built-in parameters, as load_config reads
// algoritmi/<program>.conf. Checks that a refusal names a key, that an accepted file gives a
// population, and that every parameter it changed was set by its key to a value in the file.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "instance/instance.h"
#include "run/run.h"

namespace {

struct key {
    const char* name;
    int config_values::*value;
};

const key keys[] = {
    {"s_pop", &config_values::s_pop},
    {"n_kids", &config_values::n_kids},
    {"n_i_3ptswaps", &config_values::n_i_3ptswaps},
    {"n_s_3ptswaps", &config_values::n_s_3ptswaps},
#if WITH_LOCAL_SEARCH
    {"f_ls", &config_values::f_ls},
#endif
    {"inf_stock_input", &config_values::inf_stock_input},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_state();
    const config_values built_in = current_config();
    config_values v = built_in;
    const read_result r = read_config_file(input_file(data, size), v);
    const std::string text(reinterpret_cast<const char*>(data), size);

    FUZZ_CHECK(r.status != read_status::cannot_open, "a file was reported as not openable");
    if (r.status == read_status::malformed) {
        bool names_key = false;
        for (const key& k : keys) {
            const std::string prefix = std::string(k.name) + " ";
            names_key = names_key || (r.problem.compare(0, prefix.size(), prefix) == 0 &&
                                      text.find(k.name) != std::string::npos);
        }
        // A population out of range names both of its keys; the file set one of them at least.
        const bool population = r.problem.rfind("s_pop ", 0) == 0 &&
                                r.problem.find(" and n_kids ") != std::string::npos &&
                                r.problem.find("make a population") != std::string::npos;
        names_key = names_key || (population && (text.find("s_pop") != std::string::npos ||
                                                 text.find("n_kids") != std::string::npos));
        FUZZ_CHECK(names_key, "refusal names no key of the file: " + r.problem);
        return 0;
    }

    FUZZ_CHECK(v.s_pop >= 1, "accepted s_pop " + std::to_string(v.s_pop));
    const long long population = static_cast<long long>(v.s_pop) * (v.n_kids + 1LL);
    FUZZ_CHECK(population >= 0 && population <= INT_MAX,
               "accepted a population of " + std::to_string(population));

    const std::vector<written_number> numbers = numbers_in(text);
    for (const key& k : keys) {
        const int value = v.*k.value;
        if (value == built_in.*k.value) continue;
        bool in_file = false;
        for (const written_number& n : numbers) in_file = in_file || n.is(value);
        FUZZ_CHECK(text.find(k.name) != std::string::npos && in_file,
                   std::string(k.name) + " " + std::to_string(value) + " is not in the file");
    }
    return 0;
}
