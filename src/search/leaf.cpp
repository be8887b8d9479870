// The leaf search: the last plies of every line, searched move by move from
// the capture and promotion buckets, and the static score at the depth limit
// with its correction for a piece that has just captured onto danger.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

// The bucket and the index inside it of the move whose subtree is being
// searched at each leaf-search ply; the leaf reads those of the ply above it
// to find the move that led to it. Only plies 6 and 7 ever write them.
uint32_t ply_bucket_cursor[MAX_PLY];
uint32_t ply_move_cursor[MAX_PLY];

LeafGrandparent leaf_grandparent{};

namespace {

// The value of the piece that made last, when it captured or promoted onto
// a square the opponent attacks in before, the position it was played from.
[[nodiscard]] int capture_correction(const Position& before, const Move& last) {
    return is_attacked(before, last.to) ? PIECE_VALUE[piece_kind(piece_on(before, last.from))] : 0;
}

// The correction goes to the other side, unless the score is a mate.
[[nodiscard]] int16_t corrected(const Position& pos, int16_t score, int correction) {
    if (score > MATE_BAND || score < -MATE_BAND) return score;
    return static_cast<int16_t>(side_to_move(pos) == WHITE ? score + correction : score - correction);
}

// The static score at the depth limit. The move that led here is taken as
// lost when it captured or promoted onto a square the opponent attacks:
// its piece's value goes to the other side, unless the score is a mate.
[[nodiscard]] int16_t leaf_score(const Position& pos, int ply) {
    int correction = 0;
    const uint32_t bucket = ply_bucket_cursor[ply - 1];
    if (bucket < QUIET_BUCKET) {
        const Move& last = ply_buckets[ply - 1].lists[bucket].moves[ply_move_cursor[ply - 1]];
        correction = capture_correction(ply_positions[ply - 2], last);
    }

    white_piece_count = count_slots(pos.white_squares);
    black_piece_count = count_slots(pos.black_squares);
    const int16_t score =
        white_piece_count + black_piece_count <= EVAL_SWITCH_PIECES ? evaluate(pos) : evaluate_opening(pos);

    return corrected(pos, score, correction);
}


// What a node whose children are all leaves carries to each of them: its
// piece counts and, once a child needs an evaluation, that evaluation's tally.
struct LeafParent {
    int white_count;
    int black_count;
    bool opening_tallied;
    bool general_tallied;
    OpeningTally opening;
    GeneralTally general;
    const Position* grandparent;  // the node above, as grandparent.parent when this node started
    const Move* move;             // the move from it to this node
};

// The opening tally of parent, a node whose children are leaves: followed
// from the node above when parent was reached from it in the leaf search.
void tally_leaf_parent(const Position& parent, LeafParent& carried) {
    if (carried.grandparent == nullptr) {
        tally_opening(parent, carried.opening);
        return;
    }
    if (!leaf_grandparent.lists_tallied) {
        tally_opening_lists(*carried.grandparent, leaf_grandparent.lists);
        leaf_grandparent.lists_tallied = true;
    }
    tally_opening_after(*carried.grandparent, leaf_grandparent.lists, parent, *carried.move, carried.opening);
}

// The same for the general tally.
void tally_leaf_parent_general(const Position& parent, LeafParent& carried) {
    if (carried.grandparent == nullptr) {
        tally_general(parent, carried.general);
        return;
    }
    if (!leaf_grandparent.general_tallied) {
        tally_general(*carried.grandparent, leaf_grandparent.general);
        leaf_grandparent.general_tallied = true;
    }
    tally_general_after(*carried.grandparent, leaf_grandparent.general, parent, *carried.move, carried.general);
}

// leaf_score for the leaf reached by last from parent, the node at ply - 1:
// the piece counts follow from the parent's and the evaluation from its
// tally and the move.
[[nodiscard]] int16_t child_leaf_score(const Position& parent, LeafParent& carried, const Position& pos,
                                       const Move& last, uint32_t bucket, int ply) {
    const int correction = bucket < QUIET_BUCKET ? capture_correction(ply_positions[ply - 2], last) : 0;

    const bool white = side_to_move(parent) == WHITE;
    const int taken = last.captured_slot < PIECE_SLOTS && opponent_squares(parent)[last.captured_slot] != SQ_NONE;
    white_piece_count = carried.white_count - (white ? 0 : taken);
    black_piece_count = carried.black_count - (white ? taken : 0);
    if constexpr (VERIFY_BUILD) {
        if (white_piece_count != count_slots(pos.white_squares) || black_piece_count != count_slots(pos.black_squares))
            std::abort();
    }

    int16_t score = 0;
    if (white_piece_count + black_piece_count <= EVAL_SWITCH_PIECES) {
        if (!carried.general_tallied) {
            tally_leaf_parent_general(parent, carried);
            carried.general_tallied = true;
        }
        score = evaluate_after(parent, carried.general, pos, last);
    } else {
        if (!carried.opening_tallied) {
            tally_leaf_parent(parent, carried);
            carried.opening_tallied = true;
        }
        score = evaluate_opening_after(parent, carried.opening, pos, last);
    }
    if constexpr (VERIFY_BUILD) {
        if (score != (white_piece_count + black_piece_count <= EVAL_SWITCH_PIECES ? evaluate(pos)
                                                                                   : evaluate_opening(pos)))
            std::abort();
    }
    return corrected(pos, score, correction);
}

// The carried counts of a node whose children are leaves, no tally yet.
[[nodiscard]] LeafParent start_leaf_parent(const Position& pos) {
    LeafParent carried;
    carried.white_count = count_slots(pos.white_squares);
    carried.black_count = count_slots(pos.black_squares);
    carried.opening_tallied = carried.general_tallied = false;
    carried.grandparent = leaf_grandparent.parent;
    carried.move = leaf_grandparent.move;
    return carried;
}

// Step 4 for a node whose children are leaves, over moves first..end - 1
// of bucket (ply_bucket_cursor[ply] already naming it): 1 on a cut-off,
// else the window narrowed.
[[nodiscard]] inline int search_leaf_moves(Position& pos, LeafParent& carried, int ply, const MoveList& bucket,
                                           uint32_t first, uint32_t end, int16_t& alpha, int16_t& beta) {
    Position& work = ply_positions[ply];
    const bool white = side_to_move(pos) == WHITE;
    const uint32_t k = ply_bucket_cursor[ply];
    for (uint32_t j = first; j < end; ++j) {
        ply_move_cursor[ply] = j;
        const Move& move = bucket.moves[j];
        make_move(work, move);
        ++search_nodes;
        const int16_t score = child_leaf_score(pos, carried, work, move, k, ply + 1);
        if (narrow_window<true>(white, score, alpha, beta, ply, move)) return 1;
        work = pos;
    }
    return 0;
}

// The same over buckets first..end - 1 of ply_buckets[ply].
[[nodiscard]] int search_leaf_buckets(Position& pos, LeafParent& carried, int ply, uint32_t first, uint32_t end,
                                      int16_t& alpha, int16_t& beta) {
    const MoveList* buckets = ply_buckets[ply].lists;
    for (uint32_t k = first; k < end; ++k) {
        ply_bucket_cursor[ply] = k;
        if (search_leaf_moves(pos, carried, ply, buckets[k], 0, buckets[k].move_count, alpha, beta)) return 1;
    }
    return 0;
}

// Scratch of the verifying build: the full generation and its buckets, and
// the quiet stage run ahead of its time.
MoveList verify_moves;
BucketSet verify_buckets;
MoveList verify_quiets;

[[nodiscard]] [[maybe_unused]] bool same_moves(const MoveList& a, const MoveList& b) {
    return a.move_count == b.move_count && std::memcmp(a.moves, b.moves, a.move_count * sizeof(Move)) == 0;
}

// The verifying build's check of the capture stage (count moves in buckets
// 0..17) against the full generation, and of the quiet stage it runs at once.
[[maybe_unused]] void verify_capture_stage(const Position& pos, int ply, int count, const QuietStage& state) {
    generate_moves(pos, verify_moves);
    bucket_list(pos, verify_moves, verify_buckets);
    int staged = 0;
    for (int b = 0; b < QUIET_BUCKET; ++b) {
        if (!same_moves(ply_buckets[ply].lists[b], verify_buckets.lists[b])) std::abort();
        staged += ply_buckets[ply].lists[b].move_count;
    }
    generate_quiet_stage(pos, state, verify_quiets);
    if (staged != count || !same_moves(verify_quiets, verify_buckets.lists[QUIET_BUCKET])) std::abort();
    if (verify_moves.mate_flag != 0 || verify_moves.check_flag != 0) std::abort();
}

// Steps 2 to 4 for a node whose children are leaves. The captures and
// promotions are generated and searched first; the quiet moves only when
// none of them cut off. A position the stages do not cover gets the full
// generation and its buckets.
[[nodiscard]] int16_t search_leaf_children(Position& pos, int ply, int16_t alpha, int16_t beta) {
    const bool white = side_to_move(pos) == WHITE;
    MoveList* buckets = ply_buckets[ply].lists;
    QuietStage stage;
    const int captures = generate_capture_stage(pos, ply_buckets[ply], stage);
    if (captures < 0) {
        MoveList& list = ply_moves[ply];
        generate_moves(pos, list);
        if (list.move_count == 0) return no_move_score(pos, list, ply);
        ply_positions[ply] = pos;
        bucket_moves(ply);
        LeafParent carried = start_leaf_parent(pos);
        if (search_leaf_buckets(pos, carried, ply, 0, PLY_BUCKETS, alpha, beta)) return cut_bound(white, alpha, beta);
        return white ? alpha : beta;
    }
    if constexpr (VERIFY_BUILD) verify_capture_stage(pos, ply, captures, stage);

    ply_positions[ply] = pos;
    LeafParent carried = start_leaf_parent(pos);
    if (captures != 0 && search_leaf_buckets(pos, carried, ply, 0, QUIET_BUCKET, alpha, beta))
        return cut_bound(white, alpha, beta);
    // The quiet moves are generated a piece at a time, each piece's searched
    // before the next is generated: the order of generate_quiet_stage, and no
    // generation after a cut-off; the bucket holds the moves generated so far.
    MoveList& quiets = buckets[QUIET_BUCKET];
    quiets.mate_flag = quiets.check_flag = 0;
    ply_bucket_cursor[ply] = QUIET_BUCKET;
    int count = 0;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const int start = count;
        count = generate_piece_quiets(pos, stage, slot, quiets, count);
        quiets.move_count = static_cast<uint16_t>(count);
        if constexpr (VERIFY_BUILD) {
            const MoveList& full = verify_buckets.lists[QUIET_BUCKET];
            if (count > full.move_count ||
                std::memcmp(quiets.moves, full.moves, static_cast<size_t>(count) * sizeof(Move)) != 0)
                std::abort();
        }
        if (start != count &&
            search_leaf_moves(pos, carried, ply, quiets, static_cast<uint32_t>(start), static_cast<uint32_t>(count),
                              alpha, beta))
            return cut_bound(white, alpha, beta);
    }
    if constexpr (VERIFY_BUILD) {
        if (count != verify_buckets.lists[QUIET_BUCKET].move_count) std::abort();
    }
    // Not in check: no move at all is a stalemate.
    if (captures == 0 && count == 0) return 0;
    return white ? alpha : beta;
}

}  // namespace

// Steps: 1. the leaf; 2. generate, with the mate or stalemate score when
// there is no move; 3. bucket the moves; 4. search them bucket by bucket,
// fail-hard, a child equal to the bound cutting off. When the children are
// leaves, search_leaf_children takes steps 2 to 4, generating in two stages
// and scoring the children from this node's counts and tallies.
int16_t leaf_search(Position& pos, int ply, int16_t alpha, int16_t beta) {
    ++search_nodes;
    // The cursors and the ply stacks end at MAX_PLY; search_depth is 7 or 8.
    assert(ply >= LEAF_SEARCH_PLY && ply < MAX_PLY);
    pv_clear(ply);
    if (ply >= search_depth || ply >= MAX_PLY - 1) return leaf_score(pos, ply);

    // The children's evaluations, legal-move tests and piece counts follow
    // from this node's figures and the move: that rests on the child's mover
    // not being in check here and on each side having its one king in the
    // king slot, which only a regular tree guarantees; the capture stage
    // checks its own conditions at each node. Elsewhere every child is
    // generated in full and scored on its own.
    if (regular_tree && (ply + 1 >= search_depth || ply + 1 >= MAX_PLY - 1)) {
        // The children's legal-move tests share what this node knows of them.
        set_probe_parent(&pos);
        const int16_t score = search_leaf_children(pos, ply, alpha, beta);
        set_probe_parent(nullptr);
        return score;
    }

    MoveList& list = ply_moves[ply];
    generate_moves(pos, list);
    if (list.move_count == 0) return no_move_score(pos, list, ply);

    Position& work = ply_positions[ply];
    work = pos;
    bucket_moves(ply);

    const bool white = side_to_move(pos) == WHITE;
    const MoveList* buckets = ply_buckets[ply].lists;
    // Children whose own children are leaves follow this node's opening
    // tally through their move.
    const bool carry = above_leaf_parents(ply);
    if (carry) leaf_grandparent.lists_tallied = leaf_grandparent.general_tallied = false;
    for (uint32_t k = 0; k < PLY_BUCKETS; ++k) {
        ply_bucket_cursor[ply] = k;
        const MoveList& bucket = buckets[k];
        for (uint32_t j = 0; j < bucket.move_count; ++j) {
            ply_move_cursor[ply] = j;
            make_move(work, bucket.moves[j]);
            if (carry) leaf_grandparent.parent = &pos, leaf_grandparent.move = &bucket.moves[j];
            const int16_t score = leaf_search(work, ply + 1, alpha, beta);
            leaf_grandparent.parent = nullptr;
            if (narrow_window(white, score, alpha, beta, ply, bucket.moves[j])) return cut_bound(white, alpha, beta);
            work = pos;
        }
    }
    return white ? alpha : beta;
}
