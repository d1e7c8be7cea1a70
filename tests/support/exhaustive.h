// The best complete plans of a tiny task, found by trying every way to share its items among
// pieces: an oracle for the tests of planners and bounds. Standard library only, so that any
// test binary can use it; a task of n items costs the Bell number of n tries (4140 for 8).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <vector>

// A tiny task: every item piece, and the stock that may be cut.
struct tiny_task {
    int cut_loss = 0;
    std::vector<int> items;           // every item piece
    std::map<int, long long> finite;  // length -> pieces available
    std::set<int> unlimited;          // lengths of unlimited supply; a length here is unlimited
                                      // even when finite names it too
    std::map<int, long long> costs;   // length -> cost of a piece; a length not here costs its
                                      // length
};

struct tiny_optimum {
    long long stock_length = 0;   // the least total stock length of a complete plan
    long long pieces = 0;         // the fewest pieces of a plan of that stock length
    long long fewest_pieces = 0;  // the fewest pieces of any complete plan
    long long cost = 0;           // the least cost of a complete plan (its stock length without
                                  // costs)
};

// A piece of length L holds items of total length s, k of them, when s + (k - 1) * cut_loss <= L,
// in 64 bits; a group of items is given the shortest length left that holds it, the groups
// that need most first, and for the least cost every way of giving the groups lengths that hold
// them within the supply is weighed. Empty when no complete plan exists (an empty task has one:
// no pieces). With costs, keep to 7 items or so: each of the ways of sharing them out is priced.
std::optional<tiny_optimum> exhaustive_optimum(const tiny_task& task);
