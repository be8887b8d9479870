// Root move ordering: the threat ordering of the root moves, with the quiet
// moves of the last bucket evaluated and sorted for the side to move when no
// bishop or knight is in play.
#include <algorithm>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

// The comparison is the plain difference of two scores in int (never
// wrapped), so the sort is a straight descending order for White and an
// ascending one for Black, equal scores keeping the generation order.
void order_root_moves(int ply) {
    distribute_threat_moves(ply, evaluate);

    MoveList& rest = order_buckets[THREAT_REST_BUCKET];
    Move* first = rest.moves;
    Move* last = rest.moves + rest.move_count;
    if (side_to_move(ply_positions[ply]) == WHITE)
        std::stable_sort(first, last, [](const Move& a, const Move& b) { return int{b.score} - int{a.score} < 0; });
    else
        std::stable_sort(first, last, [](const Move& a, const Move& b) { return int{a.score} - int{b.score} < 0; });

    copy_back_buckets(ply_moves[ply]);
}
