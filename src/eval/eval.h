// Evaluation: the general static evaluation and the opening evaluation, both
// White-based signed 16-bit centipawns, with the score constants they share.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "board/board.h"

// ---------------------------------------------------------------- constants

constexpr int16_t MATE_SCORE = 15000;
constexpr int16_t MATE_STEP = 15;
constexpr int16_t TEMPO_BONUS = 11;
constexpr int EARLY_QUEEN_COST = 3;  // plus the other side's piece count
constexpr int EVAL_SWITCH_PIECES = 24;

// Piece values by kind: index 0 (none), KING .. PAWN.
constexpr int16_t PIECE_VALUE[8] = {0, 0, 900, 450, 300, 300, 100, 0};

// 16-bit wrap-around: sums are formed in int and narrowed here, never by
// relying on signed overflow.
[[nodiscard]] constexpr int16_t wrap16(int value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(value) & 0xFFFFu));
}

// ---------------------------------------------------------------- scratch records

// Tally of evaluate, cleared at every call (108 bytes, layout fixed).
struct EvalScratch {
    uint8_t white_pawns_per_file[8];
    uint8_t white_pawn_ranks[8];     // bit r: a White pawn on rank r
    uint8_t white_front_pawn[8];     // highest rank of a White pawn, 0 = none
    uint8_t black_pawns_per_file[8];
    uint8_t black_pawn_ranks[8];     // bit 7-r: a Black pawn on rank r
    uint8_t black_front_pawn[8];     // highest 7-r of a Black pawn, 0 = none
    uint8_t white_pawns_per_rank[8];
    uint8_t black_pawns_per_rank[8];
    uint8_t black_rooks_per_file[8];
    uint8_t white_rooks_per_file[8];
    uint8_t black_rooks_per_rank[8];
    uint8_t white_rooks_per_rank[8];
    Square white_king_square;
    Square black_king_square;
    Square white_bishop_squares[2];  // first two White bishops in slot order
    Square black_bishop_squares[2];
    uint8_t white_bishops;
    uint8_t black_bishops;
    uint8_t white_queens;
    uint8_t black_queens;
    uint8_t white_rooks;
    uint8_t black_rooks;
};
static_assert(sizeof(EvalScratch) == 108);

// Tally of evaluate_opening, cleared at every call (24 bytes).
struct OpeningScratch {
    uint8_t white_pawn_ranks[8];
    uint8_t black_pawn_ranks[8];
    Square white_queen_square;
    Square black_queen_square;
    Square white_king_square;
    Square black_king_square;
    uint8_t white_bishops;
    uint8_t black_bishops;
    uint8_t white_queens;
    uint8_t black_queens;
};
static_assert(sizeof(OpeningScratch) == 24);

// The opening evaluation's tally of one position: the part a plain move
// changes by a few table entries, so that the evaluation of each child is
// built from its parent's tally and the move (score_opening_after), and
// what the children by a quiet move of the side to move share.
struct OpeningTally {
    int16_t white_sum;  // material plus table entries, wrapped to 16 bits
    int16_t black_sum;
    uint8_t white_bishops;
    uint8_t black_bishops;
    uint8_t white_queens;
    uint8_t black_queens;
    uint8_t white_queen_slot;  // the last queen tallied (the one that decides), PIECE_SLOTS for none
    uint8_t black_queen_slot;
    uint8_t white_king_slot;   // the last king tallied, PIECE_SLOTS for none
    uint8_t black_king_slot;
    // Above, what a move follows; below, fixed for the children of one position.
    int16_t quiet_score;       // a quiet child's score but its mover's table change and the early queens, wrapped
    uint8_t white_queen_out;   // 1: the deciding queen pays the early-queen cost
    uint8_t black_queen_out;
    uint64_t quiet_squares;    // board indexes (bit i: index i) a quiet move must not touch to keep them
};
static_assert(sizeof(OpeningTally) == 24);

// One side's pawn terms in the general evaluation: they change only when a
// pawn moves or is taken (6 bytes).
struct PawnSideTerms {
    int16_t passed_sum;  // the passed pawns' terms without the king term
    uint8_t doubled;     // files with two or more pawns
    uint8_t passed;      // bit f: the front pawn of file f is passed with a clear side
    uint8_t files;       // bit f: a pawn on file f
    uint8_t ranks;       // bit r: a pawn on rank r
};
static_assert(sizeof(PawnSideTerms) == 6);

// One side's part of the general evaluation's tally of a position, followed
// through a move like OpeningTally. Pawns and rooks are kept as sets of
// squares (bit file * 8 + rank), the kings and the first two bishops by their
// slots; the rook lines change when a rook or an own pawn moves or is taken
// (32 bytes, no padding, so that two tallies compare whole).
struct GeneralSide {
    uint64_t pawns;
    uint64_t rooks;
    int16_t sum;  // material, wrapped to 16 bits
    PawnSideTerms pawn_terms;
    uint8_t open_files;       // bit f: a rook on file f, no own pawn there
    uint8_t open_ranks;       // bit r: the same for rank r
    uint8_t bishops;
    uint8_t queens;
    uint8_t bishop_slots[2];  // the first two bishops in slot order, PIECE_SLOTS where there is none
    uint8_t king_slot;        // the last king tallied, PIECE_SLOTS for none
    uint8_t unused;           // always 0
};
static_assert(sizeof(GeneralSide) == 32);

struct GeneralTally {
    GeneralSide white;
    GeneralSide black;
};
static_assert(sizeof(GeneralTally) == 64);
static_assert(std::has_unique_object_representations_v<GeneralTally>);

extern EvalScratch* eval_scratch;
extern OpeningScratch* eval2_scratch;

// ---------------------------------------------------------------- search figures the evaluations read

// Set by the search (think, and the leaf search at every leaf); defined with it.
extern int16_t search_depth;   // 7 or 8
extern int white_piece_count;  // occupied slots of the piece lists
extern int black_piece_count;

// ---------------------------------------------------------------- evaluations

// The first step of both evaluations: 1 when the side to move is mated or
// stalemated, with its score in score (a mate counts from the search depth,
// not from the ply where it is found), else 0. game_over_after reads the
// answer of probe_legal_move_after(before, after, last, checkers) instead,
// checkers being checkers_after(before, after, last).
[[nodiscard]] int game_over_score(const Position& pos, int16_t& score);
[[nodiscard]] int game_over_after(const Position& before, const Position& after, const Move& last,
                                  AttackInfo checkers, int16_t& score);

// Both read search_depth, white_piece_count and black_piece_count (set by the
// search) and recount nothing.
[[nodiscard]] int16_t evaluate(const Position& pos);
[[nodiscard]] int16_t evaluate_opening(const Position& pos);

// The evaluations of after = before with last played, where the side that
// did not move in before was not in check there (as at every leaf of a
// regular tree: the leaf search calls them only when regular_tree is set),
// without their first step: they equal evaluate(after) and
// evaluate_opening(after) whenever after's side to move has a legal move,
// and the caller decides whether the mate test is needed (game_over_after).
// Each starts from tally, before's tally_general or tally_opening, rather
// than the lists.
[[nodiscard]] int16_t score_after(const Position& before, const GeneralTally& tally, const Position& after,
                                  const Move& last);
// Material plus table entry of the opening evaluation by piece byte (side
// and kind) and board index, with White's sign: what a piece there adds to
// the score, Black's subtracted. The rows of other bytes are zero.
using OpeningSignedTables = std::array<std::array<int16_t, 64>, (BLACK | KIND_MASK) + 1>;
extern const OpeningSignedTables opening_signed_tables;

// The opening evaluation's early-queen terms, White's sign, with the piece
// counts of the search: a queen out early costs its side 3 plus the other
// side's count.
[[nodiscard]] inline int early_queen_terms(uint8_t white_out, uint8_t black_out) {
    return (black_out ? EARLY_QUEEN_COST + white_piece_count : 0) - (white_out ? EARLY_QUEEN_COST + black_piece_count : 0);
}

// score_opening_after(before, tally, after, last) from before alone, for a
// move that takes nothing, promotes nothing and touches no square of
// tally.quiet_squares: 1 with the score in score, else 0. Such a move
// changes only its mover's table entry. Inline, as every quiet leaf of the
// opening evaluation asks it.
[[nodiscard]] inline int quiet_opening_score(const Position& before, const OpeningTally& tally, const Move& last,
                                             int16_t& score) {
    const int from = board_index(last.from);
    const int to = board_index(last.to);
    if (last.captured_slot < PIECE_SLOTS || last.promotion != 0 ||
        (tally.quiet_squares & ((uint64_t{1} << from) | (uint64_t{1} << to))))
        return 0;
    const auto& table = opening_signed_tables[before.board[from]];
    int quiet = tally.quiet_score + table[to] - table[from];
    if (tally.white_queen_out | tally.black_queen_out)
        quiet += early_queen_terms(tally.white_queen_out, tally.black_queen_out);
    score = wrap16(quiet);
    return 1;
}
// The same with the mate test first: evaluate(after) and evaluate_opening(after).
[[nodiscard]] int16_t evaluate_after(const Position& before, const GeneralTally& tally, const Position& after,
                                     const Move& last);
[[nodiscard]] int16_t evaluate_opening_after(const Position& before, const OpeningTally& tally, const Position& after,
                                             const Move& last);
void tally_general(const Position& pos, GeneralTally& tally);
// tally_general(after) into out from tally, before's, as the leaves follow
// it (after = before with last played, before a node of a regular tree).
void tally_general_after(const Position& before, const GeneralTally& tally, const Position& after, const Move& last,
                         GeneralTally& out);
[[nodiscard]] int16_t score_opening_after(const Position& before, const OpeningTally& tally, const Position& after,
                                          const Move& last);
void tally_opening(const Position& pos, OpeningTally& tally);
// The fields of tally_opening above quiet_score (what a move follows), from
// the lists.
void tally_opening_lists(const Position& pos, OpeningTally& tally);
// tally_opening(after) from lists, tally_opening_lists(before), where after
// = before with last played and before is a node of a regular tree (its side
// not to move not in check, one king a side): the lists' part follows the
// move, and is counted again only where it cannot (a promotion, a king or the
// deciding queen taken).
void tally_opening_after(const Position& before, const OpeningTally& lists, const Position& after, const Move& last,
                         OpeningTally& tally);
// tally_opening_lists(after) into out from lists, tally_opening_lists(before),
// under tally_opening_after's assumptions: the quiet terms are not set.
void tally_opening_lists_after(const Position& before, const OpeningTally& lists, const Position& after,
                               const Move& last, OpeningTally& out);
