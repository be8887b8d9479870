// Score store: two unbalanced binary search trees of three-move lines and
// their scores, drawing nodes from fixed pools, emptied at every search.
#pragma once

#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------- constants

constexpr int SCORE_POOL_NODES = 16384;
constexpr int16_t NO_SCORE = 32001;
constexpr uint16_t NO_NODE = 0xFFFF;

// ---------------------------------------------------------------- records

// Three moves of a line, each with its score field zero. Ordered move by
// move, and within a move by from, to, slot, captured_slot, promotion as
// unsigned numbers.
struct ScoreKey {
    Move moves[3];
};
static_assert(sizeof(ScoreKey) == 24);

// A key with the score an insertion stores.
struct PathKey {
    ScoreKey key;
    int16_t score;
};

struct ScoreNode {
    ScoreKey key;
    int16_t score;
    uint16_t left;   // pool index or NO_NODE
    uint16_t right;  // keys greater or equal go right
};

struct ScoreTree {
    uint16_t root;        // NO_NODE when empty
    uint32_t node_count;  // 0..SCORE_POOL_NODES; node n is pool[n]
    ScoreNode* pool;      // SCORE_POOL_NODES nodes, allocated by init_engine
};

// ---------------------------------------------------------------- globals

extern ScoreTree score_tree_low;   // keys whose first move starts on files a-d
extern ScoreTree score_tree_high;  // files e-h (from >= 64)
extern PathKey path_key;           // the line in ply order: root, reply, second move
extern ScoreKey reverse_path_key;  // the same three moves, ply 2 first

// ---------------------------------------------------------------- operations

[[nodiscard]] ScoreTree& tree_for_key(const ScoreKey& key);
void reset_score_trees();
// Score of the first node with an equal key met on the way down, or NO_SCORE.
[[nodiscard]] int16_t score_tree_find(const ScoreKey& key);
// Stores path_key and its score as a new node; dropped when the pool is full.
void score_tree_insert();
