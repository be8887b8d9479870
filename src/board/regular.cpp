// The regular-position test: whether a position has the properties a game
// from the start position always keeps, on which the search's fast paths
// rest, and the flag that says so for the tree being searched.
#include "board/board.h"

bool regular_tree = false;

namespace {

// Pieces beyond the start set (a second queen, a third rook, ...), each of
// which cost one pawn.
[[nodiscard]] int promoted_extras(const int kinds[7]) {
    constexpr int START_COUNT[7] = {0, 1, 1, 2, 2, 2, 8};
    int extras = 0;
    for (int kind = QUEEN; kind <= KNIGHT; ++kind)
        if (kinds[kind] > START_COUNT[kind]) extras += kinds[kind] - START_COUNT[kind];
    return extras;
}

// One side: exactly one king, in its king slot; at most 8 pawns, none on
// the first or last rank; no more promoted pieces than pawns gone.
[[nodiscard]] bool side_is_regular(const Position& pos, const Square* squares, uint8_t king_slot) {
    int kinds[7] = {};
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const Square sq = squares[slot];
        if (sq == SQ_NONE) continue;
        const uint8_t kind = piece_kind(piece_on(pos, sq));
        ++kinds[kind];
        if (kind == KING && slot != king_slot) return false;
        if (kind == PAWN && (square_rank(sq) == 0 || square_rank(sq) == 7)) return false;
    }
    return kinds[KING] == 1 && kinds[PAWN] <= 8 && promoted_extras(kinds) <= 8 - kinds[PAWN];
}

// The en passant square is empty, the pawn that has just made its double
// step stands in front of it and the square it came from is empty.
[[nodiscard]] bool ep_is_regular(const Position& pos) {
    const Square ep = pos.ep_square;
    if (ep == SQ_NONE) return true;
    if (ep & 0x88) return false;
    const bool white = side_to_move(pos) == WHITE;
    if (square_rank(ep) != (white ? 5 : 2)) return false;
    const Square pawn = square_offset(ep, 0, white ? -1 : 1);
    const Square origin = square_offset(ep, 0, white ? 1 : -1);
    return piece_on(pos, ep) == 0 && piece_on(pos, origin) == 0 && piece_on(pos, pawn) == ((white ? BLACK : WHITE) | PAWN);
}

// Each castling right with its king and rook at home.
[[nodiscard]] bool castling_is_regular(const Position& pos) {
    struct Right {
        uint8_t bit;
        Square king;
        Square rook;
        uint8_t side;
    };
    constexpr Square SQ_A1 = 0x00;
    constexpr Square SQ_A8 = 0x07;
    constexpr Right RIGHTS[4] = {{CASTLE_WK, SQ_E1, SQ_H1, WHITE},
                                 {CASTLE_WQ, SQ_E1, SQ_A1, WHITE},
                                 {CASTLE_BK, SQ_E8, SQ_H8, BLACK},
                                 {CASTLE_BQ, SQ_E8, SQ_A8, BLACK}};
    for (const Right& right : RIGHTS) {
        if (!(pos.side_and_castling & right.bit)) continue;
        if (piece_on(pos, right.king) != (right.side | KING) || piece_on(pos, right.rook) != (right.side | ROOK))
            return false;
    }
    return true;
}

}  // namespace

int position_is_regular(const Position& pos) {
    const uint8_t side = side_to_move(pos);
    if ((side != WHITE && side != BLACK) || !position_is_ok(pos)) return 0;
    if (!side_is_regular(pos, pos.white_squares, pos.white_king_slot) ||
        !side_is_regular(pos, pos.black_squares, pos.black_king_slot))
        return 0;
    if (!ep_is_regular(pos) || !castling_is_regular(pos)) return 0;
    // The side not to move is not in check: asked with the other side to move.
    Position flipped = pos;
    flipped.side_and_castling = static_cast<uint8_t>((pos.side_and_castling & ~SIDE_MASK) | opponent_of(side));
    return !is_attacked(flipped, king_square(pos, opponent_of(side)));
}
