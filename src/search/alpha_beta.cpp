// Alpha-beta search of the middle plies and the frontier.
// (placeholder until this part of the engine is written)
#include "search/search.h"

int16_t alpha_beta(Position&, int, int16_t alpha, int16_t) { return alpha; }
int16_t frontier_search(Position&, int, int16_t alpha, int16_t) { return alpha; }
