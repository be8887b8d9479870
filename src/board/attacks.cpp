// Attack tests: is_attacked, attackers_of and pin_mask.
// (placeholder until this part of the engine is written)
#include "board/board.h"
#include "movegen/movegen.h"

int is_attacked(const Position&, Square) { return 0; }
AttackInfo attackers_of(const Position&, Square) { return 0; }
void pin_mask(const Position&, Square, uint16_t*) {}
