// Protocol front end: the command loop, move notation and the position
// command with the game history.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------- constants

constexpr int POSITION_FAIL = -1;
constexpr int POSITION_KEPT = 0;
constexpr int POSITION_SET = 1;
constexpr int MOVE_WORD_MAX = 6;
constexpr int FEN_TEXT_MAX = 255;
constexpr int WORD_BUFFER_SIZE = 256;
inline constexpr char NULL_MOVE_TEXT[] = "0000";

// ---------------------------------------------------------------- globals

extern Move pending_move;  // last listed move, not yet played; all zero when none
extern uint16_t pondering;

// ---------------------------------------------------------------- move notation (notation.cpp)

// Writes the two characters of a square (no terminator).
void square_to_text(Square sq, char* text);
[[nodiscard]] Square text_to_square(char letter, char digit);
// Writes "e2e4" or "e7e8q" with its terminator (at most 6 bytes).
void move_to_text(const Move& move, char* text);
// Sets from, to and promotion of move from text; no range test.
void text_to_move(const char* text, Move& move);
// Index of the first move with equal from, to and promotion, or -1.
[[nodiscard]] int find_move(const Move& move, const MoveList& list);

// ---------------------------------------------------------------- position command (position.cpp)

// Handles the rest of a "position" line from index (just past the word);
// the line holds a line end ('\n') at or after index. Returns POSITION_FAIL,
// POSITION_KEPT or POSITION_SET.
[[nodiscard]] int position_command(const char* line, size_t index);

// ---------------------------------------------------------------- command loop (loop.cpp)

// Runs the engine on standard input and output; returns the exit status (0).
[[nodiscard]] int uci_main();
