// zelk-tool: the companion tool's subcommands and the helpers they share.
// Each subcommand gets its arguments after its name and returns the exit
// status: 0 done, 2 bad arguments or a rejected position.
#pragma once

#include <cstdint>

#include "board/board.h"

int cmd_perft(int argc, char** argv);
int cmd_divide(int argc, char** argv);
int cmd_moves(int argc, char** argv);
int cmd_legal(int argc, char** argv);
int cmd_eval(int argc, char** argv);
int cmd_order(int argc, char** argv);
int cmd_search(int argc, char** argv);
int cmd_bench(int argc, char** argv);

// Prints one line to stderr and returns 2.
int tool_fail(const char* message);
// Initialises the engine tables once; 0 when that fails.
[[nodiscard]] int tool_init();
// Reads a FEN argument ("startpos" stands for the start position) into
// current_position; 0 when the text is rejected.
[[nodiscard]] int tool_read_position(const char* fen);
// Parses a non-negative decimal number of at most 9 digits; -1 when it is not one.
[[nodiscard]] int tool_parse_count(const char* text);

// One "position" line and "go" as the engine answers them.
struct ToolSearch {
    int has_move;        // 0 when the side to move had no legal move ("0000")
    int depth;           // the search depth, 7 or 8
    int16_t score;       // as the info line prints it: negated for Black
    char move_text[8];   // the best move in coordinate notation
    uint64_t nodes;      // calls of the search functions
};
// Reads "position" followed by the arguments joined by blanks, then runs
// "go"; 0 with result filled, or 2 after printing why the line was refused.
[[nodiscard]] int tool_search_line(int argc, const char* const* argv, ToolSearch& result);
