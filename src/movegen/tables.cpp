// The engine tables: allocated zero-filled, in a fixed order, at the first
// "isready", never freed while the engine runs; and the move tables built
// from square_offset for every piece kind and square.
#include <cstdlib>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "store/store.h"

// Allocates the engine's shared global tables and works out, once, where each piece kind can go
// from each square. init_engine drives it all: it takes the game positions, then the search
// tables, then move_tables, and fills the last through build_move_table, one kind and square at a
// time. The ray helpers append to counts that start at zero, so the filling relies on the zeroed
// memory from engine_alloc. A failed allocation ends the sequence with 0, and free_engine brings
// every pointer back to null from a full or a partial start.
MoveTables* move_tables = nullptr;
Position* current_position = nullptr;
Position* position_history = nullptr;
MoveList* root_moves = nullptr;
MoveList* probe_moves = nullptr;
Position* ply_positions = nullptr;
MoveList* ply_moves = nullptr;
BucketSet* ply_buckets = nullptr;
MoveList* order_buckets = nullptr;
EvalScratch* eval_scratch = nullptr;
OpeningScratch* eval2_scratch = nullptr;

int alloc_fail_at = 0;

void* engine_alloc(size_t size) {
    // The counter falls by one per call and fails the call that brings it to 0, after which
    // allocations work again. With 3 set before init_engine, current_position and position_history
    // succeed and root_moves fails.
    if (alloc_fail_at > 0 && --alloc_fail_at == 0) return nullptr;
    return std::calloc(1, size);
}

namespace {

// Off-board targets are dropped, so count stays the number of real squares. There is no capacity
// test: the longest ray has 7 squares and a knight has at most 8 targets, which just fits.
void add_target(MoveRay& ray, Square sq) {
    if (sq != SQ_NONE) ray.squares[ray.count++] = sq;
}

// Fills a slot with the whole ray from sq to the board's edge.
void fill_ray(MoveRay& ray, Square sq, int slot) {
    // Each step starts from the square just reached, which gives the nearest-first order. A rook
    // on a1 gets a2 to a8 in slot 4, 7 entries.
    for (Square t = square_offset(sq, SLOT_DELTA[slot][0], SLOT_DELTA[slot][1]); t != SQ_NONE;
         t = square_offset(t, SLOT_DELTA[slot][0], SLOT_DELTA[slot][1]))
        add_target(ray, t);
}

void fill_step(MoveRay& ray, Square sq, int slot) {
    add_target(ray, square_offset(sq, SLOT_DELTA[slot][0], SLOT_DELTA[slot][1]));
}

}  // namespace

// Needs move_tables allocated and the entry's counts still zero, because targets are appended; a
// second build of the same entry would add them again.
int build_move_table(int kind_index, int file, int rank) {
    MoveRay* slots = move_tables->rays[kind_index][file][rank];
    const Square sq = make_square(file, rank);
    switch (kind_index + 1) {
        case KING:
            for (int slot = 1; slot <= 8; ++slot) fill_step(slots[slot], sq, slot);
            // On e1 and e8 (for either colour) the castling destinations
            // follow the neighbouring square along the rank.
            if (sq == SQ_E1 || sq == SQ_E8) {
                // Appended after the loop so that the neighbour comes first: slot 6 on e1 reads
                // f1, g1.
                add_target(slots[2], square_offset(sq, -2, 0));
                add_target(slots[6], square_offset(sq, 2, 0));
            }
            break;
        case QUEEN:
            for (int slot = 1; slot <= 8; ++slot) fill_ray(slots[slot], sq, slot);
            break;
        case ROOK:
            // Even slots run along files and ranks, odd ones along diagonals. The slots skipped
            // here keep count 0 and so read as empty.
            for (int slot = 2; slot <= 8; slot += 2) fill_ray(slots[slot], sq, slot);
            break;
        case BISHOP:
            for (int slot = 1; slot <= 7; slot += 2) fill_ray(slots[slot], sq, slot);
            break;
        case KNIGHT:
            for (const auto& d : KNIGHT_DELTA) add_target(slots[KNIGHT_SLOT], square_offset(sq, d[0], d[1]));
            break;
        case PAWN:
            if (rank == 0) {
                fill_step(slots[4], sq, 4);
            } else if (rank == 7) {
                fill_step(slots[8], sq, 8);
            } else {
                fill_step(slots[4], sq, 4);
                // The double step must follow the single one, so a walker meets the nearer square
                // first: e2 gives e3, e4.
                if (rank == 1) add_target(slots[4], square_offset(sq, 0, 2));
                fill_step(slots[3], sq, 3);
                fill_step(slots[5], sq, 5);
                fill_step(slots[8], sq, 8);
                if (rank == 6) add_target(slots[8], square_offset(sq, 0, -2));
                fill_step(slots[1], sq, 1);
                fill_step(slots[7], sq, 7);
            }
            break;
        default:
            break;
    }
    return 1;
}

int alloc_search_tables() {
    if (!(root_moves = static_cast<MoveList*>(engine_alloc(sizeof(MoveList))))) return 0;
    if (!(probe_moves = static_cast<MoveList*>(engine_alloc(sizeof(MoveList))))) return 0;
    if (!(ply_positions = static_cast<Position*>(engine_alloc(MAX_PLY * sizeof(Position))))) return 0;
    if (!(ply_moves = static_cast<MoveList*>(engine_alloc(MAX_PLY * sizeof(MoveList))))) return 0;
    if (!(ply_buckets = static_cast<BucketSet*>(engine_alloc(MAX_PLY * sizeof(BucketSet))))) return 0;
    if (!(order_buckets = static_cast<MoveList*>(engine_alloc(ORDER_BUCKET_COUNT * sizeof(MoveList))))) return 0;
    if (!(eval_scratch = static_cast<EvalScratch*>(engine_alloc(sizeof(EvalScratch))))) return 0;
    if (!(eval2_scratch = static_cast<OpeningScratch*>(engine_alloc(sizeof(OpeningScratch))))) return 0;
    // Only the node pool is allocated here; the tree objects themselves exist already.
    if (!(score_tree_low.pool = static_cast<ScoreNode*>(engine_alloc(SCORE_POOL_NODES * sizeof(ScoreNode)))))
        return 0;
    if (!(score_tree_high.pool = static_cast<ScoreNode*>(engine_alloc(SCORE_POOL_NODES * sizeof(ScoreNode)))))
        return 0;
    return 1;
}

int init_engine() {
    // current_position is zero-filled too, so that a search or a "position"
    // line right after the first "isready" reads a defined (empty) position.
    if (!(current_position = static_cast<Position*>(engine_alloc(sizeof(Position))))) return 0;
    if (!(position_history = static_cast<Position*>(engine_alloc(HISTORY_SLOTS * sizeof(Position))))) return 0;
    if (!alloc_search_tables()) return 0;
    // Must come before the loop below, which writes through this pointer.
    if (!(move_tables = static_cast<MoveTables*>(engine_alloc(sizeof(MoveTables))))) return 0;
    // Entries are built in the order kind, file, rank; with fixed-size slots
    // no entry can fail.
    for (int kind = 0; kind < 6; ++kind)
        for (int file = 0; file < 8; ++file)
            for (int rank = 0; rank < 8; ++rank)
                if (!build_move_table(kind, file, rank)) return 0;
    return 1;
}

void free_engine() {
    // Freeing a null pointer does nothing, so this also works after an init_engine that stopped
    // halfway.
    std::free(move_tables);
    std::free(current_position);
    std::free(position_history);
    std::free(root_moves);
    std::free(probe_moves);
    std::free(ply_positions);
    std::free(ply_moves);
    std::free(ply_buckets);
    std::free(order_buckets);
    std::free(eval_scratch);
    std::free(eval2_scratch);
    std::free(score_tree_low.pool);
    std::free(score_tree_high.pool);
    move_tables = nullptr;
    current_position = position_history = ply_positions = nullptr;
    root_moves = probe_moves = ply_moves = order_buckets = nullptr;
    ply_buckets = nullptr;
    eval_scratch = nullptr;
    eval2_scratch = nullptr;
    score_tree_low.pool = score_tree_high.pool = nullptr;
}
