// zelk-tool: order: a position's moves in the order of one of the orderings.
// (placeholder until written)
#include "tool.h"

int cmd_order(int, char**) { return tool_fail("order: not available yet"); }
