// The position command over the global state: start position and FEN set-up,
// the move words (character test, cut at six characters, the move played one
// word late), the pending move and the window of recent positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "movegen/movegen.h"
#include "support/engine.h"
#include "uci/uci.h"

namespace {

// Runs "position " + rest as one line, the way the loop hands it over.
int position_line(const std::string& rest) {
    const std::string line = "position " + rest + "\n";
    return position_command(line.c_str(), 8);
}

// The position a FEN text sets up, leaving current_position as it was.
Position fen_position(const char* fen) {
    const Position saved = *current_position;
    const Position read = position_from_fen(fen);
    *current_position = saved;
    return read;
}

// Board, side, castling and en passant square agree (the slots depend on how
// a position was reached, so they are not compared).
testing::AssertionResult same_board(const Position& actual, const char* fen) {
    const Position expected = fen_position(fen);
    if (std::memcmp(actual.board, expected.board, sizeof actual.board) != 0)
        return testing::AssertionFailure() << "board differs from " << fen;
    if (actual.side_and_castling != expected.side_and_castling || actual.ep_square != expected.ep_square)
        return testing::AssertionFailure() << "side, castling or en passant differ from " << fen;
    return testing::AssertionSuccess();
}

bool is_zero(const Position& pos) {
    static const Position zero{};
    return std::memcmp(&pos, &zero, sizeof pos) == 0;
}

std::string pending_text() {
    char text[8] = {};
    move_to_text(pending_move, text);
    return text;
}

constexpr const char* AFTER_E2E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* AFTER_E2E4_E7E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";

class PositionCommand : public testing::Test {
protected:
    void SetUp() override {
        ensure_engine();
        // An empty session allocates the line and word buffers.
        UciSession s{"", 0, nullptr, nullptr, 1, 0};
        ASSERT_EQ(uci_run(s), 0);
        uci_reset();
        std::memset(current_position, 0, sizeof(Position));
        std::memset(position_history, 0, HISTORY_SLOTS * sizeof(Position));
    }
};

TEST_F(PositionCommand, StartposSetsThePositionAndResetsTheHistory) {
    pending_move.from = 5;
    position_history[0].board[0] = 1;
    position_history[5].board[0] = 1;
    EXPECT_EQ(position_line("startpos"), POSITION_SET);
    EXPECT_TRUE(same_board(*current_position, START_FEN));
    EXPECT_EQ(current_position->white_king_slot, 12);
    EXPECT_EQ(pending_move.from, 0);
    for (int slot : {0, 1, 2, 3, 5}) EXPECT_TRUE(is_zero(position_history[slot])) << slot;
    EXPECT_EQ(std::memcmp(&position_history[4], current_position, sizeof(Position)), 0);
}

TEST_F(PositionCommand, MovesKeywordWithoutMovesKeepsTheFlag) {
    for (const char* rest : {"startpos moves", "startpos moves ", "startpos moves \t ", "startpos x"}) {
        EXPECT_EQ(position_line(rest), POSITION_KEPT) << rest;
        EXPECT_TRUE(same_board(*current_position, START_FEN)) << rest;
    }
}

TEST_F(PositionCommand, LastMoveIsPendingAndTheHistoryHoldsThePlayedOnes) {
    EXPECT_EQ(position_line("startpos moves e2e4 e7e5 g1f3"), POSITION_SET);
    EXPECT_TRUE(same_board(*current_position, AFTER_E2E4_E7E5));
    EXPECT_EQ(pending_text(), "g1f3");
    EXPECT_EQ(pending_move.slot, 14);  // as generated: g1's slot, no capture
    EXPECT_EQ(pending_move.captured_slot, NO_CAPTURE);
    EXPECT_TRUE(same_board(position_history[4], AFTER_E2E4_E7E5));
    EXPECT_TRUE(same_board(position_history[3], AFTER_E2E4));
    EXPECT_TRUE(same_board(position_history[2], START_FEN));
    for (int slot : {0, 1, 5}) EXPECT_TRUE(is_zero(position_history[slot])) << slot;
}

TEST_F(PositionCommand, HistoryKeepsTheFiveNewestPositions) {
    EXPECT_EQ(position_line("startpos moves g1f3 g8f6 b1c3 b8c6 c3b1 c6b8"), POSITION_SET);
    // Five moves played: the start position has left the window.
    EXPECT_TRUE(same_board(position_history[0], "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"));
    EXPECT_TRUE(same_board(position_history[4], "r1bqkb1r/pppppppp/2n2n2/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 5 3"));
    EXPECT_EQ(pending_text(), "c6b8");
    EXPECT_TRUE(is_zero(position_history[5]));
}

TEST_F(PositionCommand, TrailingBlanksAfterTheLastMove) {
    for (const char* rest : {"startpos moves e2e4", "startpos moves e2e4 ", "startpos  moves\t e2e4 \t"}) {
        EXPECT_EQ(position_line(rest), POSITION_SET) << rest;
        EXPECT_TRUE(same_board(*current_position, START_FEN)) << rest;
        EXPECT_EQ(pending_text(), "e2e4") << rest;
    }
}

TEST_F(PositionCommand, BadMoveWords) {
    struct Case {
        const char* rest;
        int result;
        const char* pending;  // pending move afterwards, "" for none
    };
    const Case cases[] = {
        {"startpos moves E2E4", POSITION_FAIL, ""},       // capital file letter
        {"startpos moves e2e4q", POSITION_FAIL, ""},      // e2e4 is no promotion
        {"startpos moves e2e5", POSITION_FAIL, ""},       // no such move
        {"startpos moves e2", POSITION_FAIL, ""},         // too short to match
        {"startpos moves x", POSITION_FAIL, ""},          // first word fails the character test
        {"startpos moves e2e4 x", POSITION_SET, "e2e4"},  // a bad last word ends the list
        {"startpos moves e2e4 x ", POSITION_FAIL, "e2e4"},
        {"startpos moves e2e4 x d7d5", POSITION_FAIL, "e2e4"},
        {"startpos moves e2e4 e7e5 i7", POSITION_SET, "e7e5"},
        {"startpos moves e2e4 e2e4", POSITION_FAIL, ""},  // played first, then no longer legal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(position_line(c.rest), c.result) << c.rest;
        if (c.result == POSITION_SET || std::strlen(c.pending) > 0) {
            EXPECT_EQ(pending_text(), c.pending) << c.rest;
        }
    }
}

TEST_F(PositionCommand, MoveWordIsCutAtSixCharacters) {
    // "e2e4xx" is e2e4 (an unknown fifth letter is no promotion, the sixth is
    // dropped); the seventh character starts the next word.
    EXPECT_EQ(position_line("startpos moves e2e4xxe7e5"), POSITION_SET);
    EXPECT_TRUE(same_board(*current_position, AFTER_E2E4));
    EXPECT_EQ(pending_text(), "e7e5");
    // CR is no blank: "e2e4\r" is e2e4 with an unknown fifth character.
    EXPECT_EQ(position_line("startpos moves e2e4\r"), POSITION_SET);
    EXPECT_EQ(pending_text(), "e2e4");
}

TEST_F(PositionCommand, PromotionNeedsItsLetterInEitherCase) {
    const char* fen = "fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves ";
    struct Case { const char* word; int result; uint8_t promotion; };
    for (const Case c : {Case{"e7e8N", POSITION_SET, KNIGHT}, Case{"e7e8n", POSITION_SET, KNIGHT},
                         Case{"e7e8Q", POSITION_SET, QUEEN}, Case{"e7e8b", POSITION_SET, BISHOP},
                         Case{"e7e8", POSITION_FAIL, 0}}) {
        EXPECT_EQ(position_line(std::string(fen) + c.word), c.result) << c.word;
        if (c.result == POSITION_SET) {
            EXPECT_EQ(pending_move.to, sq("e8")) << c.word;
            EXPECT_EQ(pending_move.promotion, c.promotion) << c.word;
        }
    }
}

TEST_F(PositionCommand, FenWithSixFieldsThenMoves) {
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2"), POSITION_SET);
    EXPECT_TRUE(same_board(*current_position, "8/8/8/8/8/8/8/K6k w - - 0 1"));
    EXPECT_EQ(pending_text(), "a1a2");
    EXPECT_TRUE(same_board(position_history[4], "8/8/8/8/8/8/8/K6k w - - 0 1"));
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k b - - 0 1"), POSITION_SET);
    EXPECT_EQ(pending_move.from, 0);
    EXPECT_EQ(side_to_move(*current_position), BLACK);
}

TEST_F(PositionCommand, FenFieldEnds) {
    // Two blanks end the text one field early: "1" becomes the keyword and
    // "moves" the first (bad) move word.
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k w  - - 0 1"), POSITION_KEPT);
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k w  - - 0 1 moves a1a2"), POSITION_FAIL);
    // Fewer than six fields take the rest of the line.
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k w - - moves a1a2"), POSITION_SET);
    EXPECT_EQ(pending_move.from, 0);
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k b"), POSITION_SET);
    EXPECT_EQ(side_to_move(*current_position), BLACK);
    // Tabs separate fields like spaces.
    EXPECT_EQ(position_line("fen\t8/8/8/8/8/8/8/K6k w - - 0 1\tmoves\ta1b1"), POSITION_SET);
    EXPECT_EQ(pending_text(), "a1b1");
    // The text stops at 255 characters; the rest of the long field is then
    // read as the keyword.
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k w - - 0 " + std::string(300, '1')), POSITION_KEPT);
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k w - - 0 " + std::string(300, '1') + " a1a2"), POSITION_SET);
}

TEST_F(PositionCommand, FenFailures) {
    for (const char* rest : {"fen", "fen ", "fen 8/8/8/8/8/8/8/K6k x - - 0 1", "fen 8/8/8/8/8/8/8/8/K6k w - - 0 1",
                             "fen 8/8/8/8/8/8/8/K6k  w - - 0 1"}) {
        EXPECT_EQ(position_line(rest), POSITION_FAIL) << rest;
    }
}

TEST_F(PositionCommand, OtherSecondWordPlaysOnFromTheCurrentPosition) {
    ASSERT_EQ(position_line("startpos moves e2e4 e7e5"), POSITION_SET);
    const Position before = position_history[3];
    // The pending e7e5 is replaced without being played.
    EXPECT_EQ(position_line("foo moves d7d5"), POSITION_SET);
    EXPECT_TRUE(same_board(*current_position, AFTER_E2E4));
    EXPECT_EQ(pending_text(), "d7d5");
    EXPECT_EQ(std::memcmp(&position_history[3], &before, sizeof before), 0);
    EXPECT_EQ(position_line("foo moves d7d5 g1f3"), POSITION_SET);
    EXPECT_TRUE(same_board(*current_position, "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2"));
    EXPECT_TRUE(same_board(position_history[3], AFTER_E2E4));
    EXPECT_EQ(pending_text(), "g1f3");
    // Without moves nothing changes, the pending move included.
    EXPECT_EQ(position_line("foo"), POSITION_KEPT);
    EXPECT_EQ(position_line(""), POSITION_KEPT);
    EXPECT_EQ(pending_text(), "g1f3");
}

TEST_F(PositionCommand, GameOfSixHundredPliesIsReadWhole) {
    std::string rest = "startpos moves";
    for (int i = 0; i < 150; ++i) rest += " g1f3 g8f6 f3g1 f6g8";
    ASSERT_GT(rest.size(), 2047u);
    EXPECT_EQ(position_line(rest), POSITION_SET);
    EXPECT_TRUE(same_board(*current_position, "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"));
    EXPECT_EQ(pending_text(), "f6g8");
    EXPECT_TRUE(same_board(position_history[3], "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1"));
    EXPECT_TRUE(same_board(position_history[0], "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"));
}

TEST_F(PositionCommand, NoPositionBeforeTheFirstIsready) {
    free_engine();
    EXPECT_EQ(position_line("startpos"), POSITION_FAIL);
    EXPECT_EQ(position_line("startpos moves e2e4"), POSITION_FAIL);
    EXPECT_EQ(position_line("fen 8/8/8/8/8/8/8/K6k w - - 0 1"), POSITION_FAIL);
    EXPECT_EQ(position_line("foo moves e2e4"), POSITION_FAIL);
    // The keyword alone is fine; anything after it needs a position, even blanks.
    EXPECT_EQ(position_line("foo moves"), POSITION_KEPT);
    EXPECT_EQ(position_line("foo moves "), POSITION_FAIL);
    ensure_engine();
}

}  // namespace
