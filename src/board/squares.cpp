// Small operations on piece lists shared by the search and the evaluations.
#include "board/board.h"

int count_slots(const Square* squares) {
    int count = 0;
    for (int i = 0; i < PIECE_SLOTS; ++i) count += squares[i] != SQ_NONE;
    return count;
}
