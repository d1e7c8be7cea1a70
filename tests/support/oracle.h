// The plain steps the program once ran, kept for the tests only: a full decoding for every
// evaluation and a decoding from the first stock position for every local-search walk. The steps
// the programs run must give the same orders and the same fitness bits.
#pragma once

#include "solution/solution.h"

// Scores en from a full decoding, counting unlimited uses in inf_stock's usage counters.
void oracle_fitness(entity& en);
void oracle_muta_pop_1();  // children := parents + swaps, without touching any decoding record
void oracle_sel_pop_1();   // the trailing pending run scored with oracle_fitness, then the sort
#if WITH_LOCAL_SEARCH
void oracle_ls_pop_1();  // the repacking pass, every walk a decoding from the first position
#endif
