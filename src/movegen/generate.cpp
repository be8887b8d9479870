// The legal move generator.
// (placeholder until this part of the engine is written)
#include "movegen/movegen.h"

void generate_moves(const Position&, MoveList& list) { list.move_count = 0; }
int ep_rank_exposed(const Position&, Square) { return 0; }
