// Choosing the move: the pending move and the history, the depth by moves
// and pieces, mates found with their scores, promotions written with their
// letter, no move to play, and the repetition of the recent board.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "movegen/movegen.h"
#include "search/search.h"
#include "store/store.h"
#include "support/allocations.h"
#include "support/engine.h"
#include "uci/uci.h"

namespace {

struct Choice {
    std::string move;
    int16_t score;  // White-based, as stored in the root list
    int depth;
};

Choice choose(const std::string& args) {
    set_game(args);
    char text[MOVE_TEXT_SIZE] = {};
    think(text);
    return {text, ply_moves[0].move_count ? ply_moves[0].moves[0].score : int16_t{0}, search_depth};
}

const char* const LOCKED_PAWNS = "4k3/8/1p1p1p2/p1p1p1p1/P1P1P1P1/";

}  // namespace

TEST(Think, PlaysThePendingMoveAndShiftsTheHistory) {
    set_game("fen r5k1/8/8/8/8/8/5PPP/5K2 w - - 0 1 moves f1g1");
    const Position before = *current_position;
    char text[MOVE_TEXT_SIZE] = {};
    think(text);
    EXPECT_STREQ(text, "a8a1");
    EXPECT_EQ(side_to_move(*current_position), BLACK);
    EXPECT_EQ(piece_on(*current_position, sq("g1")), WHITE | KING);
    EXPECT_EQ(std::memcmp(&position_history[NEWEST_SLOT], current_position, sizeof(Position)), 0);
    EXPECT_EQ(std::memcmp(&position_history[NEWEST_SLOT - 1], &before, sizeof(Position)), 0);
    const Move none{};
    EXPECT_EQ(std::memcmp(&pending_move, &none, sizeof(Move)), 0);

    // Nothing pending now: a second think searches the same position again.
    think(text);
    EXPECT_STREQ(text, "a8a1");
    EXPECT_EQ(std::memcmp(&position_history[NEWEST_SLOT - 1], &before, sizeof(Position)), 0);
}

TEST(Think, MatesAndPromotions) {
    struct Row {
        const char* args;
        const char* move;
        int16_t score;
    };
    const Row rows[] = {
        {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 14985},   // Black mated at ply 1
        {"fen r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "a8a1", -14985},  // White mated at ply 1
        {"fen k7/8/2K5/8/8/8/8/7R w - - 0 1", "c6b6", 14955},       // Black mated at ply 3
        {"fen k7/8/1K6/8/8/8/8/7R b - - 0 1", "a8b8", 14970},       // Black mated at ply 2
        {"fen 8/P7/8/8/8/8/8/K6k w - - 0 1", "a7a8q", 941},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const Choice c = choose(row.args);
        EXPECT_EQ(c.move, row.move);
        EXPECT_EQ(c.score, row.score);
    }
}

// a8=Q and a8=R both mate; the queen is searched first and stays first.
TEST(Think, FirstOfEqualBestScoresWins) {
    const Choice c = choose("fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1");
    EXPECT_EQ(c.move, "a7a8q");
    const MoveList& root = ply_moves[0];
    ASSERT_GE(root.move_count, 2);
    EXPECT_EQ(root.moves[0].score, 14985);
    EXPECT_EQ(root.moves[1].score, 14985);
    EXPECT_EQ(root.moves[1].promotion, ROOK);
}

// 8 plies with at most 24 legal moves and at most 16 pieces, else 7.
TEST(Think, DepthByLegalMovesAndPieces) {
    struct Row {
        std::string rest;  // below the locked pawns of ranks 5 and 4
        int depth;
    };
    const Row rows[] = {
        {"1P1P1P2/8/4K3 w - - 0 1", 8},    // 16 pieces, 8 moves
        {"3P1P2/K6Q/8 w - - 0 1", 8},      // 16 pieces, 24 moves
        {"3P1P2/7Q/4K3 w - - 0 1", 7},     // 16 pieces, 25 moves
        {"1P1P1P2/8/4K2R w - - 0 1", 7},   // 17 pieces, 17 moves
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rest);
        EXPECT_EQ(choose(std::string("fen ") + LOCKED_PAWNS + row.rest).depth, row.depth);
    }
}

TEST(Think, NoLegalMoveWritesTheNullMoveAndKeepsTheDepth) {
    const char* fens[] = {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        set_game(std::string("fen ") + fen);
        search_depth = 5;
        search_nodes = 99;
        char text[MOVE_TEXT_SIZE] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0};
        think(text);
        EXPECT_STREQ(text, "0000");
        EXPECT_EQ(ply_moves[0].move_count, 0);
        EXPECT_EQ(search_depth, 5);
        EXPECT_EQ(search_nodes, 0u);
    }
}

// Set-ups no game reaches (two kings of one side; the later one is the king
// slot) are searched with the full tests at every node: a check on the slot
// king can outlast a move of the other king, which no carried check status
// follows. Pinned to the node.
TEST(Think, SetUpsNoGameReachesGetTheFullTree) {
    struct Row {
        const char* args;
        const char* move;
        int16_t score;  // White-based
        int depth;
        uint64_t nodes;
    };
    const Row rows[] = {
        {"fen 2q5/5KK1/8/8/8/2q3k1/8/8 w - - 0 1", "f7e7", -14880, 8, 6468681},
        {"fen 6q1/8/1n6/1K5k/8/2K4B/2n2rb1/8 b - - 0 1", "g8c4", -14895, 7, 1197679},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const Choice choice = choose(row.args);
        EXPECT_FALSE(regular_tree);
        EXPECT_EQ(choice.move, row.move);
        EXPECT_EQ(choice.score, row.score);
        EXPECT_EQ(choice.depth, row.depth);
        EXPECT_EQ(search_nodes, row.nodes);
    }
    choose("startpos moves e2e4");
    EXPECT_TRUE(regular_tree);
}

// The root list comes back best first for the side to move, every move
// kept, and the first of equal best scores (in search order) in front.
// The engine allocates nothing after start-up: a whole search, the root
// ordering's sort for either side included, takes no memory from the heap.
TEST(Think, SearchAllocatesNothing) {
    for (const char* args : {"fen 8/8/4k3/8/2R5/8/4K3/8 w - - 0 1", "fen 8/8/4k3/8/2r5/8/4K3/8 b - - 0 1"}) {
        set_game(args);
        char text[MOVE_TEXT_SIZE] = {};
        const uint64_t before = allocations_so_far();
        think(text);
        EXPECT_EQ(allocations_so_far() - before, 0u) << args;
        EXPECT_NE(text[0], 0) << args;
    }
}

TEST(Think, RootListIsSortedBestFirst) {
    for (const char* side : {"w", "b"}) {
        SCOPED_TRACE(side);
        (void)choose(std::string("fen ") + LOCKED_PAWNS + "1P1P1P2/8/4K3 " + side + " - - 0 1");
        const MoveList& root = ply_moves[0];
        ASSERT_EQ(root.move_count, 8);
        for (int i = 1; i < root.move_count; ++i) {
            if (*side == 'w') EXPECT_GE(root.moves[i - 1].score, root.moves[i].score);
            else EXPECT_LE(root.moves[i - 1].score, root.moves[i].score);
        }
    }
}

namespace {

int16_t root_score_of(const char* from, const char* to) {
    const MoveList& root = ply_moves[0];
    for (int i = 0; i < root.move_count; ++i)
        if (root.moves[i].from == sq(from) && root.moves[i].to == sq(to)) return root.moves[i].score;
    ADD_FAILURE() << from << to << " is no root move";
    return 0;
}

}  // namespace

TEST(SlowThink, KnightReturningToItsSquareRepeatsAndIsNotSearched) {
    // From the start position g1f3 is searched and scores something else
    // than a draw...
    (void)choose("startpos");
    ASSERT_NE(root_score_of("g1", "f3"), 0);
    const uint64_t searched = search_nodes;

    // ...but after the knights went out and back it recreates the board of
    // four plies before: it scores 0 and is not searched.
    const Choice c = choose("startpos moves g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(c.depth, 7);
    EXPECT_EQ(root_score_of("g1", "f3"), 0);
    EXPECT_NE(search_nodes, searched);
}
