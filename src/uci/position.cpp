// The position command.
// (placeholder until this part of the engine is written)
#include "uci/uci.h"

Move pending_move;
int position_command(const char*, size_t) { return POSITION_FAIL; }
