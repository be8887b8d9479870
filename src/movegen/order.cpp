// Capture and promotion buckets.
// (placeholder until this part of the engine is written)
#include "movegen/movegen.h"

const int32_t PROMOTION_ORDER[8] = {};
const int32_t CAPTURE_ORDER[7][7] = {};
void order_moves(int) {}
void bucket_moves(int) {}
