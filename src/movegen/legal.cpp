// The legal-move test.
// (placeholder until this part of the engine is written)
#include "movegen/movegen.h"

void has_legal_move(const Position&, MoveList& list) { list.move_count = 0; }
