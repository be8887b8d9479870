// The legal-move test: the generator's walk stopped at the first legal move,
// which answers whether the position is over (mate or stalemate).
#include <cstring>

#include "movegen/movegen.h"

// The records are cleared and stay zero; the walk writes only the header.
void has_legal_move(const Position& pos, MoveList& list) {
    std::memset(list.moves, 0, sizeof list.moves);
    walk_moves<true>(pos, list);
}

void probe_legal_move(const Position& pos) { walk_moves<true>(pos, *probe_moves); }
