// ZELK: the entry point. Everything the engine does happens in the command loop.
#include "uci/uci.h"

int main() {
    open_standard_streams();
    return uci_main();
}
