// Standard algebraic notation: a table of tricky texts read
// against set-up positions, the texts it writes, and every legal move of the
// perft suite written and read back to itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine.h"
#include "support/perft_suite.h"
#include "uci/uci.h"

namespace {

// The move that text names in fen, as coordinates, or "no match",
// "ambiguous", "malformed".
std::string read_san(const std::string& fen, const std::string& text) {
    const Position pos = position_from_fen(fen);
    MoveList legal;
    generate_moves(pos, legal);
    Move move{};
    switch (san_to_move(pos, legal, text.c_str(), move)) {
        case SAN_OK: return text_of(move);
        case SAN_NO_MATCH: return "no match";
        case SAN_AMBIGUOUS: return "ambiguous";
        default: return "malformed";
    }
}

std::string write_san(const Position& pos, const MoveList& legal, const Move& move) {
    char text[SAN_TEXT_SIZE];
    move_to_san(pos, legal, move, text);
    return text;
}

// Both castlings with all rights; a pawn on e5 that may take d6 en passant.
constexpr const char CASTLES[] = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char BLACK_CASTLES[] = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
constexpr const char EN_PASSANT[] = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
// a7 promotes on a8 or by taking the rook on b8 (which gives check).
constexpr const char PROMOTES[] = "1r5k/P7/8/8/8/8/8/K7 w - - 0 1";
// Knights b1 and f1 both reach d2; rooks a1 and a5 both reach a3.
constexpr const char TWINS[] = "4k3/8/8/R7/8/8/8/RN2KN2 w - - 0 1";
// Queens a1, c1 and a3 all reach b2: a1 needs its file and its rank.
constexpr const char THREE_QUEENS[] = "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1";
// The b2 pawn and the d2 bishop both take on c3.
constexpr const char PAWN_OR_BISHOP[] = "4k3/8/8/8/8/2n5/1P1B4/4K3 w - - 0 1";
constexpr const char BACK_RANK[] = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

}  // namespace

TEST(ToolSan, ReadsTrickyTexts) {
    struct Case {
        const char* fen;
        const char* text;
        const char* move;
    };
    const Case cases[] = {
        {CASTLES, "O-O", "e1g1"},
        {CASTLES, "O-O-O", "e1c1"},
        {CASTLES, "0-0-0", "e1c1"},
        {CASTLES, "O-O+", "e1g1"},
        {BLACK_CASTLES, "O-O-O", "e8c8"},
        {BLACK_CASTLES, "O-O", "e8g8"},
        {CASTLES, "Kg1", "no match"},  // a castling is written as one
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", "O-O", "no match"},
        {EN_PASSANT, "exd6", "e5d6"},
        {EN_PASSANT, "exd6e.p.", "e5d6"},
        {EN_PASSANT, "d6", "no match"},
        {EN_PASSANT, "e6", "e5e6"},
        {PROMOTES, "a8=Q", "a7a8q"},
        {PROMOTES, "a8=R", "a7a8r"},
        {PROMOTES, "a8=B", "a7a8b"},
        {PROMOTES, "a8=N", "a7a8n"},
        {PROMOTES, "a8Q", "a7a8q"},
        {PROMOTES, "axb8=N+", "a7b8n"},
        {PROMOTES, "axb8=Q#", "a7b8q"},
        {PROMOTES, "a8", "no match"},  // a promotion must name its piece
        {PROMOTES, "a8=K", "malformed"},
        {PROMOTES, "Qa8", "no match"},
        {TWINS, "Nbd2", "b1d2"},
        {TWINS, "Nfd2", "f1d2"},
        {TWINS, "Nd2", "ambiguous"},
        {TWINS, "R1a3", "a1a3"},
        {TWINS, "R5a3", "a5a3"},
        {TWINS, "Ra3", "ambiguous"},
        {TWINS, "Rb1", "no match"},  // the knight stands there
        {TWINS, "Nf1e3", "f1e3"},   // more origin than needed still reads
        {THREE_QUEENS, "Qa1b2", "a1b2"},
        {THREE_QUEENS, "Qab2", "ambiguous"},
        {THREE_QUEENS, "Q1b2", "ambiguous"},
        {THREE_QUEENS, "Qcb2", "c1b2"},
        {PAWN_OR_BISHOP, "bxc3", "b2c3"},
        {PAWN_OR_BISHOP, "Bxc3", "d2c3"},
        {PAWN_OR_BISHOP, "b3", "b2b3"},
        {PAWN_OR_BISHOP, "xc3", "malformed"},
        {BACK_RANK, "Rd8#", "d1d8"},
        {BACK_RANK, "Rd8+", "d1d8"},  // marks are read past, not checked
        {BACK_RANK, "Rd8!?", "d1d8"},
        {BACK_RANK, "Rxd8", "no match"},  // nothing to take there
        {START_FEN, "Nf3", "g1f3"},
        {START_FEN, "e4", "e2e4"},
        {START_FEN, "e2e4", "malformed"},
        {START_FEN, "", "malformed"},
        {START_FEN, "e9", "malformed"},
        {START_FEN, "Pe4", "malformed"},
        {START_FEN, "e5", "no match"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_san(c.fen, c.text), c.move) << c.fen << "  " << c.text;
}

TEST(ToolSan, WritesOriginOnlyWhenNeededWithMarks) {
    struct Case {
        const char* fen;
        const char* move;
        const char* text;
    };
    const Case cases[] = {
        {CASTLES, "e1g1", "O-O"},
        {CASTLES, "e1c1", "O-O-O"},
        {CASTLES, "a1a8", "Rxa8+"},
        {EN_PASSANT, "e5d6", "exd6"},
        {PROMOTES, "a7a8q", "a8=Q"},
        {PROMOTES, "a7b8n", "axb8=N"},
        {PROMOTES, "a7b8r", "axb8=R+"},
        {TWINS, "b1d2", "Nbd2"},
        {TWINS, "a5a3", "R5a3"},
        {TWINS, "f1g3", "Ng3"},
        {THREE_QUEENS, "a1b2", "Qa1b2"},
        {THREE_QUEENS, "a3b2", "Q3b2"},  // its rank alone tells it apart
        {THREE_QUEENS, "c1b2", "Qcb2"},
        {BACK_RANK, "d1d8", "Rd8#"},
        {START_FEN, "g1f3", "Nf3"},
    };
    for (const Case& c : cases) {
        const Position pos = position_from_fen(c.fen);
        MoveList legal;
        generate_moves(pos, legal);
        Move wanted{};
        text_to_move(c.move, wanted);
        const int index = find_move(wanted, legal);
        ASSERT_GE(index, 0) << c.fen << ' ' << c.move;
        EXPECT_EQ(write_san(pos, legal, legal.moves[index]), c.text) << c.fen << ' ' << c.move;
    }
}

// Every written text must read back to the move it was written for: too
// little origin would read as ambiguous, a wrong mark or letter as another move.
TEST(ToolSan, EveryMoveOfTheSuiteReadsBackToItself) {
    int moves = 0;
    for (const std::string& fen : suite_fens()) {
        const Position pos = position_from_fen(fen);
        MoveList legal;
        generate_moves(pos, legal);
        for (int i = 0; i < legal.move_count; ++i) {
            const std::string text = write_san(pos, legal, legal.moves[i]);
            Move read{};
            ASSERT_EQ(san_to_move(pos, legal, text.c_str(), read), SAN_OK) << fen << ' ' << text;
            EXPECT_EQ(text_of(read), text_of(legal.moves[i])) << fen << ' ' << text;
            ++moves;
        }
    }
    EXPECT_GT(moves, 1000);
}
