// The score trees: two unbalanced binary search trees of three-move lines,
// split by the file the line's first move starts on, each drawing nodes in
// order from its own fixed pool. Emptied by think at every search.
#include "store/store.h"

// score_tree_low holds the keys whose first move starts on files a-d (from
// below 64), score_tree_high those starting on files e-h. Each pool is
// SCORE_POOL_NODES nodes allocated by init_engine; node n is pool[n], handed
// out in order 0, 1, 2, ... and never given back until the next reset.
ScoreTree score_tree_low = {NO_NODE, 0, nullptr};
ScoreTree score_tree_high = {NO_NODE, 0, nullptr};

// Written move by move by think, ply1_search and ply2_search.
PathKey path_key;
ScoreKey reverse_path_key;

namespace {

// -1, 0 or 1 as a is before, equal to or after b: move by move, and within a
// move by from, to, slot, captured_slot, promotion as unsigned numbers. The
// score and pad bytes take no part.
[[nodiscard]] int compare_keys(const ScoreKey& a, const ScoreKey& b) {
    for (int i = 0; i < 3; ++i) {
        const Move& x = a.moves[i];
        const Move& y = b.moves[i];
        if (x.from != y.from) return x.from < y.from ? -1 : 1;
        if (x.to != y.to) return x.to < y.to ? -1 : 1;
        if (x.slot != y.slot) return x.slot < y.slot ? -1 : 1;
        if (x.captured_slot != y.captured_slot) return x.captured_slot < y.captured_slot ? -1 : 1;
        if (x.promotion != y.promotion) return x.promotion < y.promotion ? -1 : 1;
    }
    return 0;
}

}  // namespace

ScoreTree& tree_for_key(const ScoreKey& key) { return key.moves[0].from >= 64 ? score_tree_high : score_tree_low; }

void reset_score_trees() {
    score_tree_low.root = NO_NODE;
    score_tree_low.node_count = 0;
    score_tree_high.root = NO_NODE;
    score_tree_high.node_count = 0;
}

int16_t score_tree_find(const ScoreKey& key) {
    const ScoreTree& tree = tree_for_key(key);
    uint16_t node = tree.root;
    while (node != NO_NODE) {
        const ScoreNode& here = tree.pool[node];
        const int order = compare_keys(key, here.key);
        if (order == 0) return here.score;
        node = order < 0 ? here.left : here.right;
    }
    return NO_SCORE;
}

void score_tree_insert() {
    ScoreTree& tree = tree_for_key(path_key.key);
    // A full pool (or none before the first "isready") drops the line; the
    // search goes on with the nodes already stored.
    if (tree.pool == nullptr || tree.node_count >= SCORE_POOL_NODES) return;

    uint16_t* link = &tree.root;
    while (*link != NO_NODE) {
        ScoreNode& here = tree.pool[*link];
        link = compare_keys(path_key.key, here.key) < 0 ? &here.left : &here.right;
    }
    const auto number = static_cast<uint16_t>(tree.node_count);
    ScoreNode& node = tree.pool[number];
    node.key = path_key.key;
    node.score = path_key.score;
    node.left = NO_NODE;
    node.right = NO_NODE;
    *link = number;
    ++tree.node_count;
}
