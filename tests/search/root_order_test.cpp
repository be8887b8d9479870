// The root move ordering: the threat ordering, with the quiet moves of the
// last bucket evaluated and sorted for the side to move when no minor is in play.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "support/engine.h"
#include "support/ordering.h"
#include "support/perft_suite.h"

namespace {

// The evaluation of the position after each of moves, played on ply 0.
std::vector<int> evaluations_after(const Move* moves, int count) {
    std::vector<int> scores;
    for (int i = 0; i < count; ++i) {
        Position after = ply_positions[0];
        make_move(after, moves[i]);
        scores.push_back(evaluate(after));
    }
    return scores;
}

std::vector<int> scores_of(const Move* moves, int count) {
    std::vector<int> scores;
    for (int i = 0; i < count; ++i) scores.push_back(moves[i].score);
    return scores;
}

// Positions with a bishop or knight in play: the threat order, every score 0.
TEST(RootOrder, MinorTensionKeepsTheThreatOrderUnscored) {
    for (const char* fen : {START_FEN, "4k3/8/8/8/8/p7/1N6/4K3 w - - 0 1", "4k3/8/2n5/8/8/8/8/R3K3 w - - 0 1",
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
        setup_ply(0, fen);
        order_ply_moves(0);
        const MoveList threat = ply_moves[0];
        setup_ply(0, fen);
        order_root_moves(0);
        EXPECT_EQ(texts_of(ply_moves[0]), texts_of(threat)) << fen;
        EXPECT_EQ(scores_of(ply_moves[0].moves, ply_moves[0].move_count),
                  std::vector<int>(ply_moves[0].move_count, 0))
            << fen;
    }
}

// Without minors the quiet moves carry the evaluation after them and come
// best first for the side to move, equal scores in generation order.
TEST(RootOrder, QuietMovesSortedBestFirstForTheSideToMove) {
    struct Case {
        const char* fen;
        std::vector<std::string> first;  // the moves ahead of the sorted quiet ones
    };
    for (const Case& c : {Case{"4k3/8/8/8/8/8/3R4/4K3 w - - 0 1", {"d2d8", "d2e2"}},
                          Case{"4k3/8/8/8/8/8/3R4/4K3 b - - 0 1", {}},
                          Case{"8/8/4k3/8/2K5/8/5P2/R7 w - - 0 1", {"a1a6", "a1e1"}},
                          Case{"8/8/4k3/8/2K5/8/5P2/R7 b - - 0 1", {}}}) {
        setup_ply(0, c.fen);
        const MoveList generated = ply_moves[0];
        const bool white = side_to_move(ply_positions[0]) == WHITE;
        order_root_moves(0);
        const MoveList& list = ply_moves[0];
        ASSERT_EQ(list.move_count, generated.move_count) << c.fen;

        const int n = static_cast<int>(c.first.size());
        EXPECT_EQ(texts_of(list.moves, n), c.first) << c.fen;
        const Move* quiet = list.moves + n;
        const int quiet_count = list.move_count - n;
        const std::vector<int> scores = scores_of(quiet, quiet_count);
        EXPECT_EQ(scores, evaluations_after(quiet, quiet_count)) << c.fen;

        // Best first; on equal scores the earlier generated move first.
        const std::vector<std::string> order = texts_of(generated);
        auto generated_index = [&](const Move& m) {
            return std::find(order.begin(), order.end(), text_of(m)) - order.begin();
        };
        for (int i = 1; i < quiet_count; ++i) {
            const int a = scores[i - 1], b = scores[i];
            if (a == b)
                EXPECT_LT(generated_index(quiet[i - 1]), generated_index(quiet[i])) << c.fen << " at " << i;
            else
                EXPECT_EQ(white ? a > b : a < b, true) << c.fen << " at " << i;
        }
    }
}

TEST(RootOrder, KeepsEveryMove) {
    for (const std::string& fen : suite_fens()) {
        setup_ply(0, fen);
        const MoveList generated = ply_moves[0];
        order_root_moves(0);
        const MoveList& list = ply_moves[0];
        ASSERT_EQ(list.move_count, generated.move_count) << fen;
        EXPECT_EQ(list.check_flag, generated.check_flag) << fen;
        std::vector<std::string> before = texts_of(generated), after = texts_of(list);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << fen;
    }
}

}  // namespace
