// Test support: the engine tables, initialised once for the whole test run,
// and small helpers to set up positions, read squares and write moves.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "movegen/movegen.h"

// Initialises the engine tables if that was not done yet; fails the test otherwise.
void ensure_engine();

// Square from text such as "e4" (no validation: tests pass good text).
[[nodiscard]] Square sq(const char* text);

// Reads fen into current_position (after ensure_engine) and returns a copy;
// fails the calling test when the text is rejected.
[[nodiscard]] Position position_from_fen(const std::string& fen);

// Sets up the game as the line "position ARGS" would (after ensure_engine,
// with a word buffer in place); fails the calling test when the line is not
// taken as a position.
void set_game(const std::string& args);

// "e2e4", "b7b8q": the coordinate text of a move, as the engine writes it.
[[nodiscard]] std::string text_of(const Move& move);
[[nodiscard]] std::vector<std::string> texts_of(const Move* moves, int count);
[[nodiscard]] std::vector<std::string> texts_of(const MoveList& list);
