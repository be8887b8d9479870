// Root move ordering: the threat ordering of the root moves, with the quiet
// moves of the last bucket evaluated and sorted for the side to move when no
// bishop or knight is in play.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

// Stable insertion sort of moves[0..count) by score, best first for the side
// given: a move passes only those it strictly beats, so equal scores keep the
// generation order. The comparison is the plain difference of two scores in
// int (never wrapped). The list holds at most MAX_MOVES moves and the sort
// needs no buffer, so the search stays free of allocation.
void sort_by_score(Move* moves, int count, int side) {
    for (int i = 1; i < count; ++i) {
        const Move m = moves[i];
        int j = i;
        if (side == WHITE) {
            while (j > 0 && int{moves[j - 1].score} - int{m.score} < 0) {
                moves[j] = moves[j - 1];
                --j;
            }
        } else {
            while (j > 0 && int{m.score} - int{moves[j - 1].score} < 0) {
                moves[j] = moves[j - 1];
                --j;
            }
        }
        moves[j] = m;
    }
}

}  // namespace

void order_root_moves(int ply) {
    distribute_threat_moves(ply, evaluate);

    MoveList& rest = order_buckets[THREAT_REST_BUCKET];
    sort_by_score(rest.moves, rest.move_count, side_to_move(ply_positions[ply]));

    copy_back_buckets(ply_moves[ply]);
}
