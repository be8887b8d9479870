// Square operations and the records' fixed layouts.
#include <gtest/gtest.h>

#include "board/board.h"
#include "support/engine.h"

// A square byte holds the file in its high four bits and the rank in its low four: e1 is 0x40, and
// two files on gives 0x60. Leaving the board in either direction gives SQ_NONE.
TEST(Squares, OffsetLeavesTheBoardOrLandsOnTheSquare) {
    EXPECT_EQ(square_offset(sq("h8"), 1, 0), SQ_NONE);
    EXPECT_EQ(square_offset(sq("a1"), 0, -1), SQ_NONE);
    EXPECT_EQ(square_offset(sq("a1"), -1, 5), SQ_NONE);
    EXPECT_EQ(square_offset(sq("e1"), 2, 0), 0x60);
    EXPECT_EQ(square_offset(sq("e1"), -2, 0), 0x20);
    EXPECT_EQ(square_offset(sq("e4"), 0, -1), 0x42);
}

// The index is file * 8 + rank, so a8 is 7 and b1 is 8.
TEST(Squares, BoardIndex) {
    EXPECT_EQ(board_index(sq("h8")), 63);
    EXPECT_EQ(board_index(sq("b1")), 8);
    EXPECT_EQ(board_index(sq("a8")), 7);
}

TEST(Squares, SideWithoutBitsCountsAsBlack) {
    EXPECT_EQ(opponent_of(WHITE), BLACK);
    EXPECT_EQ(opponent_of(BLACK), WHITE);
    EXPECT_EQ(opponent_of(0), WHITE);
    // All zero, so neither side bit is set.
    Position pos{};
    pos.white_squares[0] = sq("a1");
    pos.black_squares[0] = sq("h8");
    EXPECT_EQ(own_squares(pos)[0], sq("h8"));
    EXPECT_EQ(opponent_squares(pos)[0], sq("a1"));
}
