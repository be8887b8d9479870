// Test support for the move orderings: setting up a ply as the search does,
// and the expected order "these moves first, the rest as generated".
#pragma once

#include <string>
#include <vector>

#include "board/board.h"

// Reads fen, copies it into ply_positions[ply], generates ply_moves[ply] and
// sets the piece counts and search_depth as the move choice does at the root.
void setup_ply(int ply, const std::string& fen);

// first, followed by every other move of generated in its generation order.
[[nodiscard]] std::vector<std::string> first_then_generated(const std::vector<std::string>& first,
                                                            const MoveList& generated);
