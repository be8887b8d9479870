// zelk-tool: perft, divide, moves and legal: the move generator's view of a position.
// (placeholder until written)
#include "tool.h"

int cmd_perft(int, char**) { return tool_fail("perft: not available yet"); }
int cmd_divide(int, char**) { return tool_fail("divide: not available yet"); }
int cmd_moves(int, char**) { return tool_fail("moves: not available yet"); }
int cmd_legal(int, char**) { return tool_fail("legal: not available yet"); }
