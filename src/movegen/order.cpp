// Capture and promotion buckets: every move drops into one of 19 buckets by
// two fixed tables (promotions by kind, captures by attacker and victim), and
// the buckets read in number order give the ply's move order.
#include <cassert>
#include <cstring>

#include "movegen/movegen.h"

// The bucket of a promotion by its promotion kind (indexed by the kind bits):
// a queen promotion goes to 2, rook, bishop and knight promotions to 10.
const int32_t PROMOTION_ORDER[8] = {2, 2, 2, 10, 10, 10, 2, 2};

// The bucket of a capture by [attacker kind][victim kind], kind 0 meaning no
// piece. Victims rank queen, rook, minor, pawn; within a victim the king and
// the pawn are the cheapest attackers, then the minors, the rook, the queen.
// Example: bishop takes rook is CAPTURE_ORDER[BISHOP][ROOK] = 7.
const int32_t CAPTURE_ORDER[7][7] = {
    {0, 0, 0, 0, 0, 0, 0},     // no piece
    {0, 0, 1, 6, 10, 10, 14},  // king
    {0, 0, 5, 9, 13, 13, 17},  // queen
    {0, 0, 3, 8, 12, 12, 16},  // rook
    {0, 0, 4, 7, 11, 11, 15},  // bishop
    {0, 0, 4, 7, 11, 11, 15},  // knight
    {0, 0, 1, 6, 10, 10, 14},  // pawn
};

int victim_kind(const Position& pos, uint8_t captured_slot) {
    if (captured_slot >= PIECE_SLOTS) return 0;
    const Square sq = opponent_squares(pos)[captured_slot];
    if (sq == SQ_NONE) return 0;
    return piece_kind(piece_on(pos, sq));
}

namespace {

// The capture and promotion bucket of one move. The two forms differ only in
// the promotions: by kind in place, all into bucket 2 for the leaf search.
int capture_bucket(const Position& pos, const Move& move, bool promotion_by_kind) {
    if (move.promotion != 0) return promotion_by_kind ? PROMOTION_ORDER[move.promotion & KIND_MASK] : 2;
    if (move.captured_slot == NO_CAPTURE) return QUIET_BUCKET;
    const int victim = victim_kind(pos, move.captured_slot);
    if (victim == 0) return QUIET_BUCKET;
    const int attacker = piece_kind(piece_on(pos, move.from));
    assert(attacker <= PAWN && victim <= PAWN);
    return CAPTURE_ORDER[attacker][victim];
}

}  // namespace

// Stops after the bucket that brings the count back to the list's own, so
// stale counts of later buckets are never read.
void copy_back_buckets(MoveList& list) {
    const int count = list.move_count;
    int written = 0;
    for (int b = 0; b < ORDER_BUCKET_COUNT && written < count; ++b) {
        const MoveList& bucket = order_buckets[b];
        std::memcpy(&list.moves[written], bucket.moves, bucket.move_count * sizeof(Move));
        written += bucket.move_count;
    }
}

void order_moves(int ply) {
    assert(ply >= 0 && ply < MAX_PLY);
    const Position& pos = ply_positions[ply];
    MoveList& list = ply_moves[ply];
    for (int b = 0; b < PLY_BUCKETS; ++b) order_buckets[b].move_count = 0;

    const int count = list.move_count;
    assert(count <= MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        const Move& move = list.moves[i];
        MoveList& bucket = order_buckets[capture_bucket(pos, move, true)];
        bucket.moves[bucket.move_count++] = move;
    }

    copy_back_buckets(list);
}

void bucket_moves(int ply) {
    assert(ply >= 0 && ply < MAX_PLY);
    bucket_list(ply_positions[ply], ply_moves[ply], ply_buckets[ply]);
}

void bucket_list(const Position& pos, const MoveList& list, BucketSet& set) {
    MoveList* buckets = set.lists;
    for (int b = 0; b < PLY_BUCKETS; ++b) buckets[b].move_count = 0;

    const int count = list.move_count;
    assert(count <= MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        const Move& move = list.moves[i];
        MoveList& bucket = buckets[capture_bucket(pos, move, false)];
        bucket.moves[bucket.move_count++] = move;
    }
}
