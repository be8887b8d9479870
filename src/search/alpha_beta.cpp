// The middle plies of the search: alpha_beta at plies 3 and 4 with the
// threat ordering, and frontier_search at ply 5 with the capture buckets.
#include <cstdlib>
#include <cstring>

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
    // The frontier's children may be nodes whose children are leaves, and
    // the children of the node above them the nodes above those.
    const bool carry = Child == leaf_search && above_leaf_parents(ply);
    const bool carry_above = above_leaf_grandparents(ply);
    if (carry) start_leaf_grandparent();
    if (carry_above) leaf_great_grandparent.lists_tallied = leaf_great_grandparent.general_tallied = false;
    for (int i = 0; i < count; ++i) {
        make_move(work, list.moves[i]);
        if (carry) leaf_grandparent.parent = &pos, leaf_grandparent.move = &list.moves[i];
        if (carry_above) leaf_great_grandparent.parent = &pos, leaf_great_grandparent.move = &list.moves[i];
        const int16_t score = Child(work, ply + 1, alpha, beta);
        leaf_grandparent.parent = nullptr;
        leaf_great_grandparent.parent = nullptr;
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

namespace {

// One child of the staged frontier: played on the ply's copy, searched, the
// copy restored. 1 on a cut-off.
[[nodiscard]] inline int search_frontier_child(const Position& pos, Position& work, int ply, const Move& move,
                                               bool carry, bool carry_above, int16_t& alpha, int16_t& beta) {
    make_move(work, move);
    if (carry) leaf_grandparent.parent = &pos, leaf_grandparent.move = &move;
    if (carry_above) leaf_great_grandparent.parent = &pos, leaf_great_grandparent.move = &move;
    const int16_t score = leaf_search(work, ply + 1, alpha, beta);
    leaf_grandparent.parent = nullptr;
    leaf_great_grandparent.parent = nullptr;
    if (narrow_window(side_to_move(pos) == WHITE, score, alpha, beta, ply, move)) return 1;
    work = pos;
    return 0;
}

// The frontier in two stages, as the nodes whose children are leaves: the
// captures and promotions straight into order_moves' buckets, then the quiet
// moves a piece at a time, each piece's searched before the next is
// generated. A node the stage does not cover returns 0 and is searched as
// before.
[[nodiscard]] int staged_frontier(const Position& pos, int ply, int16_t alpha, int16_t beta, int16_t& result) {
    BucketSet& set = ply_buckets[ply];
    QuietStage stage;
    const int captures = generate_capture_stage(pos, set, stage, true);
    if (captures < 0) return 0;
    if constexpr (VERIFY_BUILD) {
        MoveList& full = ply_moves[ply];
        generate_moves(pos, full);
        ply_positions[ply] = pos;
        order_moves(ply);
        MoveList quiets;
        generate_quiet_stage(pos, stage, quiets);
        int k = 0;
        for (int b = 0; b < QUIET_BUCKET; ++b)
            for (int j = 0; j < set.lists[b].move_count; ++j)
                if (std::memcmp(&set.lists[b].moves[j], &full.moves[k++], sizeof(Move)) != 0) std::abort();
        if (k != captures || k + quiets.move_count != full.move_count ||
            std::memcmp(quiets.moves, full.moves + k, quiets.move_count * sizeof(Move)) != 0)
            std::abort();
    }
    const bool white = side_to_move(pos) == WHITE;
    Position& work = ply_positions[ply];
    work = pos;
    const bool carry = above_leaf_parents(ply);
    const bool carry_above = above_leaf_grandparents(ply);
    if (carry) start_leaf_grandparent();
    if (carry_above) leaf_great_grandparent.lists_tallied = leaf_great_grandparent.general_tallied = false;
    for (int b = 0; b < QUIET_BUCKET; ++b) {
        const MoveList& bucket = set.lists[b];
        for (int j = 0; j < bucket.move_count; ++j)
            if (search_frontier_child(pos, work, ply, bucket.moves[j], carry, carry_above, alpha, beta)) {
                result = cut_bound(white, alpha, beta);
                return 1;
            }
    }
    MoveList& quiets = set.lists[QUIET_BUCKET];
    quiets.mate_flag = quiets.check_flag = 0;
    int count = 0;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const int start = count;
        count = generate_piece_quiets(pos, stage, slot, quiets, count);
        quiets.move_count = static_cast<uint16_t>(count);
        for (int j = start; j < count; ++j)
            if (search_frontier_child(pos, work, ply, quiets.moves[j], carry, carry_above, alpha, beta)) {
                result = cut_bound(white, alpha, beta);
                return 1;
            }
    }
    // Not in check: no move at all is a stalemate.
    result = captures == 0 && count == 0 ? 0 : (white ? alpha : beta);
    return 1;
}

}  // namespace

// As alpha_beta, with the cheap capture and promotion order and the leaf
// search below. In a regular tree the moves are generated in two stages
// (staged_frontier) where the stage covers the node.
int16_t frontier_search(Position& pos, int ply, int16_t alpha, int16_t beta) {
    ++search_nodes;
    if (regular_tree && ply < search_depth) {
        pv_clear(ply);
        if (int16_t result = 0; staged_frontier(pos, ply, alpha, beta, result)) return result;
    }
    if (int16_t result = 0; !prepare_node(pos, ply, order_moves, result)) return result;
    return search_moves<leaf_search>(pos, ply, alpha, beta);
}
