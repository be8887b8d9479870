// zelk-tool on Windows: epd and epd-join need worker processes, which this
// build does not start yet; the subcommands say so instead of running.
#include "tool.h"

int cmd_epd(int, char**) { return tool_fail("epd: not available in the Windows build yet"); }
int cmd_epd_join(int, char**) { return tool_fail("epd-join: not available in the Windows build yet"); }
