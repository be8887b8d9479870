// The score trees: reset, lookups of equal keys, the key order, the full pool
// and the split of keys between the two trees by the first move's file.
#include <gtest/gtest.h>

#include "store/store.h"
#include "support/engine.h"

namespace {

// The tests fill the global path_key through insert, let score_tree_insert store it, and read
// scores back with score_tree_find. The fixture resets both trees before and after each test, so
// the first key stored in a tree becomes pool[0] and the second pool[1], and the assertions on
// left and right rely on those indices. Most keys open on files a to d so that they land in
// score_tree_low, where the shape is inspected.
Move mv(const char* from, const char* to, uint8_t slot = 0, uint8_t captured = NO_CAPTURE, uint8_t promotion = 0) {
    return Move{sq(from), sq(to), slot, captured, promotion, 0, 0};
}

ScoreKey key_of(const Move& a, const Move& b, const Move& c) { return ScoreKey{{a, b, c}}; }

// score_tree_insert takes no arguments, so both the key and its score must be in path_key before
// the call.
void insert(const ScoreKey& key, int16_t score) {
    path_key.key = key;
    path_key.score = score;
    score_tree_insert();
}

class ScoreTrees : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_engine();
        reset_score_trees();
    }
    void TearDown() override { reset_score_trees(); }
};

// KEY_A opens from the b-file and goes to the low tree; KEY_B holds the same three moves with the
// first and third swapped, so it opens from the g-file and goes high.
const ScoreKey KEY_A = key_of(mv("b1", "c3", 1), mv("e7", "e5", 12), mv("g1", "f3", 6));
const ScoreKey KEY_B = key_of(mv("g1", "f3", 6), mv("e7", "e5", 12), mv("b1", "c3", 1));

}  // namespace

TEST_F(ScoreTrees, ResetEmptiesBothTreesAndRestartsThePools) {
    insert(KEY_A, 10);
    insert(KEY_B, -20);
    EXPECT_EQ(score_tree_find(KEY_A), 10);
    EXPECT_EQ(score_tree_find(KEY_B), -20);

    reset_score_trees();
    EXPECT_EQ(score_tree_low.root, NO_NODE);
    EXPECT_EQ(score_tree_high.root, NO_NODE);
    EXPECT_EQ(score_tree_find(KEY_A), NO_SCORE);
    EXPECT_EQ(score_tree_find(KEY_B), NO_SCORE);

    // Index 0 is handed out again after the reset, which shows that the pool restarted and not
    // just the root.
    insert(KEY_A, 7);
    EXPECT_EQ(score_tree_low.node_count, 1u);
    EXPECT_EQ(score_tree_low.root, 0);
    EXPECT_EQ(score_tree_find(KEY_A), 7);
}

TEST_F(ScoreTrees, FirstMoveOnFilesAToDGoesLowAndOnEToHGoesHigh) {
    // Files d and e are the two sides of the split. The d-file key starts on rank 8 and the e-file
    // key on rank 1, so a split by rank would fail here.
    const ScoreKey d_file = key_of(mv("d8", "d1"), mv("a1", "a2"), mv("h1", "h2"));
    const ScoreKey e_one = key_of(mv("e1", "e2"), mv("a1", "a2"), mv("a3", "a4"));
    EXPECT_EQ(&tree_for_key(d_file), &score_tree_low);
    EXPECT_EQ(&tree_for_key(e_one), &score_tree_high);

    insert(d_file, 1);
    insert(e_one, 2);
    EXPECT_EQ(score_tree_low.node_count, 1u);
    EXPECT_EQ(score_tree_high.node_count, 1u);
    EXPECT_EQ(score_tree_find(d_file), 1);
    EXPECT_EQ(score_tree_find(e_one), 2);
}

TEST_F(ScoreTrees, EqualKeysGoRightAndTheFirstStoredIsFound) {
    insert(KEY_A, 10);
    insert(KEY_A, 20);
    // The second insertion takes node 1 and hangs to the right of its equal, so a lookup from the
    // root meets node 0 with score 10 first.
    EXPECT_EQ(score_tree_low.pool[0].right, 1);
    EXPECT_EQ(score_tree_low.pool[0].left, NO_NODE);
    EXPECT_EQ(score_tree_find(KEY_A), 10);

    // The score field of the moves takes no part in the key.
    ScoreKey scored = KEY_A;
    scored.moves[1].score = 555;
    EXPECT_EQ(score_tree_find(scored), 10);
}

// Each row: two keys with `smaller` before `larger`. Inserting the larger
// first puts the smaller on its left, and the other way round on its right.
TEST_F(ScoreTrees, KeysAreOrderedMoveByMoveAndFieldByField) {
    const Move base = mv("c2", "c4", 3, NO_CAPTURE, 0);
    const Move later = mv("a2", "a4", 1);
    struct Row {
        const char* what;
        ScoreKey smaller;
        ScoreKey larger;
    };
    // In the first two rows the fields after the deciding one point the other way: b1 comes before
    // c1 although its target h8 and slot 9 are the larger. A comparison in the wrong field order
    // therefore fails. Every first move starts on file b or c, which keeps all rows in the low
    // tree.
    const Row rows[] = {
        {"from", key_of(mv("b1", "h8", 9), later, later), key_of(mv("c1", "a1", 0), later, later)},
        {"to", key_of(mv("c2", "c3", 9), later, later), key_of(mv("c2", "c4", 0), later, later)},
        {"slot", key_of(mv("c2", "c4", 2, 0), later, later), key_of(mv("c2", "c4", 3, 0), later, later)},
        {"captured_slot", key_of(mv("c2", "c4", 3, 4), later, later), key_of(mv("c2", "c4", 3, NO_CAPTURE), later, later)},
        {"promotion", key_of(mv("c7", "c8", 3, 4, QUEEN), later, later), key_of(mv("c7", "c8", 3, 4, KNIGHT), later, later)},
        {"second move", key_of(base, mv("a2", "a3"), mv("h7", "h5")), key_of(base, mv("a2", "a4"), mv("a7", "a5"))},
        {"third move", key_of(base, later, mv("h7", "h5", 2, 0)), key_of(base, later, mv("h7", "h5", 2))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reset_score_trees();
        insert(row.larger, 1);
        insert(row.smaller, 2);
        EXPECT_EQ(score_tree_low.pool[0].left, 1);
        EXPECT_EQ(score_tree_low.pool[0].right, NO_NODE);
        EXPECT_EQ(score_tree_find(row.smaller), 2);
        EXPECT_EQ(score_tree_find(row.larger), 1);

        reset_score_trees();
        insert(row.smaller, 2);
        insert(row.larger, 1);
        EXPECT_EQ(score_tree_low.pool[0].right, 1);
        EXPECT_EQ(score_tree_low.pool[0].left, NO_NODE);
    }
}

TEST_F(ScoreTrees, KeysDifferingOnlyInACapturedSlotAreDifferent) {
    const ScoreKey takes_two = key_of(mv("c3", "d5", 1, 2), mv("e7", "e5", 12), mv("a2", "a3", 8));
    ScoreKey takes_five = takes_two;
    takes_five.moves[0].captured_slot = 5;
    insert(takes_two, 30);
    EXPECT_EQ(score_tree_find(takes_five), NO_SCORE);
    insert(takes_five, 40);
    EXPECT_EQ(score_tree_find(takes_two), 30);
    EXPECT_EQ(score_tree_find(takes_five), 40);
}

TEST_F(ScoreTrees, AFullPoolDropsInsertionsAndKeepsAnswering) {
    // Keys in bit-reversed order keep the unbalanced tree shallow.
    ScoreKey key = key_of(mv("a1", "a2"), mv("a1", "a1"), mv("a1", "a1"));
    // Reversing 14 bits turns n = 1 into m = 8192, so from is 64 and to is 0, while n = 2 gives
    // 4096 and from 32. The halves of the key range are thus split early.
    for (int n = 0; n < SCORE_POOL_NODES; ++n) {
        int m = 0;
        for (int bit = 0; bit < 14; ++bit) m |= ((n >> bit) & 1) << (13 - bit);
        key.moves[1].from = static_cast<Square>(m >> 7);
        key.moves[1].to = static_cast<Square>(m & 0x7F);
        insert(key, static_cast<int16_t>(n % 1000));
    }
    ASSERT_EQ(score_tree_low.node_count, static_cast<uint32_t>(SCORE_POOL_NODES));

    const ScoreKey extra = key_of(mv("a1", "a3"), mv("a1", "a1"), mv("a1", "a1"));
    insert(extra, 5);
    EXPECT_EQ(score_tree_low.node_count, static_cast<uint32_t>(SCORE_POOL_NODES));
    EXPECT_EQ(score_tree_find(extra), NO_SCORE);
    // key still holds the last pair written by the loop, whose n was SCORE_POOL_NODES - 1.
    EXPECT_EQ(score_tree_find(key), (SCORE_POOL_NODES - 1) % 1000);

    // The h-file key goes to the other tree, whose own pool still has room.
    const ScoreKey high = key_of(mv("h1", "h2"), mv("a1", "a1"), mv("a1", "a1"));
    insert(high, 6);
    EXPECT_EQ(score_tree_find(high), 6);
}
