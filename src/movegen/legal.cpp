// The legal-move test: the generator's walk stopped at the first legal move,
// which answers whether the position is over (mate or stalemate).
#include "movegen/movegen.h"

void has_legal_move(const Position& pos, MoveList& list) { walk_moves<true>(pos, list); }
