// The leaf search: the last plies of every line, searched move by move from
// the capture and promotion buckets, and the static score at the depth limit
// with its correction for a piece that has just captured onto danger.
#include <cassert>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

// The bucket and the index inside it of the move whose subtree is being
// searched at each leaf-search ply; the leaf reads those of the ply above it
// to find the move that led to it. Only plies 6 and 7 ever write them.
uint32_t ply_bucket_cursor[MAX_PLY];
uint32_t ply_move_cursor[MAX_PLY];

namespace {

// The static score at the depth limit. The move that led here is taken as
// lost when it captured or promoted onto a square the opponent attacks:
// its piece's value goes to the other side, unless the score is a mate.
[[nodiscard]] int16_t leaf_score(const Position& pos, int ply) {
    int correction = 0;
    const uint32_t bucket = ply_bucket_cursor[ply - 1];
    if (bucket < QUIET_BUCKET) {
        const Move& last = ply_buckets[ply - 1].lists[bucket].moves[ply_move_cursor[ply - 1]];
        const Position& before = ply_positions[ply - 2];
        if (is_attacked(before, last.to)) correction = PIECE_VALUE[piece_kind(piece_on(before, last.from))];
    }

    white_piece_count = count_slots(pos.white_squares);
    black_piece_count = count_slots(pos.black_squares);
    const int16_t score =
        white_piece_count + black_piece_count <= EVAL_SWITCH_PIECES ? evaluate(pos) : evaluate_opening(pos);

    if (score > MATE_BAND || score < -MATE_BAND) return score;
    return static_cast<int16_t>(side_to_move(pos) == WHITE ? score + correction : score - correction);
}

}  // namespace

// Steps: 1. the leaf; 2. generate, with the mate or stalemate score when
// there is no move; 3. bucket the moves; 4. search them bucket by bucket,
// fail-hard, a child equal to the bound cutting off.
int16_t leaf_search(Position& pos, int ply, int16_t alpha, int16_t beta) {
    ++search_nodes;
    // The cursors and the ply stacks end at MAX_PLY; search_depth is 7 or 8.
    assert(ply >= LEAF_SEARCH_PLY && ply < MAX_PLY);
    if (ply >= search_depth || ply >= MAX_PLY - 1) return leaf_score(pos, ply);

    MoveList& list = ply_moves[ply];
    generate_moves(pos, list);
    if (list.move_count == 0) return no_move_score(pos, list, ply);

    Position& work = ply_positions[ply];
    work = pos;
    bucket_moves(ply);

    const bool white = side_to_move(pos) == WHITE;
    const MoveList* buckets = ply_buckets[ply].lists;
    for (uint32_t k = 0; k < PLY_BUCKETS; ++k) {
        ply_bucket_cursor[ply] = k;
        const MoveList& bucket = buckets[k];
        for (uint32_t j = 0; j < bucket.move_count; ++j) {
            ply_move_cursor[ply] = j;
            make_move(work, bucket.moves[j]);
            const int16_t score = leaf_search(work, ply + 1, alpha, beta);
            if (narrow_window(white, score, alpha, beta)) return cut_bound(white, alpha, beta);
            work = pos;
        }
    }
    return white ? alpha : beta;
}
