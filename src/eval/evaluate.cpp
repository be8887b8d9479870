// The general static evaluation.
// (placeholder until this part of the engine is written)
#include "eval/eval.h"

int16_t evaluate(const Position&) { return 0; }
