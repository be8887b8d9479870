// Test support: the engine tables, initialised once for the whole test run,
// and small helpers to set up positions and read squares.
#pragma once

#include <string>

#include "board/board.h"
#include "movegen/movegen.h"

// Initialises the engine tables if that was not done yet; fails the test otherwise.
void ensure_engine();

// Square from text such as "e4" (no validation: tests pass good text).
[[nodiscard]] Square sq(const char* text);

// Reads fen into current_position (after ensure_engine) and returns a copy;
// fails the calling test when the text is rejected.
[[nodiscard]] Position position_from_fen(const std::string& fen);
