// The regular-position test: what a game from the start position always
// keeps, one broken property at a time.
#include <gtest/gtest.h>

#include "board/board.h"
#include "support/engine.h"

TEST(PositionIsRegular, EachPropertyAGameKeeps) {
    struct Row {
        const char* fen;
        int regular;
    };
    const Row rows[] = {
        {START_FEN, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", 1},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 1},
        // Eight pawns gone pay for eight extra pieces, not for nine.
        {"4k3/8/8/8/8/8/QQQQ4/QQQQK2Q w - - 0 1", 1},
        {"4k3/8/8/8/8/8/QQQQ2Q1/QQQQK2Q w - - 0 1", 0},
        {"4k3/8/8/8/8/8/PPPPPPPP/2Q1K2Q w - - 0 1", 0},
        {"4k3/8/8/8/8/8/PPPPPPPP/1PQ1K3 w - - 0 1", 0},  // nine pawns, one on the first rank
        {"4k3/8/8/8/8/8/PPPPPPP1/2Q1K2Q w - - 0 1", 1},
        // Kings: two of one side, none, both sides two, next to each other.
        {"2q5/5KK1/8/8/8/2q3k1/8/8 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", 0},
        {"4k2k/8/8/8/8/8/8/K3K3 b - - 0 1", 0},
        {"8/8/8/8/8/3k4/3K4/8 w - - 0 1", 0},
        // Check: the side to move may be in double check, the other side not in check.
        {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/K3R3 w - - 0 1", 0},
        // Pawns on the first or last rank.
        {"3Pk3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", 0},
        // En passant: on the wrong side's rank, without the pawn, with its origin filled.
        {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3 0 1", 0},
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", 0},
        {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - i6 0 1", 0},
        // Castling rights without their king or rook at home.
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K3 w K - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2r w K - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K3 w Qkq - 0 1", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(position_is_regular(position_from_fen(row.fen)), row.regular) << row.fen;
}
