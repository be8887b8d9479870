// FEN reader: sets up current_position from a FEN text.
// (placeholder until this part of the engine is written)
#include "board/board.h"
#include "movegen/movegen.h"

int read_fen(const char*) { return 0; }
int position_is_ok(const Position&) { return 1; }
