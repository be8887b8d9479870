// Leaf search.
// (placeholder until this part of the engine is written)
#include "search/search.h"

int16_t leaf_search(Position&, int, int16_t alpha, int16_t) { return alpha; }
