// The leaf search: the last plies of every line, searched move by move from
// the capture and promotion buckets, and the static score at the depth limit
// with its correction for a piece that has just captured onto danger.
#include <array>
#include <bit>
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
LeafGrandparent leaf_great_grandparent{};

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


[[nodiscard]] constexpr uint64_t index_bit(int index) { return uint64_t{1} << index; }

// What tells, for each child of a node whose children are leaves, whether
// its move gives check: the squares (bit i: board index i) from which a
// piece of each kind of the node's mover attacks the other king, and the
// mover's pieces that stand alone between that king and a slider of theirs.
// It rests on the other king not being in check in the node (so no piece of
// the mover attacks it there) and on one king a side in its king slot, which
// a regular tree guarantees.
struct CheckSquares {
    uint64_t by_kind[8];  // by kind; a king never gives check from its square
    uint64_t uncovering;
    int king;             // board index of the king to be checked
};

// The knight jumps from each board index.
constexpr std::array<uint64_t, 64> make_knight_jumps() {
    std::array<uint64_t, 64> jumps{};
    constexpr int STEPS[8][2] = {{-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {2, -1}, {2, 1}};
    for (int index = 0; index < 64; ++index)
        for (const auto& step : STEPS) {
            const int file = (index >> 3) + step[0];
            const int rank = (index & 7) + step[1];
            if (file >= 0 && file < 8 && rank >= 0 && rank < 8) jumps[index] |= index_bit(file * 8 + rank);
        }
    return jumps;
}
constexpr std::array<uint64_t, 64> KNIGHT_JUMP_BITS = make_knight_jumps();

// The check squares of pos, whose mover's pieces stand on mine and all of
// whose pieces on all.
void find_check_squares(const Position& pos, uint64_t mine, uint64_t all, CheckSquares& c) {
    const bool white = side_to_move(pos) == WHITE;
    const uint8_t mover = white ? WHITE : BLACK;
    const int king = board_index(king_square(pos, white ? BLACK : WHITE));
    const uint64_t rook = rook_reach(king, all);
    const uint64_t bishop = bishop_reach(king, all);
    c.king = king;
    c.by_kind[0] = c.by_kind[KING] = c.by_kind[7] = 0;
    c.by_kind[QUEEN] = rook | bishop;
    c.by_kind[ROOK] = rook;
    c.by_kind[BISHOP] = bishop;
    c.by_kind[KNIGHT] = KNIGHT_JUMP_BITS[king];
    // A pawn checks from one rank behind the king, on a file beside it.
    uint64_t pawns = 0;
    const int file = king >> 3;
    const int rank = (king & 7) + (white ? -1 : 1);
    if (rank >= 0 && rank <= 7) {
        if (file > 0) pawns |= index_bit((file - 1) * 8 + rank);
        if (file < 7) pawns |= index_bit((file + 1) * 8 + rank);
    }
    c.by_kind[PAWN] = pawns;
    // The mover's first piece on a ray from the king uncovers a check when,
    // taken off the board, it lets the ray reach a slider of the mover's
    // for that line: the one piece newly reached.
    c.uncovering = 0;
    for (uint64_t b = rook & mine; b != 0; b &= b - 1) {
        const uint64_t bit = b & (~b + 1);
        const uint64_t behind = rook_reach(king, all & ~bit) & ~rook & all;
        if (behind == 0) continue;
        const Piece piece = pos.board[std::countr_zero(behind)];
        if (piece == (mover | ROOK) || piece == (mover | QUEEN)) c.uncovering |= bit;
    }
    for (uint64_t b = bishop & mine; b != 0; b &= b - 1) {
        const uint64_t bit = b & (~b + 1);
        const uint64_t behind = bishop_reach(king, all & ~bit) & ~bishop & all;
        if (behind == 0) continue;
        const Piece piece = pos.board[std::countr_zero(behind)];
        if (piece == (mover | BISHOP) || piece == (mover | QUEEN)) c.uncovering |= bit;
    }
}

// find_check_squares with the occupancy read from the lists.
void find_check_squares(const Position& pos, CheckSquares& c) {
    uint64_t mine = 0;
    uint64_t all = 0;
    const Square* own = own_squares(pos);
    const Square* theirs = opponent_squares(pos);
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        if (own[slot] != SQ_NONE) mine |= index_bit(board_index(own[slot]));
        if (theirs[slot] != SQ_NONE) all |= index_bit(board_index(theirs[slot]));
    }
    find_check_squares(pos, mine, all | mine, c);
}

// 1 when last, a move of the node c was found for, gives no check; 0 when
// it gives check or may (a promotion, castling, en passant, which
// checkers_after reads in full).
[[nodiscard]] inline bool gives_no_check(const Position& parent, const CheckSquares& c, const Move& last) {
    const int from = board_index(last.from);
    const int to = board_index(last.to);
    const uint8_t kind = piece_kind(parent.board[from]);
    if (last.promotion != 0 || (kind == PAWN && last.to == parent.ep_square) ||
        (kind == KING && std::abs(square_file(last.to) - square_file(last.from)) == 2))
        return false;
    // From its new square: the node's occupancy serves, as the square the
    // piece leaves can only lie between it and the king on a line it moves
    // along, where something of the node blocks the line anyway.
    if ((c.by_kind[kind] >> to) & 1) return false;
    // Uncovered: the piece leaves its line to the king.
    return !((c.uncovering >> from) & 1) || line_directions.dir[c.king][to] == line_directions.dir[c.king][from];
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
    bool checks_found;
    bool occupancy_known;  // mine and all hold the node's occupancy
    uint64_t mine;         // the squares of the node's mover's pieces (bit i: board index i)
    uint64_t all;          // the squares of all its pieces
    CheckSquares checks;
};

// The tally of the node above a leaf parent, grandparent, counted once for
// all its children: followed from the node above it when that node carries
// its tallies (counted once there too), else counted from grandparent's lists.
template <bool LeafGrandparent::*tallied, auto LeafGrandparent::*tally, auto count, auto follow>
void tally_grandparent(const Position& grandparent) {
    if (leaf_grandparent.*tallied) return;
    LeafGrandparent& great = leaf_great_grandparent;
    if (leaf_grandparent.above == nullptr) {
        count(grandparent, leaf_grandparent.*tally);
    } else {
        if (!(great.*tallied)) {
            count(*leaf_grandparent.above, great.*tally);
            great.*tallied = true;
        }
        follow(*leaf_grandparent.above, great.*tally, grandparent, *leaf_grandparent.above_move,
               leaf_grandparent.*tally);
    }
    leaf_grandparent.*tallied = true;
}

// The opening tally of parent, a node whose children are leaves: followed
// from the node above when parent was reached from it in the leaf search.
void tally_leaf_parent(const Position& parent, LeafParent& carried) {
    if (carried.grandparent == nullptr) {
        tally_opening(parent, carried.opening);
        return;
    }
    tally_grandparent<&LeafGrandparent::lists_tallied, &LeafGrandparent::lists, tally_opening_lists,
                      tally_opening_lists_after>(*carried.grandparent);
    tally_opening_after(*carried.grandparent, leaf_grandparent.lists, parent, *carried.move, carried.opening);
}

// The same for the general tally.
void tally_leaf_parent_general(const Position& parent, LeafParent& carried) {
    if (carried.grandparent == nullptr) {
        tally_general(parent, carried.general);
        return;
    }
    tally_grandparent<&LeafGrandparent::general_tallied, &LeafGrandparent::general, tally_general,
                      tally_general_after>(*carried.grandparent);
    tally_general_after(*carried.grandparent, leaf_grandparent.general, parent, *carried.move, carried.general);
}

// The static score of the leaf pos reached by last from parent, the node at
// ply - 1, as if its side to move had a legal move: the piece counts follow
// from the parent's and the evaluation from its tally and the move.
[[nodiscard]] [[gnu::always_inline]] inline int16_t child_static_score(const Position& parent, LeafParent& carried, const Position& pos,
                                         const Move& last) {
    const bool white = side_to_move(parent) == WHITE;
    const int taken = last.captured_slot < PIECE_SLOTS && opponent_squares(parent)[last.captured_slot] != SQ_NONE;
    white_piece_count = carried.white_count - (white ? 0 : taken);
    black_piece_count = carried.black_count - (white ? taken : 0);
    if constexpr (VERIFY_BUILD) {
        if (white_piece_count != count_slots(pos.white_squares) || black_piece_count != count_slots(pos.black_squares))
            std::abort();
    }
    if (white_piece_count + black_piece_count <= EVAL_SWITCH_PIECES) {
        if (!carried.general_tallied) {
            tally_leaf_parent_general(parent, carried);
            carried.general_tallied = true;
        }
        return score_after(parent, carried.general, pos, last);
    }
    if (!carried.opening_tallied) {
        tally_leaf_parent(parent, carried);
        carried.opening_tallied = true;
    }
    return score_opening_after(parent, carried.opening, pos, last);
}

// The verifying build's check of a leaf scored by child_leaf_score: its
// score, exact or settled, against leaf_score's, which evaluates pos in full.
[[maybe_unused]] void verify_leaf(const Position& pos, int ply, int16_t score, bool settled, bool white,
                                  int16_t alpha, int16_t beta) {
    const int saved_white = white_piece_count;
    const int saved_black = black_piece_count;
    const int16_t full = leaf_score(pos, ply);
    if (white_piece_count != saved_white || black_piece_count != saved_black) std::abort();
    if (!settled) {
        if (score != full) std::abort();
        return;
    }
    // A settled score stands for every score with the same effect on the
    // window: a cut-off, or no change.
    const auto effect = [&](int16_t s) { return white ? (s >= beta ? 1 : s <= alpha ? 0 : 2)
                                                      : (s <= alpha ? 1 : s >= beta ? 0 : 2); };
    if (effect(score) == 2 || effect(score) != effect(full)) std::abort();
}

// The leaf's exact score from its static score and checkers: the mate test,
// then the correction (when it is not yet known, -1) of whichever score
// that leaves. Out of line: most
// leaves are settled without it, and the loop stays small.
[[gnu::noinline]] int16_t exact_leaf_score(const Position& parent, const Position& pos, const Move& last,
                                           AttackInfo checkers, int16_t score, int correction, uint32_t bucket,
                                           int ply) {
    // A mate score lies outside the band, so corrected keeps it; a
    // stalemate's 0 takes the correction like any static score.
    int16_t result = 0;
    if (!game_over_after(parent, pos, last, checkers, result)) result = score;
    if (correction < 0) correction = bucket < QUIET_BUCKET ? capture_correction(ply_positions[ply - 2], last) : 0;
    return corrected(pos, result, correction);
}

// Whether a leaf whose static score, corrected, has the same effect on the
// parent's window whatever the correction (cuts: a cut-off; else no change)
// has that effect whatever else it scores. It may instead be a mate of its
// side to move (good for the mover), only when last gives check, or a
// stalemate, only when it does not and unless keeps(), the node's shared
// answer, vouches for a legal move, which holds whenever the leaf is not in
// check. A stalemate's 0 lies in the band, so it takes the correction:
// drop is the most that can take off it in the mover's view. child: the
// leaf, for the verifying build's checks.
template <typename Keeps>
[[nodiscard]] [[gnu::always_inline]] inline bool leaf_settled(const Position& parent, LeafParent& carried,
                                                              const Move& last, bool cuts, int lo, int hi, int drop,
                                                              Keeps keeps, [[maybe_unused]] const Position* child) {
    const int mate = MATE_SCORE - MATE_STEP * search_depth;
    const bool stalemate_same = cuts ? -drop >= hi : 0 <= lo;
    if (cuts ? mate >= hi : mate <= lo) return stalemate_same || keeps();
    if (!carried.checks_found) {
        if (carried.occupancy_known) find_check_squares(parent, carried.mine, carried.all, carried.checks);
        else find_check_squares(parent, carried.checks);
        carried.checks_found = true;
    }
    const bool quiet = gives_no_check(parent, carried.checks, last);
    if constexpr (VERIFY_BUILD) {
        if (quiet && checkers_after(parent, *child, last) != 0) std::abort();
    }
    return quiet && (stalemate_same || keeps());
}

// leaf_score for the leaf pos reached by last from parent, where only its
// effect on the window (alpha, beta) of the parent counts: a cut-off, a
// narrowed bound (which takes the score itself), or nothing. The leaf can
// score only its static score, corrected towards the parent's opponent by
// at most the mover's value (and not at all in the mate band); a mate of
// its side to move, and only when last gives check; or a stalemate, and
// only when it does not. When all that remain possible have the same
// effect and it is not a narrowed bound, one of them is returned, and the
// legal-move test (and the correction, where it cannot matter) is skipped.
[[nodiscard]] [[gnu::always_inline]] inline int16_t child_leaf_score(const Position& parent, LeafParent& carried, const Position& pos,
                                       const Move& last, uint32_t bucket, int ply, int16_t alpha, int16_t beta) {
    const int16_t score = child_static_score(parent, carried, pos, last);
    const bool white = side_to_move(parent) == WHITE;

    // In the mover's view: higher is better for it; at hi or above the
    // parent cuts off, at lo or below nothing changes. Every figure is an
    // int, so no sum wraps; score is the evaluation's 16-bit result.
    const int view = white ? score : -score;
    const int lo = white ? alpha : -beta;
    const int hi = white ? beta : -alpha;
    const bool in_band = score <= MATE_BAND && score >= -MATE_BAND;
    int correction = -1;  // not yet known
    int drop = 0;         // the most the correction can be
    if (bucket < QUIET_BUCKET) drop = PIECE_VALUE[piece_kind(piece_on(ply_positions[ply - 2], last.from))];
    int worst = in_band ? view - drop : view;  // the lowest the corrected score can be
    if (worst < hi && view >= hi && drop != 0) {
        correction = capture_correction(ply_positions[ply - 2], last);
        drop = correction;
        worst = view - correction;
    }
    const bool cuts = worst >= hi;
    if (cuts || view <= lo) {
        if (leaf_settled(parent, carried, last, cuts, lo, hi, drop,
                         [&] { return child_keeps_move(parent, pos, last); }, &pos)) {
            const int16_t stand_in = cuts ? static_cast<int16_t>(white ? worst : -worst) : score;
            if constexpr (VERIFY_BUILD) verify_leaf(pos, ply, stand_in, true, white, alpha, beta);
            return stand_in;
        }
    }

    const int16_t result = exact_leaf_score(parent, pos, last, checkers_after(parent, pos, last), score, correction,
                                            bucket, ply);
    if constexpr (VERIFY_BUILD) verify_leaf(pos, ply, result, false, white, alpha, beta);
    return result;
}

// The leaf reached from parent by last, a quiet move in an opening
// evaluation's position (more than EVAL_SWITCH_PIECES pieces, and last off
// the tally's quiet squares), settled as child_leaf_score would settle it
// but without the child: its score follows from the node's tally, its
// piece counts are the node's, and its correction is 0. 1 when settled,
// with the score standing for it in stand_in; 0: the child is needed. Like
// every figure the leaves take from their node, this rests on a regular
// tree (the caller's condition): the check squares and the shared answer
// on the child's mover not being in check in the node.
[[nodiscard]] [[gnu::always_inline]] inline bool settle_quiet_leaf(const Position& parent, LeafParent& carried,
                                                                   const Move& last, uint32_t bucket, int ply,
                                                                   int16_t alpha, int16_t beta, int16_t& stand_in) {
    if (bucket != QUIET_BUCKET || carried.white_count + carried.black_count <= EVAL_SWITCH_PIECES) return false;
    if (!carried.opening_tallied) {
        tally_leaf_parent(parent, carried);
        carried.opening_tallied = true;
    }
    white_piece_count = carried.white_count;
    black_piece_count = carried.black_count;
    int16_t score = 0;
    if (!quiet_opening_score(parent, carried.opening, last, score)) return false;
    const bool white = side_to_move(parent) == WHITE;
    const int view = white ? score : -score;
    const int lo = white ? alpha : -beta;
    const int hi = white ? beta : -alpha;
    if (view < hi && view > lo) return false;
    [[maybe_unused]] Position child;
    if constexpr (VERIFY_BUILD) {
        child = parent;
        make_move(child, last);
        if (score != score_opening_after(parent, carried.opening, child, last)) std::abort();
    }
    if (!leaf_settled(parent, carried, last, view >= hi, lo, hi, 0, [&] { return quiet_child_keeps_move(parent, last); },
                      &child))
        return false;
    stand_in = score;
    if constexpr (VERIFY_BUILD) verify_leaf(child, ply, stand_in, true, white, alpha, beta);
    return true;
}

// The carried counts of a node whose children are leaves, no tally yet.
[[nodiscard]] LeafParent start_leaf_parent(const Position& pos) {
    LeafParent carried;
    carried.white_count = count_slots(pos.white_squares);
    carried.black_count = count_slots(pos.black_squares);
    carried.opening_tallied = carried.general_tallied = carried.checks_found = carried.occupancy_known = false;
    carried.grandparent = leaf_grandparent.parent;
    carried.move = leaf_grandparent.move;
    return carried;
}

// Step 4 for a node whose children are leaves, over moves first..end - 1
// of bucket (ply_bucket_cursor[ply] already naming it): 1 on a cut-off,
// else the window narrowed.
[[nodiscard]] [[gnu::always_inline]] inline int search_leaf_moves(Position& pos, LeafParent& carried, int ply, const MoveList& bucket,
                                           uint32_t first, uint32_t end, int16_t& alpha, int16_t& beta) {
    Position& work = ply_positions[ply];
    const bool white = side_to_move(pos) == WHITE;
    const uint32_t k = ply_bucket_cursor[ply];
    for (uint32_t j = first; j < end; ++j) {
        ply_move_cursor[ply] = j;
        const Move& move = bucket.moves[j];
        ++search_nodes;
        // A quiet leaf settled from this node needs no child; after a
        // cut-off the working copy still holds the move, as elsewhere.
        if (int16_t settled = 0; settle_quiet_leaf(pos, carried, move, k, ply + 1, alpha, beta, settled)) {
            if (narrow_window<true>(white, settled, alpha, beta, ply, move)) {
                make_move(work, move);
                return 1;
            }
            continue;
        }
        make_move(work, move);
        const int16_t score = child_leaf_score(pos, carried, work, move, k, ply + 1, alpha, beta);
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
        if (buckets[k].move_count == 0) continue;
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
    carried.occupancy_known = true;
    carried.mine = stage.own;
    carried.all = stage.all;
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

// One child of an inner node whose children are not leaves: move j of
// bucket (ply_bucket_cursor[ply] already naming it) played on the ply's
// copy, searched and the copy restored. 1 on a cut-off, else the window
// narrowed.
[[nodiscard]] inline int search_inner_child(const Position& pos, Position& work, int ply, const MoveList& bucket,
                                            uint32_t j, bool carry, int16_t& alpha, int16_t& beta) {
    ply_move_cursor[ply] = j;
    const Move& move = bucket.moves[j];
    make_move(work, move);
    if (carry) leaf_grandparent.parent = &pos, leaf_grandparent.move = &move;
    const int16_t score = leaf_search(work, ply + 1, alpha, beta);
    leaf_grandparent.parent = nullptr;
    if (narrow_window(side_to_move(pos) == WHITE, score, alpha, beta, ply, move)) return 1;
    work = pos;
    return 0;
}

// Steps 2 to 4 for an inner node whose children are not leaves, in the two
// stages of the nodes whose children are: the captures and promotions into
// their buckets, then the quiet moves a piece at a time, each piece's
// searched before the next is generated. Taken only in a regular tree, as
// at the frontier; a node the stage does not cover returns 0 and is
// generated in full.
[[nodiscard]] int staged_leaf_search(const Position& pos, int ply, int16_t alpha, int16_t beta, int16_t& result) {
    MoveList* buckets = ply_buckets[ply].lists;
    QuietStage stage;
    const int captures = generate_capture_stage(pos, ply_buckets[ply], stage);
    if (captures < 0) return 0;
    if constexpr (VERIFY_BUILD) {
        verify_capture_stage(pos, ply, captures, stage);
        // The children overwrite the scratch: the pieces' quiet moves are
        // checked against the whole stage here, before any child.
        MoveList pieces{};
        int listed = 0;
        for (int slot = 0; slot < PIECE_SLOTS; ++slot) listed = generate_piece_quiets(pos, stage, slot, pieces, listed);
        pieces.move_count = static_cast<uint16_t>(listed);
        if (!same_moves(pieces, verify_quiets)) std::abort();
    }

    const bool white = side_to_move(pos) == WHITE;
    Position& work = ply_positions[ply];
    work = pos;
    const bool carry = above_leaf_parents(ply);
    if (carry) start_leaf_grandparent();
    for (uint32_t k = 0; k < QUIET_BUCKET; ++k) {
        ply_bucket_cursor[ply] = k;
        for (uint32_t j = 0; j < buckets[k].move_count; ++j)
            if (search_inner_child(pos, work, ply, buckets[k], j, carry, alpha, beta)) {
                result = cut_bound(white, alpha, beta);
                return 1;
            }
    }
    MoveList& quiets = buckets[QUIET_BUCKET];
    quiets.mate_flag = quiets.check_flag = 0;
    ply_bucket_cursor[ply] = QUIET_BUCKET;
    int count = 0;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const int start = count;
        count = generate_piece_quiets(pos, stage, slot, quiets, count);
        quiets.move_count = static_cast<uint16_t>(count);
        for (int j = start; j < count; ++j)
            if (search_inner_child(pos, work, ply, quiets, static_cast<uint32_t>(j), carry, alpha, beta)) {
                result = cut_bound(white, alpha, beta);
                return 1;
            }
    }
    // Not in check: no move at all is a stalemate.
    result = captures == 0 && count == 0 ? 0 : (white ? alpha : beta);
    return 1;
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

    if (regular_tree) {
        if (int16_t result = 0; staged_leaf_search(pos, ply, alpha, beta, result)) return result;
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
    if (carry) start_leaf_grandparent();
    for (uint32_t k = 0; k < PLY_BUCKETS; ++k) {
        ply_bucket_cursor[ply] = k;
        const MoveList& bucket = buckets[k];
        for (uint32_t j = 0; j < bucket.move_count; ++j)
            if (search_inner_child(pos, work, ply, bucket, j, carry, alpha, beta)) return cut_bound(white, alpha, beta);
    }
    return white ? alpha : beta;
}
