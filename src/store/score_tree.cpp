// The score trees.
// (placeholder until this part of the engine is written)
#include "store/store.h"

ScoreTree score_tree_low = {NO_NODE, 0, nullptr};
ScoreTree score_tree_high = {NO_NODE, 0, nullptr};
PathKey path_key;
ScoreKey reverse_path_key;
ScoreTree& tree_for_key(const ScoreKey& key) { return key.moves[0].from >= 64 ? score_tree_high : score_tree_low; }
void reset_score_trees() {}
int16_t score_tree_find(const ScoreKey&) { return NO_SCORE; }
void score_tree_insert() {}
