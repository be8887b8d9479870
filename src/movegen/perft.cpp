// Perft: the number of leaves of the legal move tree below a position, the
// standard check of a move generator against published counts.
#include "movegen/movegen.h"

uint64_t perft(const Position& pos, int depth) {
    if (depth <= 0) return 1;
    MoveList list;
    generate_moves(pos, list);
    // At the last ply the generated count is the number of leaves.
    if (depth == 1) return list.move_count;
    uint64_t leaves = 0;
    for (int i = 0; i < list.move_count; ++i) {
        Position child = pos;
        make_move(child, list.moves[i]);
        leaves += perft(child, depth - 1);
    }
    return leaves;
}
