// The opening evaluation, used while many pieces are on the board: material,
// piece-square tables for pawns, knights and bishops, bishop count, king
// shelter, an early queen and the tempo.
#include <array>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"

namespace {

using Table = std::array<int16_t, 64>;
using Diagram = int16_t[8][8];

// Turns a diagram as White sees the board (row 0 is rank 8, column 0 the
// a-file) into a table indexed file * 8 + rank.
constexpr Table from_diagram(const Diagram& rows) {
    Table table{};
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) table[file * 8 + rank] = rows[7 - rank][file];
    return table;
}

constexpr Diagram PAWN_DIAGRAM = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 26, 26, 0, 0, 0},
    {0, 0, 0, 26, 26, 11, 0, 0},
    {0, 0, 11, 26, 26, 11, 0, 0},
    {0, 11, 11, 11, 11, 11, 11, 0},
    {11, 11, 11, 0, 0, 11, 11, 11},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

constexpr Diagram KNIGHT_DIAGRAM = {
    {8, 11, 21, 25, 25, 21, 11, 8},
    {11, 16, 25, 31, 31, 25, 16, 11},
    {11, 17, 25, 31, 31, 25, 17, 11},
    {11, 14, 20, 24, 24, 20, 14, 11},
    {8, 10, 16, 21, 21, 16, 10, 8},
    {4, 9, 12, 13, 13, 12, 9, 4},
    {3, 4, 9, 9, 9, 9, 4, 3},
    {1, 3, 3, 4, 4, 3, 3, 1},
};

constexpr Diagram BISHOP_DIAGRAM = {
    {17, 17, 17, 18, 18, 17, 17, 17},
    {17, 18, 19, 19, 19, 19, 18, 17},
    {18, 19, 21, 22, 22, 21, 19, 18},
    {18, 19, 19, 20, 20, 19, 19, 18},
    {17, 19, 20, 20, 20, 20, 19, 17},
    {17, 20, 20, 19, 19, 20, 20, 17},
    {19, 20, 18, 18, 18, 18, 20, 19},
    {17, 18, 16, 16, 16, 16, 18, 17},
};

// White reads entry (f, r), Black entry (f, 7 - r).
constexpr Table PAWN_TABLE = from_diagram(PAWN_DIAGRAM);
constexpr Table KNIGHT_TABLE = from_diagram(KNIGHT_DIAGRAM);
constexpr Table BISHOP_TABLE = from_diagram(BISHOP_DIAGRAM);
static_assert(PAWN_TABLE[5 * 8 + 4] == 11 && PAWN_TABLE[2 * 8 + 4] == 0);  // f5, c5
static_assert(KNIGHT_TABLE[6 * 8 + 0] == 3 && BISHOP_TABLE[3 * 8 + 5] == 22);  // g1, d6

constexpr int BISHOP_PAIR_BONUS = 13;
constexpr int SHELTER_BONUS = 8;
constexpr int EARLY_QUEEN_COST = 3;

constexpr Piece WHITE_PAWN = WHITE | PAWN;
constexpr Piece BLACK_PAWN = BLACK | PAWN;
constexpr Piece WHITE_ROOK = WHITE | ROOK;
constexpr Piece BLACK_ROOK = BLACK | ROOK;

[[nodiscard]] constexpr Piece at(const Position& pos, int file, int rank) { return pos.board[file * 8 + rank]; }

// Tallies one White piece into the scratch record; returns its value plus
// its table entry (f, r). Rooks score material only.
[[nodiscard]] int tally_white(const Position& pos, Square square, OpeningScratch& s) {
    const int file = square_file(square);
    const int rank = square_rank(square);
    const int index = file * 8 + rank;
    const int kind = piece_kind(pos.board[index]);
    int score = PIECE_VALUE[kind];
    if (kind == PAWN) {
        score += PAWN_TABLE[index];
        s.white_pawn_ranks[file] |= static_cast<uint8_t>(1u << rank);
    } else if (kind == KNIGHT) {
        score += KNIGHT_TABLE[index];
    } else if (kind == BISHOP) {
        score += BISHOP_TABLE[index];
        ++s.white_bishops;
    } else if (kind == QUEEN) {
        s.white_queen_square = square;
        ++s.white_queens;
    } else if (kind == KING) {
        s.white_king_square = square;
    }
    return score;
}

// The same for a Black piece, reading the entry (f, 7 - r) and mirroring the
// pawn rank bit.
[[nodiscard]] int tally_black(const Position& pos, Square square, OpeningScratch& s) {
    const int file = square_file(square);
    const int rank = square_rank(square);
    const int mirrored = file * 8 + 7 - rank;
    const int kind = piece_kind(pos.board[file * 8 + rank]);
    int score = PIECE_VALUE[kind];
    if (kind == PAWN) {
        score += PAWN_TABLE[mirrored];
        s.black_pawn_ranks[file] |= static_cast<uint8_t>(1u << (7 - rank));
    } else if (kind == KNIGHT) {
        score += KNIGHT_TABLE[mirrored];
    } else if (kind == BISHOP) {
        score += BISHOP_TABLE[mirrored];
        ++s.black_bishops;
    } else if (kind == QUEEN) {
        s.black_queen_square = square;
        ++s.black_queens;
    } else if (kind == KING) {
        s.black_king_square = square;
    }
    return score;
}

// Shelter points of the White king; a rook still in its corner (h1, or a1
// or b1 on the queen side) cancels them all.
[[nodiscard]] int white_shelter(const Position& pos, const OpeningScratch& s) {
    const Square king = s.white_king_square;
    int points = 0;
    if (king == SQ_G1 || king == SQ_H1) {
        if (at(pos, 7, 0) == WHITE_ROOK) return 0;
        if (s.black_pawn_ranks[7]) ++points;
        if (s.black_pawn_ranks[6]) ++points;
        if (at(pos, 6, 1) == WHITE_PAWN || at(pos, 6, 2) == WHITE_PAWN) ++points;
        if (at(pos, 7, 1) == WHITE_PAWN || at(pos, 7, 2) == WHITE_PAWN) ++points;
    } else if (king == SQ_C1 || king == SQ_B1) {
        if (at(pos, 0, 0) == WHITE_ROOK || at(pos, 1, 0) == WHITE_ROOK) return 0;
        if (s.black_pawn_ranks[0] && s.black_pawn_ranks[2]) ++points;
        if (s.black_pawn_ranks[1]) ++points;
        if (at(pos, 1, 1) == WHITE_PAWN || at(pos, 1, 2) == WHITE_PAWN) ++points;
        if (at(pos, 0, 1) == WHITE_PAWN && s.white_pawn_ranks[2]) ++points;
    }
    return SHELTER_BONUS * points;
}

// The mirror for the Black king (h8, a8 and b8 for the rooks).
[[nodiscard]] int black_shelter(const Position& pos, const OpeningScratch& s) {
    const Square king = s.black_king_square;
    int points = 0;
    if (king == SQ_G8 || king == SQ_H8) {
        if (at(pos, 7, 7) == BLACK_ROOK) return 0;
        if (s.white_pawn_ranks[7]) ++points;
        if (s.white_pawn_ranks[6]) ++points;
        if (at(pos, 6, 6) == BLACK_PAWN || at(pos, 6, 5) == BLACK_PAWN) ++points;
        if (at(pos, 7, 6) == BLACK_PAWN || at(pos, 7, 5) == BLACK_PAWN) ++points;
    } else if (king == SQ_C8 || king == SQ_B8) {
        if (at(pos, 0, 7) == BLACK_ROOK || at(pos, 1, 7) == BLACK_ROOK) return 0;
        if (s.white_pawn_ranks[0] && s.white_pawn_ranks[2]) ++points;
        if (s.white_pawn_ranks[1]) ++points;
        if (at(pos, 1, 6) == BLACK_PAWN || at(pos, 1, 5) == BLACK_PAWN) ++points;
        if (at(pos, 0, 6) == BLACK_PAWN && s.black_pawn_ranks[2]) ++points;
    }
    return SHELTER_BONUS * points;
}

// The table entry of a piece kind on a board index (White's view; Black
// reads the mirrored index), 0 for the kinds without a table.
[[nodiscard]] inline int table_entry(int kind, int index) {
    if (kind == PAWN) return PAWN_TABLE[index];
    if (kind == KNIGHT) return KNIGHT_TABLE[index];
    if (kind == BISHOP) return BISHOP_TABLE[index];
    return 0;
}
[[nodiscard]] inline int view_index(Square sq, bool white) {
    return square_file(sq) * 8 + (white ? square_rank(sq) : 7 - square_rank(sq));
}
[[nodiscard]] inline uint8_t pawn_rank_bit(Square sq, bool white) {
    return static_cast<uint8_t>(1u << (white ? square_rank(sq) : 7 - square_rank(sq)));
}

// Steps 3 to 7 of the evaluation on a finished tally of pos.
[[nodiscard]] int16_t finish_opening(const Position& pos, const OpeningTally& t) {
    const int16_t tempo = side_to_move(pos) == WHITE ? TEMPO_BONUS : static_cast<int16_t>(-TEMPO_BONUS);
    int16_t w = t.white_sum;
    int16_t b = t.black_sum;

    // Step 3. More bishops than the other side, counting every bishop.
    if (t.black_bishops > t.white_bishops) b = wrap16(b + BISHOP_PAIR_BONUS);
    if (t.white_bishops > t.black_bishops) w = wrap16(w + BISHOP_PAIR_BONUS);

    // Steps 4 and 5. King shelter; no king tallied reads as a1.
    OpeningScratch& s = *eval2_scratch;
    for (int f = 0; f < 8; ++f) {
        s.white_pawn_ranks[f] = t.white_pawn_ranks[f];
        s.black_pawn_ranks[f] = t.black_pawn_ranks[f];
    }
    s.white_king_square = t.white_king_slot < PIECE_SLOTS ? pos.white_squares[t.white_king_slot] : Square{0};
    s.black_king_square = t.black_king_slot < PIECE_SLOTS ? pos.black_squares[t.black_king_slot] : Square{0};
    s.white_queen_square = t.white_queen_slot < PIECE_SLOTS ? pos.white_squares[t.white_queen_slot] : Square{0};
    s.black_queen_square = t.black_queen_slot < PIECE_SLOTS ? pos.black_squares[t.black_queen_slot] : Square{0};
    s.white_bishops = t.white_bishops;
    s.black_bishops = t.black_bishops;
    s.white_queens = t.white_queens;
    s.black_queens = t.black_queens;
    w = wrap16(w + white_shelter(pos, s));
    b = wrap16(b + black_shelter(pos, s));

    // Step 6. A queen out early: the last queen tallied decides.
    if (s.white_queens && square_rank(s.white_queen_square) >= 3) w = wrap16(w - (EARLY_QUEEN_COST + black_piece_count));
    if (s.black_queens && square_rank(s.black_queen_square) <= 4) b = wrap16(b - (EARLY_QUEEN_COST + white_piece_count));

    // Step 7.
    return wrap16(tempo + w - b);
}

// The tally of the position after last from before's tally t, in place; 0
// when the move changes what a few entries cannot follow (a promotion, a king
// taken, or the deciding queen taken while another remains), and t is then
// to be rebuilt from the lists.
[[nodiscard]] int follow_move(const Position& before, const Move& last, OpeningTally& t) {
    if (last.promotion != 0) return 0;
    const bool white = side_to_move(before) == WHITE;
    const int kind = piece_kind(before.board[board_index(last.from)]);
    int16_t& own_sum = white ? t.white_sum : t.black_sum;
    own_sum = wrap16(own_sum + table_entry(kind, view_index(last.to, white)) -
                     table_entry(kind, view_index(last.from, white)));
    if (kind == PAWN) {
        uint8_t* ranks = white ? t.white_pawn_ranks : t.black_pawn_ranks;
        ranks[square_file(last.from)] &= static_cast<uint8_t>(~pawn_rank_bit(last.from, white));
        ranks[square_file(last.to)] |= pawn_rank_bit(last.to, white);
    }

    if (last.captured_slot >= PIECE_SLOTS) return 1;
    const Square taken = (white ? before.black_squares : before.white_squares)[last.captured_slot];
    if (taken == SQ_NONE) return 1;
    const int victim = piece_kind(before.board[board_index(taken)]);
    int16_t& their_sum = white ? t.black_sum : t.white_sum;
    their_sum = wrap16(their_sum - PIECE_VALUE[victim] - table_entry(victim, view_index(taken, !white)));
    if (victim == PAWN) {
        uint8_t* ranks = white ? t.black_pawn_ranks : t.white_pawn_ranks;
        ranks[square_file(taken)] &= static_cast<uint8_t>(~pawn_rank_bit(taken, !white));
    } else if (victim == BISHOP) {
        --(white ? t.black_bishops : t.white_bishops);
    } else if (victim == QUEEN) {
        uint8_t& queens = white ? t.black_queens : t.white_queens;
        uint8_t& deciding = white ? t.black_queen_slot : t.white_queen_slot;
        if (--queens == 0) deciding = PIECE_SLOTS;
        else if (deciding == last.captured_slot) return 0;
    } else if (victim == KING) {
        return 0;
    }
    return 1;
}

}  // namespace

// Step 2 of the evaluation, White's slot i before Black's slot i.
void tally_opening(const Position& pos, OpeningTally& tally) {
    OpeningScratch s{};
    int16_t w = 0;
    int16_t b = 0;
    tally.white_queen_slot = tally.black_queen_slot = PIECE_SLOTS;
    tally.white_king_slot = tally.black_king_slot = PIECE_SLOTS;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        const uint8_t slot = static_cast<uint8_t>(i);
        if (const Square sq = pos.white_squares[i]; sq != SQ_NONE) {
            w = wrap16(w + tally_white(pos, sq, s));
            const int kind = piece_kind(pos.board[board_index(sq)]);
            if (kind == QUEEN) tally.white_queen_slot = slot;
            if (kind == KING) tally.white_king_slot = slot;
        }
        if (const Square sq = pos.black_squares[i]; sq != SQ_NONE) {
            b = wrap16(b + tally_black(pos, sq, s));
            const int kind = piece_kind(pos.board[board_index(sq)]);
            if (kind == QUEEN) tally.black_queen_slot = slot;
            if (kind == KING) tally.black_king_slot = slot;
        }
    }
    tally.white_sum = w;
    tally.black_sum = b;
    for (int f = 0; f < 8; ++f) {
        tally.white_pawn_ranks[f] = s.white_pawn_ranks[f];
        tally.black_pawn_ranks[f] = s.black_pawn_ranks[f];
    }
    tally.white_bishops = s.white_bishops;
    tally.black_bishops = s.black_bishops;
    tally.white_queens = s.white_queens;
    tally.black_queens = s.black_queens;
}

// Scores pos from White's side: mate or stalemate first, then the tally with
// the tables, bishop count, both shelters, early queens and the tempo.
int16_t evaluate_opening(const Position& pos) {
    // Step 1. Mate and stalemate, as in the general evaluation.
    if (int16_t over = 0; game_over_score(pos, over)) return over;
    OpeningTally tally;
    tally_opening(pos, tally);
    return finish_opening(pos, tally);
}

int16_t evaluate_opening_after(const Position& before, const OpeningTally& tally, const Position& after,
                               const Move& last) {
    if (int16_t over = 0; game_over_after(before, after, last, over)) return over;
    OpeningTally t = tally;
    if (!follow_move(before, last, t)) {
        tally_opening(after, t);
    } else if constexpr (VERIFY_BUILD) {
        OpeningTally full;
        tally_opening(after, full);
        if (std::memcmp(&full, &t, sizeof t) != 0) std::abort();
    }
    return finish_opening(after, t);
}
