// ZELK: the entry point. Everything the engine does happens in the command loop.
#include "uci/uci.h"

int main() { return uci_main(); }
