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

// ---------------------------------------------------------------- replies (loop.cpp)

// One reply, written whole under the output lock, from either thread.
void reply_text(const char* text);
// One formatted reply line (at most 511 bytes).
void reply_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------- reports of a search (report.cpp)

// Runs think with progress reports after the first second, then writes the
// info line of each of the multipv best root lines (one unnumbered line
// when multipv is 1) and fills bestmove_line with the bestmove reply, its
// ponder move the line's second move.
void search_and_report(int multipv, char (&bestmove_line)[32]);
