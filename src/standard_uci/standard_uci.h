// zelk-uci: the standard UCI front end. It plays the move zelk plays for the
// same game, behind a command loop that keeps reading while a search runs.
#pragma once

// ---------------------------------------------------------------- command loop (loop.cpp)

// Runs the standard front end on standard input and output until "quit" or
// the end of input; returns the exit status (0).
[[nodiscard]] int standard_uci_main();
