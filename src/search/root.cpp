// Search of the first two plies.
// (placeholder until this part of the engine is written)
#include "search/search.h"

int16_t ply1_search(Position&, int, int16_t alpha, int16_t) { return alpha; }
int16_t ply2_search(Position&, int, int16_t alpha, int16_t) { return alpha; }
