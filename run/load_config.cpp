// Reads the program's configuration file once, before the task file, and overrides the built-in
// search parameters with its key-integer pairs. A configuration that cannot give a population is
// refused here, before anything is built.
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "instance/instance.h"
#include "run/run.h"

namespace {

// The built-in values of each program, in one place.
struct built_in_values {
    int s_pop, n_kids, n_i_3ptswaps, n_s_3ptswaps, f_ls;
};
#if WITH_LOCAL_SEARCH
constexpr built_in_values built_in{4, 1, 1, 1, 1};
#else
constexpr built_in_values built_in{10, 1, 1, 4, 0};  // ZELOR has no f_ls
#endif

}  // namespace

int s_pop = built_in.s_pop;
int n_kids = built_in.n_kids;
int n_i_3ptswaps = built_in.n_i_3ptswaps;
int n_s_3ptswaps = built_in.n_s_3ptswaps;
#if WITH_LOCAL_SEARCH
int f_ls = built_in.f_ls;
#endif

namespace {

// The keys in the order they are compared; a token matches only if it is equal to a key.
int* find_key(const std::string& token, config_values& v) {
    struct key {
        const char* name;
        int config_values::*value;
    };
    static const key keys[] = {
        {"s_pop", &config_values::s_pop},
        {"n_kids", &config_values::n_kids},
        {"n_i_3ptswaps", &config_values::n_i_3ptswaps},
        {"n_s_3ptswaps", &config_values::n_s_3ptswaps},
#if WITH_LOCAL_SEARCH
        {"f_ls", &config_values::f_ls},
#endif
        {"inf_stock_input", &config_values::inf_stock_input},
    };
    for (const key& k : keys)
        if (token == k.name) return &(v.*k.value);
    return nullptr;
}

// A run of non-white-space characters after white space, of any length; false at the end of the
// file before any such character.
bool read_token(FILE* f, std::string& token) {
    token.clear();
    int c;
    do c = std::fgetc(f);
    while (c != EOF && std::isspace(c));
    while (c != EOF && !std::isspace(c)) {
        token.push_back(static_cast<char>(c));
        c = std::fgetc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    return !token.empty();
}

read_result refuse(const std::string& problem) {
    return {read_status::malformed, problem};
}

}  // namespace

long long population_size() {
    return static_cast<long long>(s_pop) * (static_cast<long long>(n_kids) + 1);
}

void reset_config() {
    s_pop = built_in.s_pop;
    n_kids = built_in.n_kids;
    n_i_3ptswaps = built_in.n_i_3ptswaps;
    n_s_3ptswaps = built_in.n_s_3ptswaps;
#if WITH_LOCAL_SEARCH
    f_ls = built_in.f_ls;
#endif
    inf_stock_input = -1;
}

config_values current_config() {
    config_values v;
    v.s_pop = s_pop;
    v.n_kids = n_kids;
    v.n_i_3ptswaps = n_i_3ptswaps;
    v.n_s_3ptswaps = n_s_3ptswaps;
#if WITH_LOCAL_SEARCH
    v.f_ls = f_ls;
#endif
    v.inf_stock_input = inf_stock_input;
    return v;
}

read_result read_config(FILE* f, config_values& v) {
    std::string token;
    while (read_token(f, token)) {
        int value = 0;
        const int got = scan_int(f, value);
        int* param = find_key(token, v);
        if (got == 1) {
            if (param) *param = value;
        } else if (param) {
            return refuse(token +
                          (got == EOF
                               ? " is followed by the end of the file, not an integer"
                               : " is not followed by an integer from -2147483648 to 2147483647"));
        }
        // An unknown token before a word is skipped on its own; the word is the next token.
    }
    if (std::ferror(f)) return {read_status::cannot_open, ""};  // a folder, an unreadable device

    if (v.s_pop < 1)
        return refuse("s_pop is " + std::to_string(v.s_pop) + ", it must be at least 1");
    const long long size = static_cast<long long>(v.s_pop) * (static_cast<long long>(v.n_kids) + 1);
    if (size < 0 || size > INT_MAX)
        return refuse("s_pop " + std::to_string(v.s_pop) + " and n_kids " +
                      std::to_string(v.n_kids) + " make a population of " + std::to_string(size) +
                      " entities; it must lie between 0 and 2147483647");
    return {};
}

read_result read_config_file(const std::string& path, config_values& v) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file) return {read_status::cannot_open, ""};
    return read_config(file.get(), v);
}

read_result load_config() {
    config_values v = current_config();
    const read_result r = read_config_file(std::string(algoritmi_folder) + al_name + ".conf", v);
    if (r.status == read_status::cannot_open) return r;
    // A refused file leaves what it set before the refusal, as main resets the parameters then.
    s_pop = v.s_pop;
    n_kids = v.n_kids;
    n_i_3ptswaps = v.n_i_3ptswaps;
    n_s_3ptswaps = v.n_s_3ptswaps;
#if WITH_LOCAL_SEARCH
    f_ls = v.f_ls;
#endif
    inf_stock_input = v.inf_stock_input;
    return r;
}
