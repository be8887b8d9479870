// Threat-based move ordering.
// (placeholder until this part of the engine is written)
#include "movegen/movegen.h"

Position trial_position;
void order_ply_moves(int) {}
