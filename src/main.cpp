// ZELK: the entry point. Everything the engine does happens in the command loop.
#include <csignal>

#include "uci/uci.h"

// A reader that goes away must not end the engine by a signal: with SIGPIPE
// ignored, a write to it fails and the loop drops the reply, so the engine
// still ends with status 0 at the end of its input.
int main() {
    std::signal(SIGPIPE, SIG_IGN);
    return uci_main();
}
