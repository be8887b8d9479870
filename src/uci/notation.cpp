// Move notation.
// (placeholder until this part of the engine is written)
#include "uci/uci.h"

void square_to_text(Square, char*) {}
Square text_to_square(char, char) { return 0; }
void move_to_text(const Move&, char* text) { text[0] = 0; }
void text_to_move(const char*, Move&) {}
int find_move(const Move&, const MoveList&) { return -1; }
