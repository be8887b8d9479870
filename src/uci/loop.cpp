// The command loop.
// (placeholder until this part of the engine is written)
#include "uci/uci.h"

uint16_t pondering = 0;
int uci_main() { return 0; }
