// zelk-tool on Windows: epd needs worker processes, which this build does
// not start yet; the subcommand says so instead of running.
#include "tool.h"

int cmd_epd(int, char**) { return tool_fail("epd: not available in the Windows build yet"); }
