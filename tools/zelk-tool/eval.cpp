// zelk-tool: eval: the two static evaluations of a position.
// (placeholder until written)
#include "tool.h"

int cmd_eval(int, char**) { return tool_fail("eval: not available yet"); }
