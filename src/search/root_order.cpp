// Root move ordering.
// (placeholder until this part of the engine is written)
#include "search/search.h"

void order_root_moves(int) {}
