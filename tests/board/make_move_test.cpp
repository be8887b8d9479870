// Making a move: board and piece lists, castling rights by square, the
// castling rook, en passant, promotion, the clock and the side to move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/engine.h"

namespace {

// The first slot holding s wins. A square not in the list gives NO_CAPTURE, so a quiet move gets
// its captured_slot without a special case.
int slot_of(const Square* list, Square s) {
    for (int i = 0; i < PIECE_SLOTS; ++i)
        if (list[i] == s) return i;
    return NO_CAPTURE;
}

// The move as the generator would give it; en passant names its victim.
Move move_on(const Position& pos, const char* text, uint8_t promotion = 0, const char* victim = nullptr) {
    Move m{};
    m.from = sq(text);
    m.to = sq(text + 2);
    // own_squares follows the side to move, so pos must still be the position before this move.
    m.slot = static_cast<uint8_t>(slot_of(own_squares(pos), m.from));
    // In en passant the destination is empty: for e5d6 a search for d6 would find nothing, while
    // the victim d5 finds Black's slot 1.
    m.captured_slot = static_cast<uint8_t>(slot_of(opponent_squares(pos), sq(victim ? victim : text + 2)));
    m.promotion = promotion;
    return m;
}

// A square to look at after the move; piece 0 means it must be empty.
struct Placed {
    const char* square;
    Piece piece;
};
// Where a side's slot must point after the move; SQ_NONE marks a piece that was taken.
struct Slot {
    uint8_t side;
    int slot;
    Square square;
};

// One move and the state it must leave. The board and slots lists name only what the row is about
// and may be empty; the three state fields are compared for every row.
struct Case {
    const char* name;
    const char* fen;
    const char* move;
    uint8_t promotion;
    const char* victim;
    uint8_t side_and_castling;
    Square ep;
    uint8_t clock;
    std::vector<Placed> board;
    std::vector<Slot> slots;
};

}  // namespace

// In side_and_castling the side to move is 0x10 for White and 0x20 for Black, and the low four
// bits are the rights. The rook capture h1h8 turns 0x1F into 0x2A: the side flips, h1 clears 0x01
// and h8 clears 0x04, so a right goes when its rook is taken as well as when it moves. A double
// step sets the en passant square even with no enemy pawn beside it, as e2e4 gives 0x42, which is
// e3.
TEST(MakeMove, CaseTable) {
    const char* const CORNERS = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1";
    // White's slots there: a1 0, e1 1, h1 2; Black's: a8 0, e8 1, h8 2.
    const Case cases[] = {
        {"double step", START_FEN, "e2e4", 0, nullptr, 0x2F, 0x42, 0,
         {{"e2", 0}, {"e4", WHITE | PAWN}}, {{WHITE, 4, sq("e4")}}},
        {"black double step", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "d7d5", 0, nullptr,
         0x1F, 0x35, 0, {{"d5", BLACK | PAWN}}, {}},
        {"knight move counts", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 1", "g1f3", 0, nullptr,
         0x2F, SQ_NONE, 8, {{"f3", WHITE | KNIGHT}}, {{WHITE, 14, sq("f3")}}},
        {"castle king side", CORNERS, "e1g1", 0, nullptr, 0x2C, SQ_NONE, 4,
         {{"e1", 0}, {"h1", 0}, {"g1", WHITE | KING}, {"f1", WHITE | ROOK}},
         {{WHITE, 1, sq("g1")}, {WHITE, 2, sq("f1")}, {WHITE, 0, sq("a1")}}},
        {"castle queen side", CORNERS, "e1c1", 0, nullptr, 0x2C, SQ_NONE, 4,
         {{"a1", 0}, {"c1", WHITE | KING}, {"d1", WHITE | ROOK}}, {{WHITE, 0, sq("d1")}}},
        {"black castles queen side", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", "e8c8", 0, nullptr, 0x13, SQ_NONE, 4,
         {{"a8", 0}, {"c8", BLACK | KING}, {"d8", BLACK | ROOK}}, {{BLACK, 0, sq("d8")}, {BLACK, 1, sq("c8")}}},
        {"rook takes rook on a corner", CORNERS, "h1h8", 0, nullptr, 0x2A, SQ_NONE, 0,
         {{"h1", 0}, {"h8", WHITE | ROOK}}, {{BLACK, 2, SQ_NONE}, {BLACK, 0, sq("a8")}, {WHITE, 2, sq("h8")}}},
        {"king leaves home", CORNERS, "e1d1", 0, nullptr, 0x2C, SQ_NONE, 4, {{"d1", WHITE | KING}}, {}},
        {"rook leaves a1", CORNERS, "a1b1", 0, nullptr, 0x2D, SQ_NONE, 4, {{"b1", WHITE | ROOK}}, {}},
        {"castling without a rook", "4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "e1g1", 0, nullptr, 0x20, SQ_NONE, 1,
         {{"g1", WHITE | KING}, {"e1", 0}, {"f1", 0}}, {}},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 0, "d5", 0x20, SQ_NONE, 0,
         {{"d5", 0}, {"e5", 0}, {"d6", WHITE | PAWN}}, {{BLACK, 1, SQ_NONE}, {WHITE, 0, sq("d6")}}},
        {"under-promotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", KNIGHT, nullptr, 0x20, SQ_NONE, 0,
         {{"b7", 0}, {"b8", WHITE | KNIGHT}}, {{WHITE, 0, sq("b8")}}},
        {"black promotes", "4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1", QUEEN, nullptr, 0x10, SQ_NONE, 0,
         {{"b1", BLACK | QUEEN}}, {{BLACK, 1, sq("b1")}}},
        {"a promotion without a kind stays a pawn", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 0, nullptr, 0x20,
         SQ_NONE, 0, {{"b8", WHITE | PAWN}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position pos = position_from_fen(c.fen);
        // move_on reads the slots from pos before make_move changes it.
        make_move(pos, move_on(pos, c.move, c.promotion, c.victim));
        EXPECT_EQ(pos.side_and_castling, c.side_and_castling);
        EXPECT_EQ(pos.ep_square, c.ep);
        EXPECT_EQ(pos.halfmove_clock, c.clock);
        for (const Placed& p : c.board) EXPECT_EQ(piece_on(pos, sq(p.square)), p.piece) << p.square;
        for (const Slot& s : c.slots)
            EXPECT_EQ((s.side == WHITE ? pos.white_squares : pos.black_squares)[s.slot], s.square) << s.slot;
        // This whole-position check catches a board and list that disagree on squares the row does
        // not name.
        EXPECT_EQ(position_is_ok(pos), 1);
    }
}

// A capture leaves a hole instead of moving later pieces down. Were the list compacted after a1a8,
// Black's king would slide from slot 1 to 0 and the stored king slot would point at the wrong
// piece.
TEST(MakeMove, KingSlotsNeverChangeAndListsAreNotCompacted) {
    Position pos = position_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    make_move(pos, move_on(pos, "a1a8"));
    EXPECT_EQ(pos.black_squares[0], SQ_NONE);
    EXPECT_EQ(pos.black_squares[1], sq("e8"));
    EXPECT_EQ(pos.black_squares[2], sq("h8"));
    EXPECT_EQ(pos.black_king_slot, 1);
    // Black is to move now, so the king is found in Black's list, past the hole in slot 0.
    make_move(pos, move_on(pos, "e8d7"));
    EXPECT_EQ(pos.black_squares[pos.black_king_slot], sq("d7"));
}

TEST(MakeMove, MalformedMoveChangesNothing) {
    const Position before = position_from_fen(START_FEN);
    Position pos = before;
    Move bad = move_on(pos, "e2e4");
    // The sixteen pieces fill slots 0 to 15, so 16 is one past the end.
    bad.slot = 16;
    make_move(pos, bad);
    // Built afresh so that the destination is the only bad field this time.
    bad = move_on(pos, "e2e4");
    bad.to = SQ_NONE;
    make_move(pos, bad);
    EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0);
}
