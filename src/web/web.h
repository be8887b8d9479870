// The engine as a WebAssembly module: the calls the page and its worker make.
// Texts go in and out as zero-terminated UTF-8; nothing here is kept between
// calls but the engine's own game.
#pragma once

extern "C" {

// Answers UCI command lines (size bytes, NUL bytes being ordinary
// characters) as zelk-uci does, one search at a time inside the call; the
// replies go to standard output (the module's print). Returns 0 once "quit"
// has ended the engine, else 1.
int zelk_uci(const char* lines, int size);

// The game a "position" line's arguments describe ("startpos moves e2e4" or
// "fen FEN moves ..."), as JSON: each move played in SAN, the position
// reached as FEN, its check and mate state, and its legal moves in
// coordinate notation and SAN, in the generator's order. The engine's own
// game (the one "position" sets) is left as it was. On a bad FEN or a move
// that is not legal, "error" says which, and the game stops before it.
// The text stays valid until the next call.
const char* zelk_game(const char* line);

}
