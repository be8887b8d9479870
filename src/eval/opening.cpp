// The opening evaluation, used while many pieces are on the board: material,
// piece-square tables for pawns, knights and bishops, bishop count, king
// shelter, an early queen and the tempo; at a leaf, from its parent's tally.
#include <array>
#include <cstddef>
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

// Material plus table entry of each kind on each board index, for White
// (row 0, entry (f, r)) and Black (row 1, entry (f, 7 - r)).
using ScoreTables = std::array<std::array<Table, 8>, 2>;
constexpr ScoreTables make_score_tables() {
    ScoreTables tables{};
    for (int black = 0; black < 2; ++black)
        for (int index = 0; index < 64; ++index) {
            const int view = black ? (index ^ 7) : index;
            for (int kind = 0; kind < 8; ++kind) tables[black][kind][index] = PIECE_VALUE[kind];
            tables[black][PAWN][index] = static_cast<int16_t>(PIECE_VALUE[PAWN] + PAWN_TABLE[view]);
            tables[black][KNIGHT][index] = static_cast<int16_t>(PIECE_VALUE[KNIGHT] + KNIGHT_TABLE[view]);
            tables[black][BISHOP][index] = static_cast<int16_t>(PIECE_VALUE[BISHOP] + BISHOP_TABLE[view]);
        }
    return tables;
}
constexpr ScoreTables SCORE_TABLES = make_score_tables();
static_assert(SCORE_TABLES[1][KNIGHT][6 * 8 + 7] == 303 && SCORE_TABLES[0][PAWN][4 * 8 + 3] == 126);  // g8, e4

[[nodiscard]] constexpr uint64_t index_bit(int index) { return uint64_t{1} << index; }
[[nodiscard]] constexpr uint64_t square_bit(Square sq) { return index_bit(board_index(sq)); }

// 1 when a piece equal to pawn stands anywhere on the file: the file's eight
// board bytes are tested at once for a byte equal to pawn.
[[nodiscard]] inline int file_has(const Position& pos, int file, Piece pawn) {
    uint64_t column = 0;
    std::memcpy(&column, pos.board + file * 8, sizeof column);
    const uint64_t x = column ^ (0x0101010101010101ull * pawn);
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// The shelter of the White king on king, read from the board: the same
// points as white_shelter.
[[nodiscard]] int white_shelter_on_board(const Position& pos, Square king) {
    int points = 0;
    if (king == SQ_G1 || king == SQ_H1) {
        if (at(pos, 7, 0) == WHITE_ROOK) return 0;
        points = file_has(pos, 7, BLACK_PAWN) + file_has(pos, 6, BLACK_PAWN) +
                 (at(pos, 6, 1) == WHITE_PAWN || at(pos, 6, 2) == WHITE_PAWN) +
                 (at(pos, 7, 1) == WHITE_PAWN || at(pos, 7, 2) == WHITE_PAWN);
    } else if (king == SQ_C1 || king == SQ_B1) {
        if (at(pos, 0, 0) == WHITE_ROOK || at(pos, 1, 0) == WHITE_ROOK) return 0;
        points = (file_has(pos, 0, BLACK_PAWN) && file_has(pos, 2, BLACK_PAWN)) + file_has(pos, 1, BLACK_PAWN) +
                 (at(pos, 1, 1) == WHITE_PAWN || at(pos, 1, 2) == WHITE_PAWN) +
                 (at(pos, 0, 1) == WHITE_PAWN && file_has(pos, 2, WHITE_PAWN));
    }
    return SHELTER_BONUS * points;
}

// The mirror for the Black king.
[[nodiscard]] int black_shelter_on_board(const Position& pos, Square king) {
    int points = 0;
    if (king == SQ_G8 || king == SQ_H8) {
        if (at(pos, 7, 7) == BLACK_ROOK) return 0;
        points = file_has(pos, 7, WHITE_PAWN) + file_has(pos, 6, WHITE_PAWN) +
                 (at(pos, 6, 6) == BLACK_PAWN || at(pos, 6, 5) == BLACK_PAWN) +
                 (at(pos, 7, 6) == BLACK_PAWN || at(pos, 7, 5) == BLACK_PAWN);
    } else if (king == SQ_C8 || king == SQ_B8) {
        if (at(pos, 0, 7) == BLACK_ROOK || at(pos, 1, 7) == BLACK_ROOK) return 0;
        points = (file_has(pos, 0, WHITE_PAWN) && file_has(pos, 2, WHITE_PAWN)) + file_has(pos, 1, WHITE_PAWN) +
                 (at(pos, 1, 6) == BLACK_PAWN || at(pos, 1, 5) == BLACK_PAWN) +
                 (at(pos, 0, 6) == BLACK_PAWN && file_has(pos, 2, BLACK_PAWN));
    }
    return SHELTER_BONUS * points;
}

// The square of a tallied slot; no piece tallied reads as a1.
[[nodiscard]] inline Square slot_square(const Square* squares, uint8_t slot) {
    return slot < PIECE_SLOTS ? squares[slot] : Square{0};
}

// The squares whose change by a quiet move of the side to move in pos can
// change a shelter or an early queen: its king's, its deciding queen's and,
// with the king on a shelter square, the rook corner and the pawn squares
// that square reads. A quiet move elsewhere leaves every term but the
// mover's table sum as it is; the other side's terms change only through a
// capture.
[[nodiscard]] uint64_t shelter_and_queen_squares(const Position& pos, const OpeningTally& t) {
    const bool white = side_to_move(pos) == WHITE;
    const Square king = white ? slot_square(pos.white_squares, t.white_king_slot)
                              : slot_square(pos.black_squares, t.black_king_slot);
    const uint8_t queen_slot = white ? t.white_queen_slot : t.black_queen_slot;
    uint64_t squares = square_bit(king);
    if (queen_slot < PIECE_SLOTS) squares |= square_bit((white ? pos.white_squares : pos.black_squares)[queen_slot]);
    const int home = white ? 0 : 7;
    const int forward = white ? 1 : -1;
    if (king == make_square(6, home) || king == make_square(7, home)) {
        squares |= index_bit(7 * 8 + home) | index_bit(6 * 8 + home + forward) | index_bit(6 * 8 + home + 2 * forward) |
                   index_bit(7 * 8 + home + forward) | index_bit(7 * 8 + home + 2 * forward);
    } else if (king == make_square(2, home) || king == make_square(1, home)) {
        squares |= index_bit(0 * 8 + home) | index_bit(1 * 8 + home) | index_bit(1 * 8 + home + forward) |
                   index_bit(1 * 8 + home + 2 * forward) | index_bit(0 * 8 + home + forward);
    }
    return squares;
}

// Steps 3 to 5 of the evaluation on a tally of pos: the bishop count and
// both shelters.
[[nodiscard]] int bishop_and_shelter_terms(const Position& pos, const OpeningTally& t) {
    int terms = 0;
    if (t.black_bishops > t.white_bishops) terms -= BISHOP_PAIR_BONUS;
    if (t.white_bishops > t.black_bishops) terms += BISHOP_PAIR_BONUS;
    terms += white_shelter_on_board(pos, slot_square(pos.white_squares, t.white_king_slot));
    terms -= black_shelter_on_board(pos, slot_square(pos.black_squares, t.black_king_slot));
    return terms;
}

// Whether the deciding queens of pos stand out early (step 6).
[[nodiscard]] inline uint8_t white_queen_out(const Position& pos, const OpeningTally& t) {
    return t.white_queens && square_rank(pos.white_squares[t.white_queen_slot]) >= 3;
}
[[nodiscard]] inline uint8_t black_queen_out(const Position& pos, const OpeningTally& t) {
    return t.black_queens && square_rank(pos.black_squares[t.black_queen_slot]) <= 4;
}

// Steps 3 to 7 on a finished tally of pos.
[[nodiscard]] int16_t finish_opening(const Position& pos, const OpeningTally& t) {
    const int tempo = side_to_move(pos) == WHITE ? TEMPO_BONUS : -TEMPO_BONUS;
    return wrap16(tempo + t.white_sum - t.black_sum + bishop_and_shelter_terms(pos, t) +
                  early_queen_terms(white_queen_out(pos, t), black_queen_out(pos, t)));
}

// The change of the mover's sum when a piece of kind goes from one square
// to another (its value cancels).
[[nodiscard]] inline int table_change(bool white, int kind, Square from, Square to) {
    const Table& table = SCORE_TABLES[white ? 0 : 1][kind];
    return table[board_index(to)] - table[board_index(from)];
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
    own_sum = wrap16(own_sum + table_change(white, kind, last.from, last.to));

    if (last.captured_slot >= PIECE_SLOTS) return 1;
    const Square taken = (white ? before.black_squares : before.white_squares)[last.captured_slot];
    if (taken == SQ_NONE) return 1;
    const int victim = piece_kind(before.board[board_index(taken)]);
    int16_t& their_sum = white ? t.black_sum : t.white_sum;
    their_sum = wrap16(their_sum - SCORE_TABLES[white ? 1 : 0][victim][board_index(taken)]);
    if (victim == BISHOP) {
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

// What one piece adds to the tally's walk of the lists, by piece byte (side
// and kind) and board index: material plus table entry in bits 0-15, one
// bishop in bits 16-23, one queen in bits 24-31. Sixteen pieces add up to
// less than 16 bits of score and 8 bits of each count, so the fields never
// carry into each other. 40 rows of 64, the rows of other bytes zero.
constexpr int PIECE_ROWS = (BLACK | KIND_MASK) + 1;
using PieceSteps = std::array<std::array<uint32_t, 64>, PIECE_ROWS>;
constexpr PieceSteps make_piece_steps() {
    PieceSteps steps{};
    for (int black = 0; black < 2; ++black)
        for (int kind = 0; kind < 8; ++kind)
            for (int index = 0; index < 64; ++index) {
                uint32_t step = static_cast<uint16_t>(SCORE_TABLES[black][kind][index]);
                if (kind == BISHOP) step |= 1u << 16;
                if (kind == QUEEN) step |= 1u << 24;
                steps[(black ? BLACK : WHITE) | kind][index] = step;
            }
    return steps;
}
constexpr PieceSteps PIECE_STEPS = make_piece_steps();
static_assert(PIECE_STEPS[BLACK | BISHOP][2 * 8 + 7] == ((1u << 16) | 316));  // c8

// opening_signed_tables.
using SignedTables = std::array<Table, PIECE_ROWS>;
static_assert(std::is_same_v<SignedTables, OpeningSignedTables>);
constexpr SignedTables make_signed_tables() {
    SignedTables tables{};
    for (int kind = 0; kind < 8; ++kind)
        for (int index = 0; index < 64; ++index) {
            tables[WHITE | kind][index] = SCORE_TABLES[0][kind][index];
            tables[BLACK | kind][index] = static_cast<int16_t>(-SCORE_TABLES[1][kind][index]);
        }
    return tables;
}

}  // namespace

constexpr OpeningSignedTables opening_signed_tables = make_signed_tables();

namespace {

// board_index of every square byte, 0 for the bytes that are no square.
constexpr std::array<uint8_t, 128> make_square_indexes() {
    std::array<uint8_t, 128> indexes{};
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank) indexes[make_square(file, rank)] = static_cast<uint8_t>(file * 8 + rank);
    return indexes;
}
constexpr std::array<uint8_t, 128> SQUARE_INDEXES = make_square_indexes();

// One walk of a side's list: returns the sum of its pieces' PIECE_STEPS and
// sets last_slot[piece byte] to the last slot holding that piece.
[[nodiscard]] uint32_t tally_list(const Position& pos, const Square* squares, uint8_t* last_slot) {
    uint32_t sum = 0;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        const Square sq = squares[i];
        if (sq == SQ_NONE) continue;
        const int index = SQUARE_INDEXES[sq];
        const Piece piece = pos.board[index];
        sum += PIECE_STEPS[piece][index];
        last_slot[piece] = static_cast<uint8_t>(i);
    }
    return sum;
}

}  // namespace

namespace {

// The terms the children of pos by quiet moves share, on a tally of pos
// whose fields above quiet_score are complete.
void set_quiet_terms(const Position& pos, OpeningTally& tally) {
    // A child reached by a quiet move off quiet_squares has these terms of
    // pos, with the other side to move.
    const int child_tempo = side_to_move(pos) == WHITE ? -TEMPO_BONUS : TEMPO_BONUS;
    tally.quiet_score = wrap16(child_tempo + tally.white_sum - tally.black_sum + bishop_and_shelter_terms(pos, tally));
    tally.white_queen_out = white_queen_out(pos, tally);
    tally.black_queen_out = black_queen_out(pos, tally);
    tally.quiet_squares = shelter_and_queen_squares(pos, tally);
}

}  // namespace

// Step 2 of the evaluation, each side's list in slot order (the sums wrap
// the same in any order).
void tally_opening_lists(const Position& pos, OpeningTally& tally) {
    uint8_t last_slot[PIECE_ROWS];
    std::memset(last_slot, PIECE_SLOTS, sizeof last_slot);
    const uint32_t white = tally_list(pos, pos.white_squares, last_slot);
    const uint32_t black = tally_list(pos, pos.black_squares, last_slot);
    tally.white_sum = wrap16(static_cast<int>(white & 0xFFFFu));
    tally.black_sum = wrap16(static_cast<int>(black & 0xFFFFu));
    tally.white_bishops = static_cast<uint8_t>(white >> 16);
    tally.black_bishops = static_cast<uint8_t>(black >> 16);
    tally.white_queens = static_cast<uint8_t>(white >> 24);
    tally.black_queens = static_cast<uint8_t>(black >> 24);
    tally.white_queen_slot = last_slot[WHITE | QUEEN];
    tally.black_queen_slot = last_slot[BLACK | QUEEN];
    tally.white_king_slot = last_slot[WHITE | KING];
    tally.black_king_slot = last_slot[BLACK | KING];
}

void tally_opening(const Position& pos, OpeningTally& tally) {
    tally_opening_lists(pos, tally);
    set_quiet_terms(pos, tally);
}

// The lists' part follows the move as at a leaf; the quiet terms are read
// on the board of after.
void tally_opening_after(const Position& before, const OpeningTally& lists, const Position& after, const Move& last,
                         OpeningTally& tally) {
    tally = lists;
    if (!follow_move(before, last, tally)) {
        tally_opening(after, tally);
        return;
    }
    set_quiet_terms(after, tally);
    if constexpr (VERIFY_BUILD) {
        OpeningTally full;
        tally_opening(after, full);
        if (std::memcmp(&full, &tally, sizeof tally) != 0) std::abort();
    }
}

void tally_opening_lists_after(const Position& before, const OpeningTally& lists, const Position& after,
                               const Move& last, OpeningTally& out) {
    out = lists;
    if (!follow_move(before, last, out)) {
        tally_opening_lists(after, out);
        return;
    }
    if constexpr (VERIFY_BUILD) {
        OpeningTally full;
        tally_opening_lists(after, full);
        if (std::memcmp(&full, &out, offsetof(OpeningTally, quiet_score)) != 0) std::abort();
    }
}

// Scores pos from White's side: mate or stalemate first, then the tally of
// both lists into eval2_scratch, the tables, bishop count, both shelters,
// early queens and the tempo. The leaves take the same figures from their
// parent's tally (score_opening_after), which the verifying build checks
// against this.
int16_t evaluate_opening(const Position& pos) {
    // Step 1. Mate and stalemate, as in the general evaluation.
    if (int16_t over = 0; game_over_score(pos, over)) return over;

    // Step 2. Tally, White's slot i before Black's slot i.
    OpeningScratch& s = *eval2_scratch;
    s = OpeningScratch{};
    int16_t w = 0;
    int16_t b = 0;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        if (pos.white_squares[i] != SQ_NONE) w = wrap16(w + tally_white(pos, pos.white_squares[i], s));
        if (pos.black_squares[i] != SQ_NONE) b = wrap16(b + tally_black(pos, pos.black_squares[i], s));
    }

    // Step 3. More bishops than the other side, counting every bishop.
    if (s.black_bishops > s.white_bishops) b = wrap16(b + BISHOP_PAIR_BONUS);
    if (s.white_bishops > s.black_bishops) w = wrap16(w + BISHOP_PAIR_BONUS);

    // Steps 4 and 5. King shelter; no king tallied reads as a1.
    w = wrap16(w + white_shelter(pos, s));
    b = wrap16(b + black_shelter(pos, s));

    // Step 6. A queen out early: the last queen tallied decides.
    if (s.white_queens && square_rank(s.white_queen_square) >= 3) w = wrap16(w - (EARLY_QUEEN_COST + black_piece_count));
    if (s.black_queens && square_rank(s.black_queen_square) <= 4) b = wrap16(b - (EARLY_QUEEN_COST + white_piece_count));

    // Step 7.
    const int16_t tempo = side_to_move(pos) == WHITE ? TEMPO_BONUS : static_cast<int16_t>(-TEMPO_BONUS);
    return wrap16(tempo + w - b);
}

// A quiet move off the parent's quiet_squares changes only the mover's sum;
// any other move follows the tally and finishes it on the board of after.
int16_t score_opening_after(const Position& before, const OpeningTally& tally, const Position& after,
                            const Move& last) {
    if (int16_t score = 0; quiet_opening_score(before, tally, last, score)) {
        if constexpr (VERIFY_BUILD) {
            OpeningTally full;
            tally_opening(after, full);
            if (score != finish_opening(after, full)) std::abort();
        }
        return score;
    }
    OpeningTally t = tally;
    if (!follow_move(before, last, t)) {
        tally_opening(after, t);
    } else if constexpr (VERIFY_BUILD) {
        OpeningTally full;
        tally_opening(after, full);
        if (std::memcmp(&full, &t, offsetof(OpeningTally, quiet_score)) != 0) std::abort();
    }
    return finish_opening(after, t);
}
