// Both static evaluations on a table of positions, every figure worked out by
// hand from the scoring rules (the sum is written out where it is not obvious).
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "search/search.h"
#include "support/engine.h"

namespace {

constexpr int FROM_POSITION = -1;  // piece count taken from the position
constexpr int NOT_CHECKED = 99999;

struct EvalCase {
    const char* what;
    const char* fen;
    int white_count;
    int black_count;
    int general;  // evaluate
    int opening;  // evaluate_opening
};

constexpr int P = FROM_POSITION;
constexpr int X = NOT_CHECKED;

const EvalCase CASES[] = {
    // Mate, stalemate and the start position; search depth 7 throughout.
    {"start position, White to move", START_FEN, P, P, 11, 11},
    {"start position, Black to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", P, P, -11, -11},
    {"White checkmated", "4k3/8/8/8/8/8/5PPP/r5K1 w - - 0 1", P, P, -14895, -14895},
    {"Black checkmated", "R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1", P, P, 14895, 14895},
    {"stalemate outweighs a queen", "7k/5Q2/8/8/8/8/8/4K3 b - - 0 1", P, P, 0, 0},

    // At most three pieces.
    // 11 + 900 - 18 x 4 + 21 x (0 + 0)
    {"queen drives the bare king", "8/8/8/4k3/8/8/8/Q3K3 w - - 0 1", P, P, 839, X},
    {"rook drives the bare king", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", P, P, 389, X},
    // 11 - 450 + 18 x 4 - 18 x (0 + 3)
    {"Black rook drives the bare king", "8/8/8/4k3/8/8/8/4K2r w - - 0 1", P, P, -421, X},
    {"knight scores material only", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", P, P, 311, X},
    // -11 + 300 + 21
    {"bishop scores material and the bishop bonus", "4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", P, P, 310, X},
    // 11 + 100 + 34 + 2 x 4 + 15 + 4 x (0 + 1 - 1)
    {"king and pawn go on to the general terms", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", P, P, 168, X},
    // 11 + 100 + 34 + 12 + 63 + 4 x (5 + 0 - 0)
    {"pawn on the seventh rank", "8/P7/8/8/8/k7/8/K7 w - - 0 1", P, P, 240, X},

    // Full positions.
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 16, 16, 11, 88},
    // W 750 + rook rank 7 + 15 + b5 (17 + 8 + 15 + 4 x (4 + 6 - 1)) + g2 (17 + 3 + 4 x (4 + 1 - 6)) = 864;
    // B 750 + rook file 13 + rook rank 7 + 15 + c7 (20 + 4 x (4 + 2 - 5)) + d6 (24 + 4 x (4 + 3 - 4)) = 845;
    // e2 and f4 have no clear side and add nothing, their king terms included.
    {"rook endgame with passed pawns", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 5, 30, X},
    {"four knights opening", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", P, P, X, 11},
    // -11 + 26 for the e-pawn
    {"after 1. e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", P, P, X, 15},

    // Bishop aiming at the king: file distance minus rank distance 0 or 1.
    // 11 + 300 + 21 + 11 - 300: a2 to h8 is 7 files and 6 ranks
    {"bishop one file wider than the diagonal", "n6k/8/8/8/8/8/B7/4K3 w - - 0 1", P, P, 43, X},
    // b1 to h8 is 6 files and 7 ranks
    {"bishop one rank longer than the diagonal", "n6k/8/8/8/8/8/8/1B2K3 w - - 0 1", P, P, 32, X},
    // 11 + 300 - (300 + 21 + 11): h7 to a1 is 7 files and 6 ranks
    {"Black bishop aiming at the White king", "4k3/7b/8/8/8/8/8/K5N1 w - - 0 1", P, P, -21, X},
    // -11 + 900 + 21: c7 and d6 are the recorded two; a1 on the long diagonal is third
    {"a third bishop is not looked at", "7k/2B5/3B4/8/8/8/8/B3K3 b - - 0 1", P, P, 910, X},

    // Rooks: 11 + 900 + 13 + 18 (a-file once, the king on b8 beside it) + 7 + 7 (ranks 1 and 2)
    {"two rooks on one file count once", "1k6/8/8/8/8/8/R7/R3K3 w - - 0 1", P, P, 956, X},

    // Doubled pawns cost k = 3N - 96 once per file, whatever the count of pawns.
    // 11 + 300 - 100 + 0; no pawn is passed
    {"tripled pawns with 32 pieces", "4k3/8/8/4p3/4P3/4P3/4P3/4K3 w - - 0 1", 16, 16, 211, X},
    // 11 + 300 - 100 - 66
    {"tripled pawns with 10 pieces", "4k3/8/8/4p3/4P3/4P3/4P3/4K3 w - - 0 1", 5, 5, 145, X},

    // Passed pawns: a clear side is off the board or free of enemy pawns ahead.
    // 11 + 200 - 100 + a5 (17 + 8 + 15 + 4 x (1 + 5 - 4)); b2 and b7 block each other
    {"a-file pawn has the board edge as a clear side", "8/1p3k2/8/P7/8/8/1P6/4K3 w - - 0 1", P, P, 159, X},
    // 11 + 300 - 200: d4 has no clear side, so no king term 4 x (0 + 4 - 1) either
    {"White pawn without a clear side scores nothing", "7k/8/2p1p3/8/3P4/8/2P1P3/4K3 w - - 0 1", P, P, 111, X},
    // -11 + 200 - 300: d5 likewise, no king term 4 x (0 + 4 - 1)
    {"Black pawn without a clear side scores nothing", "4k3/2p1p3/8/3p4/8/2P1P3/8/7K b - - 0 1", P, P, -111, X},
    // 11 + 100 + 34 + 8 + 15 - 900: the king term 4 x (0 + 4 - 1) is dropped
    {"a Black queen drops the passed pawn's king term", "3q3k/8/8/3P4/8/8/8/4K3 w - - 0 1", P, P, -732, X},

    // Opening: an early queen costs 3 + the other side's piece count.
    {"White queen on d4 costs 19", "rnbqkbnr/pppppppp/8/8/3Q4/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", P, P, X, -8},
    {"White queen on d3 costs nothing", "rnbqkbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/RNB1KBNR w KQkq - 0 1", P, P, X, 11},
    {"Black queen on d5 costs 19", "rnb1kbnr/pppppppp/8/3q4/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", P, P, X, 30},

    // Opening: king shelter, 8 a point.
    // 11 + 26 (e4) + 2 (bishop e2 against f1) + 9 (knight f3 against g1)
    //    + 32 (Black g- and h-pawns, g2, h2)
    {"castled White king", "rnbqkbnr/pppppppp/8/8/4P3/5N2/PPPPBPPP/RNBQ1RK1 w kq - 0 1", P, P, X, 80},
    {"rook on h1 cancels the shelter", "rnbqkbnr/pppppppp/8/8/4P3/5N2/PPPPBPPP/RNBQ2KR w kq - 0 1", P, P, X, 48},
    // 11 - (26 + 2 + 9 + 32)
    {"castled Black king", "rnbq1rk1/ppppbppp/5n2/4p3/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", P, P, X, -58},
    // 11 + 300 + 33 (a2, b2, c2) + 8 (b2) + 8 (a2 with a c-pawn)
    {"White king on b1", "4k3/8/8/8/8/8/PPP5/1K6 w - - 0 1", P, P, X, 360},
    {"rook on a1 cancels the shelter", "4k3/8/8/8/8/8/PPP5/RK6 w - - 0 1", P, P, X, 794},
    // 11 + 33 - 33 - 32: all four queen-side points
    {"Black king on c8", "2k5/ppp5/8/8/8/8/PPP5/4K3 w - - 0 1", P, P, X, -21},

    // Opening: 11 + (900 + 48 + 13) - (600 + 32): three bishops against two
    {"a third bishop counts for the bishop bonus", "2b1kb2/8/8/8/8/8/8/2BBKB2 w - - 0 1", P, P, X, 340},
};

TEST(Evaluations, TableOfPositions) {
    ensure_engine();
    for (const EvalCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.what << ": " << c.fen);
        const Position pos = position_from_fen(c.fen);
        white_piece_count = c.white_count == FROM_POSITION ? count_slots(pos.white_squares) : c.white_count;
        black_piece_count = c.black_count == FROM_POSITION ? count_slots(pos.black_squares) : c.black_count;
        search_depth = 7;
        if (c.general != NOT_CHECKED) {
            EXPECT_EQ(evaluate(pos), c.general);
        }
        if (c.opening != NOT_CHECKED) {
            EXPECT_EQ(evaluate_opening(pos), c.opening);
        }
    }
}

TEST(Evaluations, MateScoreFollowsTheSearchDepth) {
    const Position white_mated = position_from_fen("4k3/8/8/8/8/8/5PPP/r5K1 w - - 0 1");
    white_piece_count = 4;
    black_piece_count = 2;
    search_depth = 8;
    EXPECT_EQ(evaluate(white_mated), -14880);
    EXPECT_EQ(evaluate_opening(white_mated), -14880);
}

}  // namespace
