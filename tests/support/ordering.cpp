// Test support for the move orderings.
#include "support/ordering.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "movegen/movegen.h"
#include "search/search.h"
#include "support/engine.h"

// Fills the global arrays and counts for one ply from a FEN, and builds expected move orders as
// text for comparison.
void setup_ply(int ply, const std::string& fen) {
    const Position pos = position_from_fen(fen);
    ply_positions[ply] = pos;
    generate_moves(pos, ply_moves[ply]);
    white_piece_count = count_slots(pos.white_squares);
    black_piece_count = count_slots(pos.black_squares);
    // Both limits must hold for depth 8: 24 moves with 16 pieces give 8, but 25 moves or 17 pieces
    // give 7.
    search_depth = (ply_moves[ply].move_count <= 24 && white_piece_count + black_piece_count <= 16) ? 8 : 7;
}

std::vector<std::string> first_then_generated(const std::vector<std::string>& first, const MoveList& generated) {
    std::vector<std::string> out = first;
    for (const std::string& t : texts_of(generated))
        if (std::find(first.begin(), first.end(), t) == first.end()) out.push_back(t);
    return out;
}
