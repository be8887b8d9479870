// The first two plies below the root: ply1_search and ply2_search, which
// record the line being searched and, at ply 2, reuse the stored score of
// the line with the root side's two moves swapped.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "store/store.h"

// The node procedure with the threat ordering; each reply is written into
// the middle entry of both line keys before it is searched.
int16_t ply1_search(Position& pos, int ply, int16_t alpha, int16_t beta) {
    ++search_nodes;
    if (search_watch.tick != nullptr) search_watch.tick();
    int16_t result = 0;
    if (!prepare_node(pos, ply, order_ply_moves, result)) return result;

    const bool white = side_to_move(pos) == WHITE;
    MoveList& list = ply_moves[ply];
    Position& work = ply_positions[ply];
    const int count = list.move_count;
    for (int i = 0; i < count; ++i) {
        Move& move = list.moves[i];
        move.score = 0;
        path_key.key.moves[1] = move;
        reverse_path_key.moves[1] = move;
        make_move(work, move);
        const int16_t score = ply2_search(work, ply + 1, alpha, beta);
        if (narrow_window(white, score, alpha, beta, ply, move)) return cut_bound(white, alpha, beta);
        work = pos;
    }
    return white ? alpha : beta;
}

// Steps for each second move of the root side:
// 1. write it into the line keys;
// 2. the same piece as the root move: search, and store nothing;
// 3. the swapped line is stored: its score stands for the search;
// 4. otherwise search, and store the value when it improved the bound or
//    the bound when it cut off.
int16_t ply2_search(Position& pos, int ply, int16_t alpha, int16_t beta) {
    ++search_nodes;
    if (search_watch.tick != nullptr) search_watch.tick();
    int16_t result = 0;
    if (!prepare_node(pos, ply, order_ply_moves, result)) return result;

    const bool white = side_to_move(pos) == WHITE;
    MoveList& list = ply_moves[ply];
    Position& work = ply_positions[ply];
    const int count = list.move_count;
    for (int i = 0; i < count; ++i) {
        Move& move = list.moves[i];
        move.score = 0;
        path_key.key.moves[2] = move;
        reverse_path_key.moves[0] = move;
        path_key.score = 0;

        if (move.slot == path_key.key.moves[0].slot) {
            make_move(work, move);
            const int16_t score = alpha_beta(work, ply + 1, alpha, beta);
            if (narrow_window(white, score, alpha, beta, ply, move)) return cut_bound(white, alpha, beta);
            work = pos;
            continue;
        }

        const int16_t stored = score_tree_find(reverse_path_key);
        if (stored != NO_SCORE) {
            // What lies below the stored line is not known here.
            if (narrow_window<true>(white, stored, alpha, beta, ply, move)) return cut_bound(white, alpha, beta);
            continue;
        }

        make_move(work, move);
        const int16_t score = alpha_beta(work, ply + 1, alpha, beta);
        path_key.score = score;
        if (white) {
            if (score >= beta) {
                path_key.score = beta;
                score_tree_insert();
                return beta;
            }
            if (score > alpha) {
                score_tree_insert();
                alpha = score;
                pv_extend(ply, move);
            }
        } else {
            if (score <= alpha) {
                path_key.score = alpha;
                score_tree_insert();
                return alpha;
            }
            if (score < beta) {
                score_tree_insert();
                beta = score;
                pv_extend(ply, move);
            }
        }
        work = pos;
    }
    return white ? alpha : beta;
}
