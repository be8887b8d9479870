// The FEN reader: what it accepts and rejects, the slot order it gives the
// piece lists, and the lenient field rules; and the position invariant check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "support/engine.h"

namespace {

const std::string START_PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

std::vector<Square> squares(std::initializer_list<const char*> names) {
    std::vector<Square> out;
    for (const char* n : names) out.push_back(sq(n));
    return out;
}

std::vector<Square> occupied_slots(const Square* list) {
    std::vector<Square> out;
    for (int i = 0; i < PIECE_SLOTS; ++i)
        if (list[i] != SQ_NONE) out.push_back(list[i]);
    return out;
}

}  // namespace

TEST(ReadFen, StartPositionSlotsFollowTextOrder) {
    const Position pos = position_from_fen(START_FEN);
    EXPECT_EQ(pos.side_and_castling, 0x1F);
    EXPECT_EQ(pos.ep_square, SQ_NONE);
    EXPECT_EQ(pos.halfmove_clock, 0);
    EXPECT_EQ(occupied_slots(pos.white_squares),
              squares({"a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2", "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    EXPECT_EQ(occupied_slots(pos.black_squares),
              squares({"a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8", "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7"}));
    EXPECT_EQ(pos.white_king_slot, 12);
    EXPECT_EQ(pos.black_king_slot, 4);
    EXPECT_EQ(piece_on(pos, sq("d1")), WHITE | QUEEN);
    EXPECT_EQ(piece_on(pos, sq("g8")), BLACK | KNIGHT);
    EXPECT_EQ(position_is_ok(pos), 1);
}

TEST(ReadFen, AcceptsAndRejects) {
    ensure_engine();
    struct Case {
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"", 0},
        {START_PLACEMENT, 0},                       // no space after the placement
        {START_PLACEMENT + " x KQkq - 0 1", 0},     // bad side letter
        {START_PLACEMENT + " ", 0},                 // no side letter at all
        {START_PLACEMENT + " w", 1},                // stops after the side letter
        {START_PLACEMENT + " w ", 0},               // castling field runs into the end
        {START_PLACEMENT + " w KQkq", 0},
        {START_PLACEMENT + " w KQkq -", 1},
        {START_PLACEMENT + " w KQ ", 1},
        {START_PLACEMENT + " w KQkq e4 0 1", 0},    // en passant rank must be 3 or 6
        {START_PLACEMENT + " w KQkq  e3 0 1", 0},   // two spaces: ' ' is the letter, 'e' the digit
        {START_PLACEMENT + "/8 w - - 0 1", 0},      // a ninth rank
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 0},
        {"rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 0},
        {"rnbqkbnr/pppp0ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 0},
        {"8/8/8/8/8/8/8/8 w - - 0 1", 1},           // empty board, no kings
        {"4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 1},  // sixteen White pieces
        {"4k3/8/8/8/8/7P/PPPPPPPP/RNBQKBNR w - - 0 1", 0}, // seventeen
        {"k7k/8/8/8/8/8/8/K7 w - - 0 1", 0},        // the second k wraps onto a8
        {START_FEN + std::string(" moves e2e4"), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(read_fen(c.text.c_str()), c.result) << '"' << c.text << '"';
    EXPECT_EQ(read_fen(nullptr), 0);
}

TEST(ReadFen, FieldsAfterThePlacement) {
    ensure_engine();
    struct Case {
        std::string fields;
        uint8_t side_and_castling;
        Square ep;
        uint8_t clock;
    };
    const Square e3 = 0x42, e6 = 0x45;
    const Case cases[] = {
        {" B KQkq - 0 1", BLACK | 0x0F, SQ_NONE, 0},
        {" W KQ-kq - 0 1", WHITE | 0x0F, SQ_NONE, 0},
        {" w Kx - 0 1", WHITE | CASTLE_WK, SQ_NONE, 0},
        {" w - - 0 1", WHITE, SQ_NONE, 0},
        {" w  e3 0 1", WHITE, e3, 0},              // an empty castling field: its own space ends it
        {" b KQkq e3 0 1", BLACK | 0x0F, e3, 0},
        {" w KQkq e6 0 1", WHITE | 0x0F, e6, 0},
        {" w KQkq e", WHITE | 0x0F, SQ_NONE, 0},    // a lone last character is ignored
        {" w - - 12 40", WHITE, SQ_NONE, 12},
        {" w - - 5 40", WHITE, SQ_NONE, 5},
        {" w - - 05 40", WHITE, SQ_NONE, 0},
        {" w - - 123 40", WHITE, SQ_NONE, 12},
        {" w - - 17", WHITE, SQ_NONE, 17},
        {" w - - 7", WHITE, SQ_NONE, 0},            // a single last digit is not read
        {" w - e6 9 1", WHITE, e6, 9},
    };
    for (const Case& c : cases) {
        const std::string text = START_PLACEMENT + c.fields;
        ASSERT_EQ(read_fen(text.c_str()), 1) << text;
        EXPECT_EQ(current_position->side_and_castling, c.side_and_castling) << text;
        EXPECT_EQ(current_position->ep_square, c.ep) << text;
        EXPECT_EQ(current_position->halfmove_clock, c.clock) << text;
    }
}

TEST(ReadFen, ShortRankRunsIntoTheNext) {
    const Position pos = position_from_fen("k/8/8/8/8/8/8/K w - - 0 1");
    EXPECT_EQ(piece_on(pos, sq("a8")), BLACK | KING);
    EXPECT_EQ(piece_on(pos, sq("b1")), WHITE | KING);
    EXPECT_EQ(pos.white_squares[0], sq("b1"));
}

TEST(ReadFen, OddKingCountsAreAccepted) {
    // No kings: both king slots stay 0. Two kings: the later one counts.
    const Position empty = position_from_fen("8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(empty.white_king_slot, 0);
    EXPECT_EQ(empty.black_king_slot, 0);
    EXPECT_EQ(count_slots(empty.white_squares) + count_slots(empty.black_squares), 0);
    const Position two = position_from_fen("k6K/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(two.white_king_slot, 2);
    EXPECT_EQ(position_is_ok(two), 1);
    EXPECT_EQ(position_is_ok(position_from_fen("8/8/8/8/8/8/8/R3k3 w - - 0 1")), 1);
}

TEST(ReadFen, EnPassantSquareKeepsAnyFileLetterButNotAPiece) {
    ensure_engine();
    // Only the letter's low bits survive, as in the square byte.
    ASSERT_EQ(read_fen("4k3/8/8/8/8/8/8/4K3 w - q3 0 1"), 1);
    EXPECT_EQ(current_position->ep_square, sq("a3"));
    ASSERT_EQ(read_fen("4k3/8/8/8/8/8/8/4K3 w - z6 0 1"), 1);
    EXPECT_EQ(current_position->ep_square, 0x95);
    // A square that holds a piece cannot have been crossed by a pawn.
    ASSERT_EQ(read_fen("4k3/8/3n4/4P3/8/8/8/4K3 w - d6 0 1"), 1);
    EXPECT_EQ(current_position->ep_square, SQ_NONE);
}

TEST(PositionIsOk, CatchesListsThatDisagreeWithTheBoard) {
    const Position start = position_from_fen(START_FEN);
    Position pos = start;
    pos.board[board_index(sq("e2"))] = 0;  // slot 4 names an empty square
    EXPECT_EQ(position_is_ok(pos), 0);
    pos = start;
    pos.board[board_index(sq("e4"))] = WHITE | PAWN;  // a piece in no slot
    EXPECT_EQ(position_is_ok(pos), 0);
    pos = start;
    pos.white_squares[3] = sq("e2");  // one square in two slots
    pos.board[board_index(sq("d2"))] = 0;
    EXPECT_EQ(position_is_ok(pos), 0);
    pos = start;
    pos.white_king_slot = 3;  // the king slot names a pawn
    EXPECT_EQ(position_is_ok(pos), 0);
    pos = start;
    pos.black_squares[pos.black_king_slot] = SQ_NONE;  // a king taken
    pos.board[board_index(sq("e8"))] = 0;
    EXPECT_EQ(position_is_ok(pos), 1);
}

// Written back, a read FEN gives the same text; a missing field comes back
// as the reader's default, an off-board en passant square as "-".
TEST(WriteFen, WritesBackWhatWasRead) {
    const struct {
        const char* read;
        int fullmove;
        const char* written;
    } cases[] = {
        {START_FEN, 1, START_FEN},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1,
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
        {"r3k2r/pppq1ppp/2n2n2/3pP3/8/2N2N2/PPPQ1PPP/R3K2R w Kq d6 17 40", 40,
         "r3k2r/pppq1ppp/2n2n2/3pP3/8/2N2N2/PPPQ1PPP/R3K2R w Kq d6 17 40"},
        {"8/8/8/8/8/8/8/K6k b - -", 3, "8/8/8/8/8/8/8/K6k b - - 0 3"},
        {"4k3/8/8/8/8/8/8/4K3 w - z6 5 9", 9, "4k3/8/8/8/8/8/8/4K3 w - - 5 9"},
    };
    for (const auto& c : cases) {
        const Position pos = position_from_fen(c.read);
        char text[FEN_WRITE_SIZE];
        write_fen(pos, c.fullmove, text);
        EXPECT_STREQ(text, c.written) << c.read;
    }
}
