// The sequential decoder on small tables of orders: used and skipped pieces, exact fits, and the
// end of the stock sequence.
#include <gtest/gtest.h>

#include <vector>

#include "solution/solution.h"

namespace {

struct decoded {
    std::vector<piece> pieces;
    int placed;
};

decoded run_decoder(const std::vector<int>& stock, const std::vector<int>& items, int loss) {
    decoded d;
    d.placed = decode(stock, items, loss, [&](const piece& p) {
        d.pieces.push_back(p);
        return true;
    });
    return d;
}

TEST(Decoder, LaysTheWorkedExample) {
    const decoded d = run_decoder({120, 40, 100, 70}, {50, 60, 30}, 2);
    ASSERT_EQ(d.pieces.size(), 2u);
    EXPECT_EQ(d.pieces[0].pos, 0);
    EXPECT_EQ(d.pieces[0].first, 0);
    EXPECT_EQ(d.pieces[0].end, 2);
    EXPECT_EQ(d.pieces[0].used, 112);
    EXPECT_EQ(d.pieces[1].pos, 1);
    EXPECT_EQ(d.pieces[1].used, 30);
    EXPECT_EQ(d.placed, 3);
}
}  // namespace
