// Making a move on a position in place: the capture, castling rights by
// square, the en passant square, promotion, the castling rook, the clock and
// the side to move. There is no unmake; callers play on a copy.
#include <cassert>

#include "board/board.h"

namespace {

constexpr Square SQ_A1 = 0x00;
constexpr Square SQ_A8 = 0x07;

// The castling right a rook on this corner stands for, 0 off the corners.
[[nodiscard]] constexpr uint8_t corner_right(Square sq) {
    switch (sq) {
        case SQ_A1: return CASTLE_WQ;
        case SQ_H1: return CASTLE_WK;
        case SQ_A8: return CASTLE_BQ;
        case SQ_H8: return CASTLE_BK;
        default: return 0;
    }
}

}  // namespace

void make_move(Position& pos, const Move& move) {
    // Moves come from the generator; one that names no real square or slot
    // is not played rather than written past the board or a list.
    if (((move.from | move.to) & 0x88) || move.slot >= PIECE_SLOTS || move.captured_slot > NO_CAPTURE) return;

    const uint8_t mover = side_to_move(pos) == WHITE ? WHITE : BLACK;
    Square* own = mover == WHITE ? pos.white_squares : pos.black_squares;
    Square* opponent = mover == WHITE ? pos.black_squares : pos.white_squares;
    const uint8_t kind = piece_kind(pos.board[board_index(move.from)]);

    // Step 1: the clock counts every move; captures and pawn moves reset it below.
    ++pos.halfmove_clock;

    // Step 2: the capture. En passant takes a pawn that does not stand on `to`.
    if (move.captured_slot != NO_CAPTURE) {
        const Square taken = opponent[move.captured_slot];
        if (taken != SQ_NONE) {
            if (kind == PAWN && move.to == pos.ep_square) pos.board[board_index(taken)] = 0;
            if (piece_kind(pos.board[board_index(move.to)]) == ROOK)
                pos.side_and_castling &= static_cast<uint8_t>(~corner_right(taken));
        }
        opponent[move.captured_slot] = SQ_NONE;
        pos.halfmove_clock = 0;
    }

    // Step 3 and 4: the en passant square and what the moving kind changes.
    pos.ep_square = SQ_NONE;
    switch (kind) {
        case PAWN: {
            pos.halfmove_clock = 0;
            const int rank_step = square_rank(move.to) - square_rank(move.from);
            if (rank_step == -2) pos.ep_square = square_offset(move.to, 0, 1);
            if (rank_step == 2) pos.ep_square = square_offset(move.to, 0, -1);
            // The promoted piece is written on the origin, so step 6 carries
            // it; which side it belongs to goes by the rank reached. A move
            // without a valid promotion kind leaves the pawn a pawn.
            if (move.promotion >= QUEEN && move.promotion <= KNIGHT) {
                if (square_rank(move.to) == 0) pos.board[board_index(move.from)] = move.promotion | BLACK;
                if (square_rank(move.to) == 7) pos.board[board_index(move.from)] = move.promotion | WHITE;
            }
            break;
        }
        case ROOK:
            pos.side_and_castling &= static_cast<uint8_t>(~corner_right(move.from));
            break;
        case KING:
            if (move.from == SQ_E1) pos.side_and_castling &= static_cast<uint8_t>(~(CASTLE_WK | CASTLE_WQ));
            if (move.from == SQ_E8) pos.side_and_castling &= static_cast<uint8_t>(~(CASTLE_BK | CASTLE_BQ));
            break;
        default:
            break;
    }

    // Step 5: a king two files from its home square takes the corner rook
    // along; the rook is whatever the first slot on the corner holds.
    if (kind == KING && (move.from == SQ_E1 || move.from == SQ_E8)) {
        const bool king_side = move.to == square_offset(move.from, 2, 0);
        const bool queen_side = move.to == square_offset(move.from, -2, 0);
        if (king_side || queen_side) {
            const int rank = square_rank(move.from);
            const Square corner = make_square(king_side ? 7 : 0, rank);
            const Square next_to_king = make_square(king_side ? 5 : 3, rank);
            for (int i = 0; i < PIECE_SLOTS; ++i) {
                if (own[i] != corner) continue;
                own[i] = next_to_king;
                pos.board[board_index(next_to_king)] = pos.board[board_index(corner)];
                pos.board[board_index(corner)] = 0;
                break;
            }
        }
    }

    // Step 6: the move itself, overwriting a piece taken on `to`.
    own[move.slot] = move.to;
    pos.board[board_index(move.to)] = pos.board[board_index(move.from)];
    pos.board[board_index(move.from)] = 0;

    // Step 7: the other side moves; the castling bits stay as left above.
    pos.side_and_castling = static_cast<uint8_t>((pos.side_and_castling & ~SIDE_MASK) | opponent_of(mover));
    assert(position_is_ok(pos));
}
