// Perft: the number of leaves of the legal move tree below a position, the
// standard check of a move generator against published counts.
#include "movegen/movegen.h"

uint64_t perft(const Position& pos, int depth) {
    if (depth <= 0) return 1;
    // At the last ply the number of legal moves is the number of leaves.
    if (depth == 1) return static_cast<uint64_t>(count_moves(pos));
    MoveList list;
    generate_moves(pos, list);
    uint64_t leaves = 0;
    for (int i = 0; i < list.move_count; ++i) {
        Position child = pos;
        make_move(child, list.moves[i]);
        leaves += perft(child, depth - 1);
    }
    return leaves;
}
