// zelk-uci: the entry point of the standard UCI front end.
#include <unistd.h>

#include "standard_uci/standard_uci.h"
#include "uci/uci.h"

// What a person who starts the engine on a terminal sees first. A GUI talks
// to it through a pipe and never gets this line.
constexpr char TERMINAL_USAGE[] = "ZELK 0.3a QO, a UCI chess engine: type uci, position startpos, go; quit ends\n";

int main() {
    // A GUI that closes its end of the pipe must not end the engine: a
    // failed write is dropped and the engine goes on to its end.
    open_standard_streams();
    if (isatty(STDIN_FILENO) == 1) write_stdout(TERMINAL_USAGE, sizeof TERMINAL_USAGE - 1);
    return standard_uci_main();
}
