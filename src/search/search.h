// Search: the search functions by ply, the root move ordering and the choice
// of the move to play (think).
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

// ---------------------------------------------------------------- constants

constexpr int16_t ROOT_WINDOW = 32000;
constexpr int16_t MATE_BAND = 13999;
constexpr int FRONTIER_PLY = 5;
constexpr int LEAF_SEARCH_PLY = 6;

// ---------------------------------------------------------------- globals

extern uint32_t ply_bucket_cursor[9];  // the bucket of the move being searched at each leaf-search ply
extern uint32_t ply_move_cursor[9];    // its index inside that bucket
extern uint64_t search_nodes;          // calls of the search functions since think began

// ---------------------------------------------------------------- search functions

// The score of a side to move with no legal move at a ply: mated nearer the
// root is worth more to the winner; a stalemate is 0.
[[nodiscard]] inline int16_t no_move_score(const Position& pos, const MoveList& list, int ply) {
    if (!list.mate_flag) return 0;
    const int mated = MATE_STEP * ply - MATE_SCORE;
    return static_cast<int16_t>(side_to_move(pos) == WHITE ? mated : -mated);
}

// The fail-hard step every node takes after a child's score: 1 on a cut-off
// (a score equal to the bound cuts off too), after which the node returns
// cut_bound; otherwise the side to move's bound is narrowed.
[[nodiscard]] inline int narrow_window(bool white, int16_t score, int16_t& alpha, int16_t& beta) {
    if (white) {
        if (score >= beta) return 1;
        if (score > alpha) alpha = score;
    } else {
        if (score <= alpha) return 1;
        if (score < beta) beta = score;
    }
    return 0;
}
[[nodiscard]] inline int16_t cut_bound(bool white, int16_t alpha, int16_t beta) { return white ? beta : alpha; }

// The first steps of every node below the root: the depth limit, the moves
// (with the mate or stalemate score when there are none), the ply's working
// copy and its ordering. 1 when there are moves to search; 0 with the node's
// score in result.
[[nodiscard]] inline int prepare_node(const Position& pos, int ply, void (*order)(int), int16_t& result) {
    if (ply >= search_depth) {
        result = evaluate(pos);
        return 0;
    }
    MoveList& list = ply_moves[ply];
    generate_moves(pos, list);
    if (list.move_count == 0) {
        result = no_move_score(pos, list, ply);
        return 0;
    }
    ply_positions[ply] = pos;
    order(ply);
    return 1;
}

// Each takes the position at its ply, the ply and the window; fail-hard,
// White maximises. The position is a ply_positions entry or the root copy.
[[nodiscard]] int16_t leaf_search(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t frontier_search(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t alpha_beta(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t ply1_search(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t ply2_search(Position& pos, int ply, int16_t alpha, int16_t beta);

// Orders ply_moves[ply] for the root: the threat ordering, with the quiet
// moves evaluated and sorted for the side to move when no minor is in play.
void order_root_moves(int ply);

// The depth of a search from a root with move_count legal moves and
// piece_count pieces of both sides (kings included): 8 plies in quiet
// endgames, else 7.
[[nodiscard]] constexpr int16_t root_search_depth(int move_count, int piece_count) {
    return move_count <= 24 && piece_count <= 16 ? 8 : 7;
}

// Plays the pending move, searches, leaves ply_moves[0] best first with each
// move's score and writes the chosen move (or "0000") into move_text.
void think(char* move_text);
