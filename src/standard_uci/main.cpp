// zelk-uci: the entry point of the standard UCI front end.
#include <csignal>

#include "standard_uci/standard_uci.h"

int main() {
    // A GUI that closes its end of the pipe must not end the engine by a
    // signal: a failed write is dropped and the engine goes on to its end.
    std::signal(SIGPIPE, SIG_IGN);
    return standard_uci_main();
}
