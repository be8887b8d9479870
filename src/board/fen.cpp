// FEN reader: sets up current_position from a FEN text, leniently, with the
// piece-list slots in the order the text names the pieces; and the debug
// invariant check of a Position.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "movegen/movegen.h"

namespace {

// The piece a FEN letter stands for, 0 for any other character.
Piece fen_piece(char c) {
    switch (c) {
        case 'K': return WHITE | KING;
        case 'Q': return WHITE | QUEEN;
        case 'R': return WHITE | ROOK;
        case 'B': return WHITE | BISHOP;
        case 'N': return WHITE | KNIGHT;
        case 'P': return WHITE | PAWN;
        case 'k': return BLACK | KING;
        case 'q': return BLACK | QUEEN;
        case 'r': return BLACK | ROOK;
        case 'b': return BLACK | BISHOP;
        case 'n': return BLACK | KNIGHT;
        case 'p': return BLACK | PAWN;
        default: return 0;
    }
}

[[nodiscard]] constexpr bool is_real_square(Square sq) { return (sq & 0x88) == 0; }

void clear_position(Position& pos) {
    std::memset(pos.board, 0, sizeof pos.board);
    pos.side_and_castling = 0;
    pos.ep_square = SQ_NONE;
    std::memset(pos.white_squares, SQ_NONE, sizeof pos.white_squares);
    std::memset(pos.black_squares, SQ_NONE, sizeof pos.black_squares);
    pos.white_king_slot = 0;
    pos.black_king_slot = 0;
    pos.halfmove_clock = 0;
}

// Reads the placement field up to the space that ends it; returns the index
// of that space, or -1 when the text is rejected.
int read_placement(Position& pos, const char* text) {
    int rank = 7;
    int file = 0;
    int white_count = 0;
    int black_count = 0;
    for (int i = 0;; ++i) {
        const char c = text[i];
        if (c == ' ') return i;
        // No side-to-move field can follow a placement that is not ended by a space.
        if (c == '\0') return -1;
        if (c >= '1' && c <= '8') {
            // The file wraps instead of being reset: a short rank runs on into the next.
            file = (file + (c - '0')) % 8;
            continue;
        }
        if (c == '/') {
            if (rank == 0) return -1;
            --rank;
            continue;
        }
        const Piece piece = fen_piece(c);
        if (piece == 0) return -1;
        const Square sq = make_square(file, rank);
        // An overfull rank wraps onto a square already filled; two pieces on
        // one square would leave a list slot naming the other side's piece.
        if (pos.board[board_index(sq)] != 0) return -1;
        pos.board[board_index(sq)] = piece;
        const bool white = piece_side(piece) == WHITE;
        int& count = white ? white_count : black_count;
        if (count == PIECE_SLOTS) return -1;
        (white ? pos.white_squares : pos.black_squares)[count] = sq;
        if (piece_kind(piece) == KING) (white ? pos.white_king_slot : pos.black_king_slot) = static_cast<uint8_t>(count);
        ++count;
        file = (file + 1) % 8;
    }
}

// Reads the fields after the placement (text starts at the side-to-move
// letter); 1 when accepted, 0 when rejected.
int read_fields(Position& pos, const char* text) {
    if (text[0] == 'w' || text[0] == 'W') pos.side_and_castling = WHITE;
    else if (text[0] == 'b' || text[0] == 'B') pos.side_and_castling = BLACK;
    else return 0;
    if (text[1] == '\0') return 1;

    // Castling: the character after the side letter is passed over unchecked.
    int s = 2;
    for (; text[s] != ' '; ++s) {
        switch (text[s]) {
            case '\0': return 0;
            case 'K': pos.side_and_castling |= CASTLE_WK; break;
            case 'Q': pos.side_and_castling |= CASTLE_WQ; break;
            case 'k': pos.side_and_castling |= CASTLE_BK; break;
            case 'q': pos.side_and_castling |= CASTLE_BQ; break;
            default: break;
        }
    }

    // En passant; t ends up on the character after the field.
    if (text[s + 1] == '\0') return 1;
    int t = s + 2;
    if (text[s + 1] != '-') {
        if (text[s + 2] == '\0') return 1;
        const char digit = text[s + 2];
        if (digit != '3' && digit != '6') return 0;
        // Any character passes as the file letter; only its low four bits
        // survive in the square byte.
        const int file = (static_cast<unsigned char>(text[s + 1]) - 'a') & 15;
        const Square ep = make_square(file, digit - '1');
        // A pawn can only have crossed an empty square; a named square that
        // holds a piece would let a capture land on a piece it does not take.
        if (!is_real_square(ep) || pos.board[board_index(ep)] == 0) pos.ep_square = ep;
        t = s + 3;
    }

    // Halfmove clock: one or two digits, read only when two characters follow t.
    if (text[t] == '\0' || text[t + 1] == '\0' || text[t + 2] == '\0') return 1;
    const char first = text[t + 1];
    if (first >= '1' && first <= '9') {
        int clock = first - '0';
        const char second = text[t + 2];
        if (second >= '0' && second <= '9') clock = clock * 10 + (second - '0');
        pos.halfmove_clock = static_cast<uint8_t>(clock);
    }
    return 1;
}

// One side's list against the board: every slot names a square holding a
// piece of the side, no square twice; the king slot names a king, SQ_NONE
// (a king taken) or, when the side never had a king, stays 0.
int side_is_ok(const Position& pos, const Square* squares, uint8_t king_slot, uint8_t side) {
    if (king_slot >= PIECE_SLOTS) return 0;
    bool has_king = false;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        const Square sq = squares[i];
        if (sq == SQ_NONE) continue;
        if (!is_real_square(sq)) return 0;
        const Piece piece = pos.board[board_index(sq)];
        if (piece_side(piece) != side) return 0;
        has_king |= piece_kind(piece) == KING;
        for (int j = i + 1; j < PIECE_SLOTS; ++j)
            if (squares[j] == sq) return 0;
    }
    const Square king = squares[king_slot];
    if (king == SQ_NONE) return 1;
    if (piece_kind(pos.board[board_index(king)]) == KING) return 1;
    return !has_king && king_slot == 0;
}

}  // namespace

int read_fen(const char* text) {
    if (text == nullptr || current_position == nullptr || text[0] == '\0') return 0;
    Position& pos = *current_position;
    clear_position(pos);
    const int space = read_placement(pos, text);
    if (space < 0) return 0;
    if (!read_fields(pos, text + space + 1)) return 0;
    assert(position_is_ok(pos));
    return 1;
}

int position_is_ok(const Position& pos) {
    const uint8_t side = side_to_move(pos);
    if (side != WHITE && side != BLACK) return 0;
    if (pos.side_and_castling & 0xC0) return 0;
    if (pos.ep_square != SQ_NONE) {
        const int rank = square_rank(pos.ep_square);
        if (rank != 2 && rank != 5) return 0;
        if (is_real_square(pos.ep_square) && pos.board[board_index(pos.ep_square)] != 0) return 0;
    }
    if (!side_is_ok(pos, pos.white_squares, pos.white_king_slot, WHITE)) return 0;
    if (!side_is_ok(pos, pos.black_squares, pos.black_king_slot, BLACK)) return 0;
    // Every piece on the board is listed: the lists name distinct squares of
    // their own side, so the counts must match.
    int pieces = 0;
    for (const Piece piece : pos.board) {
        if (piece == 0) continue;
        const uint8_t kind = piece_kind(piece);
        if (kind < KING || kind > PAWN) return 0;
        if (piece_side(piece) != WHITE && piece_side(piece) != BLACK) return 0;
        if (piece & ~(SIDE_MASK | KIND_MASK)) return 0;
        ++pieces;
    }
    return pieces == count_slots(pos.white_squares) + count_slots(pos.black_squares);
}

void write_fen(const Position& pos, int fullmove, char (&text)[FEN_WRITE_SIZE]) {
    static constexpr char LETTERS[] = " kqrbnp";  // indexed by piece kind
    size_t n = 0;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece p = pos.board[file * 8 + rank];
            const int kind = piece_kind(p);
            if (p == 0 || kind > PAWN || kind == 0) {
                ++empty;
                continue;
            }
            if (empty > 0) text[n++] = static_cast<char>('0' + empty);
            empty = 0;
            const char letter = LETTERS[kind];
            text[n++] = piece_side(p) == WHITE ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        if (empty > 0) text[n++] = static_cast<char>('0' + empty);
        if (rank > 0) text[n++] = '/';
    }
    text[n++] = ' ';
    text[n++] = side_to_move(pos) == WHITE ? 'w' : 'b';
    text[n++] = ' ';
    const size_t rights = n;
    if (pos.side_and_castling & CASTLE_WK) text[n++] = 'K';
    if (pos.side_and_castling & CASTLE_WQ) text[n++] = 'Q';
    if (pos.side_and_castling & CASTLE_BK) text[n++] = 'k';
    if (pos.side_and_castling & CASTLE_BQ) text[n++] = 'q';
    if (n == rights) text[n++] = '-';
    text[n++] = ' ';
    if (is_real_square(pos.ep_square)) {
        text[n++] = static_cast<char>('a' + square_file(pos.ep_square));
        text[n++] = static_cast<char>('1' + square_rank(pos.ep_square));
    } else {
        text[n++] = '-';
    }
    // At most 8 * 9 - 1 + 14 characters so far; the two numbers fit in the rest.
    std::snprintf(text + n, FEN_WRITE_SIZE - n, " %d %d", static_cast<int>(pos.halfmove_clock), fullmove);
}
