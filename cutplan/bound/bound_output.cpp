// The writers of cutplan bound: the bounds as text for people and as one JSON object, the same
// figures in both.
#include <cstdio>

#include "cutplan/bound/bound.h"

namespace {

// The round count is added only for the two relaxation methods: (lp, 1) gives "relaxation solved,
// 1 round", (lp_limit, 4) gives "relaxation stopped early, 4 rounds", and simple gives just
// "simple bound".
std::string how(bound_method m, int rounds) {
    const std::string r = std::to_string(rounds) + (rounds == 1 ? " round" : " rounds");
    if (m == bound_method::lp || m == bound_method::lp_limit)
        return std::string(method_words(m)) + ", " + r;
    return method_words(m);
}

// One text line. With a bound of 12 found by lp in 3 rounds it reads "Pieces:        12
// (relaxation solved, 3 rounds)"; with no bound it reads "Pieces:        none proven".
std::string bound_line(const char* label, const std::optional<long long>& bound, bound_method m,
                       int rounds) {
    std::string line = label;
    if (bound) {
        line += std::to_string(*bound) + " (" + how(m, rounds) + ")";
    } else {
        line += "none proven";
    }
    return line + "\n";
}

}  // namespace

// The words for people; none, and any value the switch does not name, both give "none".
const char* method_words(bound_method m) {
    switch (m) {
        case bound_method::lp:
            return "relaxation solved";
        case bound_method::lp_limit:
            return "relaxation stopped early";
        case bound_method::simple:
            return "simple bound";
        case bound_method::none:
            break;
    }
    return "none";
}

// The reason for people; it is empty for none, which bound_text never prints because it checks for
// none first.
const char* infeasibility_words(infeasibility i) {
    switch (i) {
        case infeasibility::item_too_long:
            return "an item is longer than every piece available";
        case infeasibility::relaxation:
            return "the stock available cannot hold the items, not even in the relaxation";
        case infeasibility::stock_sums:
            return "no sum of the stock lengths available reaches the stock-length bound";
        case infeasibility::none:
            break;
    }
    return "";
}

// Short names for the JSON object, matching method_words case by case.
const char* method_name(bound_method m) {
    switch (m) {
        case bound_method::lp:
            return "lp";
        case bound_method::lp_limit:
            return "lp-limit";
        case bound_method::simple:
            return "simple";
        case bound_method::none:
            break;
    }
    return "none";
}

const char* infeasibility_name(infeasibility i) {
    switch (i) {
        case infeasibility::item_too_long:
            return "item-too-long";
        case infeasibility::relaxation:
            return "relaxation-infeasible";
        case infeasibility::stock_sums:
            return "stock-sums";
        case infeasibility::none:
            break;
    }
    return "";
}

// An infeasible task gets its reason in place of both bound lines; the time line closes the text
// either way.
std::string bound_text(const bound_source& src, const task_bounds& b) {
    std::string out =
        "Task:          " + src.task_path + " (cut loss " + std::to_string(src.cut_loss) + ")\n";
    if (b.infeasible != infeasibility::none) {
        out +=
            std::string("Complete plan: none exists: ") + infeasibility_words(b.infeasible) + "\n";
    } else {
        out += bound_line("Pieces:        ", b.pieces, b.pieces_method, b.rounds_pieces);
        out += bound_line("Stock length:  ", b.stock_length, b.stock_length_method,
                          b.rounds_stock_length);
    }
    // snprintf writes at most 64 bytes; the time is given to two decimals.
    char time[64];
    std::snprintf(time, sizeof time, "Time:          %.2f s\n", src.seconds);
    return out + time;
}

// ordered_json keeps the keys in the order they are set. A bound that was not proven and a reason
// on a feasible task become null, while both method names are always present ("none" when nothing
// was proven).
nlohmann::ordered_json bound_json(const bound_source& src, const task_bounds& b) {
    nlohmann::ordered_json j;
    j["task"] = src.task_path;
    j["lower_bound_pieces"] = b.pieces ? nlohmann::ordered_json(*b.pieces) : nullptr;
    j["lower_bound_stock_length"] =
        b.stock_length ? nlohmann::ordered_json(*b.stock_length) : nullptr;
    j["lower_bound_method"] = {{"pieces", method_name(b.pieces_method)},
                               {"stock_length", method_name(b.stock_length_method)}};
    j["infeasible"] = b.infeasible != infeasibility::none;
    j["reason"] = b.infeasible != infeasibility::none
                      ? nlohmann::ordered_json(infeasibility_name(b.infeasible))
                      : nullptr;
    j["rounds"] = {{"pieces", b.rounds_pieces}, {"stock_length", b.rounds_stock_length}};
    // The work units the relaxations and their proofs spent, printed only in JSON.
    j["work"] = b.work;
    j["seconds"] = src.seconds;
    return j;
}
