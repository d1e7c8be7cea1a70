// The waste-driven repacking of ZELORuzLS: dismantles the pieces with the largest bad leftovers
// and lays their items back where the decoder finds room.
#pragma once

// ---- ls_pop.cpp ----

constexpr int NO_PIECE = 1061109567;  // a selection that holds no piece (0x3F3F3F3F)

// Treats every entity marked ls_pending in position order; the whole pass ends at the first
// treated entity with no used piece whose leftover is bad and above 0.
void ls_pop_1();
