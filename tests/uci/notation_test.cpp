// Move notation: square and move text in both directions, promotion letters,
// and the lookup of a move by from, to and promotion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/engine.h"
#include "uci/uci.h"

namespace {

Move make(const char* from, const char* to, uint8_t promotion = 0) {
    Move m{};
    m.from = sq(from);
    m.to = sq(to);
    m.promotion = promotion;
    return m;
}

TEST(Notation, SquaresBothWays) {
    struct Case { Square square; const char* text; };
    for (const Case c : {Case{0x00, "a1"}, Case{0x77, "h8"}, Case{0x40, "e1"}, Case{0x07, "a8"}, Case{0x70, "h1"}}) {
        char text[3] = {0, 0, 0};
        square_to_text(c.square, text);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(text_to_square(c.text[0], c.text[1]), c.square) << c.text;
    }
}

TEST(Notation, TextToSquareHasNoRangeTest) {
    // Kept to 8 bits: 'i' is file 8, which lands in bit 7; '9' is rank 8 (bit 3).
    EXPECT_EQ(text_to_square('i', '1'), 0x80);
    EXPECT_EQ(text_to_square('a', '9'), 0x08);
    EXPECT_EQ(text_to_square('A', '1'), static_cast<Square>(('A' - 'a') << 4));
}

TEST(Notation, MoveToText) {
    char text[8];
    std::memset(text, 'z', sizeof text);
    move_to_text(make("e2", "e4"), text);
    EXPECT_STREQ(text, "e2e4");
    EXPECT_EQ(text[5], 'z');  // nothing written after the terminator
    struct Case { uint8_t promotion; const char* text; };
    for (const Case c : {Case{QUEEN, "e7e8q"}, Case{ROOK, "e7e8r"}, Case{BISHOP, "e7e8b"}, Case{KNIGHT, "e7e8n"}}) {
        move_to_text(make("e7", "e8", c.promotion), text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(Notation, TextToMoveReadsPromotionInEitherCase) {
    struct Case { const char* text; uint8_t promotion; };
    for (const Case c : {Case{"e7e8q", QUEEN}, Case{"e7e8Q", QUEEN}, Case{"e7e8n", KNIGHT}, Case{"e7e8N", KNIGHT},
                         Case{"e7e8r", ROOK}, Case{"e7e8R", ROOK}, Case{"e7e8b", BISHOP}, Case{"e7e8B", BISHOP},
                         Case{"e7e8x", 0}, Case{"e7e8", 0}, Case{"e7e8k", 0}, Case{"e7e8\r", 0}}) {
        Move m{};
        m.slot = 9;
        m.score = 77;
        text_to_move(c.text, m);
        EXPECT_EQ(m.from, sq("e7")) << c.text;
        EXPECT_EQ(m.to, sq("e8")) << c.text;
        EXPECT_EQ(m.promotion, c.promotion) << c.text;
        EXPECT_EQ(m.slot, 9);  // only from, to and promotion are written
        EXPECT_EQ(m.score, 77);
    }
}

TEST(Notation, ShortTextGivesNoRealToSquare) {
    // Nothing is read past the terminator; the missing characters yield a
    // to-square with bit 3 or bit 7 set, which no generated move carries.
    for (const char* text : {"e2", "e2e", ""}) {
        Move m{};
        text_to_move(text, m);
        EXPECT_NE(m.to & 0x88, 0) << text;
        EXPECT_EQ(m.promotion, 0) << text;
    }
}

TEST(Notation, FindMoveComparesFromToAndPromotionOnly) {
    MoveList list{};
    EXPECT_EQ(find_move(make("e7", "e8", QUEEN), list), -1);

    list.move_count = 5;
    list.moves[0] = make("d2", "d4");
    list.moves[1] = make("e7", "e8", QUEEN);
    list.moves[2] = make("e7", "e8", ROOK);
    list.moves[3] = make("e7", "e8", BISHOP);
    list.moves[4] = make("e7", "e8", KNIGHT);
    list.moves[3].slot = 4;
    list.moves[3].captured_slot = 2;
    list.moves[3].score = -300;
    EXPECT_EQ(find_move(make("e7", "e8", QUEEN), list), 1);
    EXPECT_EQ(find_move(make("e7", "e8", BISHOP), list), 3);
    EXPECT_EQ(find_move(make("e7", "e8", KNIGHT), list), 4);
    EXPECT_EQ(find_move(make("e7", "e8"), list), -1);  // promotion 0 never matches a promotion
    EXPECT_EQ(find_move(make("d2", "d4"), list), 0);
    // Only the first move_count entries are looked at.
    list.move_count = 2;
    EXPECT_EQ(find_move(make("e7", "e8", BISHOP), list), -1);
}

TEST(Notation, FindMoveReturnsTheFirstOfEqualMoves) {
    MoveList list{};
    list.move_count = 3;
    list.moves[0] = make("a2", "a3");
    list.moves[1] = make("g1", "f3");
    list.moves[2] = make("g1", "f3");
    list.moves[2].slot = 14;
    EXPECT_EQ(find_move(make("g1", "f3"), list), 1);
}

}  // namespace
