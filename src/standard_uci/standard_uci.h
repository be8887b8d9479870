// zelk-uci: the standard UCI front end. It plays the move zelk plays for the
// same game, behind a command loop that keeps reading while a search runs.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------- command loop (loop.cpp)

// Runs the standard front end on standard input and output until "quit" or
// the end of input; returns the exit status (0).
[[nodiscard]] int standard_uci_main();

// The same commands for a host with no second thread (the browser's worker):
// each "go" searches before the call that holds it returns, so "isready" and
// "stop" wait behind a running search as the lines after it do. The replies
// go to standard output. Opening allocates the line buffers (0 on failure).
[[nodiscard]] int standard_uci_open_inline();
// Answers the lines of text (size bytes; a last line needs no line end, a CR
// before a line end is dropped); 0 once "quit" or a failed allocation has
// ended the engine, after which further text is ignored.
[[nodiscard]] int standard_uci_text(const char* text, size_t size);
