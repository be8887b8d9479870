// zelk-tool: bench: the fixed search suite, its node signature and speed.
// (placeholder until written)
#include "tool.h"

int cmd_bench(int, char**) { return tool_fail("bench: not available yet"); }
