// The middle plies of the search: alpha_beta at plies 3 and 4 with the
// threat ordering, and frontier_search at ply 5 with the capture buckets.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

// The node procedure shared by the middle plies; Child is the search of the
// next ply. Fail-hard: a child equal to the bound cuts off and the bound is
// returned. Moves are undone by copying the position back.
template <int16_t (*Child)(Position&, int, int16_t, int16_t)>
[[nodiscard]] int16_t search_moves(const Position& pos, int ply, int16_t alpha, int16_t beta) {
    const bool white = side_to_move(pos) == WHITE;
    const MoveList& list = ply_moves[ply];
    Position& work = ply_positions[ply];
    const int count = list.move_count;
    // The frontier's children may be nodes whose children are leaves.
    const bool carry = Child == leaf_search && above_leaf_parents(ply);
    if (carry) leaf_grandparent.lists_tallied = leaf_grandparent.general_tallied = false;
    for (int i = 0; i < count; ++i) {
        make_move(work, list.moves[i]);
        if (carry) leaf_grandparent.parent = &pos, leaf_grandparent.move = &list.moves[i];
        const int16_t score = Child(work, ply + 1, alpha, beta);
        leaf_grandparent.parent = nullptr;
        if (narrow_window(white, score, alpha, beta, ply, list.moves[i])) return cut_bound(white, alpha, beta);
        work = pos;
    }
    return white ? alpha : beta;
}

}  // namespace

// Steps: 1. the depth limit; 2. generate, with the mate or stalemate score
// when there is no move; 3. copy and order by threats; 4. search the moves.
int16_t alpha_beta(Position& pos, int ply, int16_t alpha, int16_t beta) {
    ++search_nodes;
    if (int16_t result = 0; !prepare_node(pos, ply, order_ply_moves, result)) return result;
    if (ply + 1 < FRONTIER_PLY) return search_moves<alpha_beta>(pos, ply, alpha, beta);
    return search_moves<frontier_search>(pos, ply, alpha, beta);
}

// As alpha_beta, with the cheap capture and promotion order and the leaf
// search below.
int16_t frontier_search(Position& pos, int ply, int16_t alpha, int16_t beta) {
    ++search_nodes;
    if (int16_t result = 0; !prepare_node(pos, ply, order_moves, result)) return result;
    return search_moves<leaf_search>(pos, ply, alpha, beta);
}
