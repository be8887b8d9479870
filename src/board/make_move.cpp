// Making a move on a position in place.
// (placeholder until this part of the engine is written)
#include "board/board.h"

void make_move(Position&, const Move&) {}
