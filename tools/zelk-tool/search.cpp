// zelk-tool: search: one position line and "go", as the engine would answer.
// (placeholder until written)
#include "tool.h"

int cmd_search(int, char**) { return tool_fail("search: not available yet"); }
