// zelk-uci: the standard UCI front end. It plays the move zelk plays for the
// same game, behind a command loop that keeps reading while a search runs.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- replies (loop.cpp)

// The mate distance of a reported score in moves, signed for the side to
// move (2: it mates in two; -1: it is mated after one move), or 0 when the
// score is no mate score.
[[nodiscard]] int mate_in_moves(int16_t score);

// ---------------------------------------------------------------- command loop (loop.cpp)

// Runs the standard front end on standard input and output until "quit" or
// the end of input; returns the exit status (0).
[[nodiscard]] int standard_uci_main();
