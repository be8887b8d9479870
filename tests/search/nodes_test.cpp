// The search nodes one ply at a time: the mate and stalemate scores by ply,
// the fail-hard window, non-strict cut-offs, the leaf correction and the
// choice of evaluation, and the score store at ply 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "store/store.h"
#include "support/engine.h"
#include "uci/uci.h"

namespace {

// The generated move of pos with this text, score zero as the keys need it.
Move generated(const Position& pos, const char* text) {
    MoveList list;
    generate_moves(pos, list);
    Move wanted{};
    text_to_move(text, wanted);
    const int index = find_move(wanted, list);
    EXPECT_GE(index, 0) << text;
    Move move = index >= 0 ? list.moves[index] : Move{};
    move.score = 0;
    return move;
}

Position after(Position pos, const Move& move) {
    make_move(pos, move);
    return pos;
}

using SearchFn = int16_t (*)(Position&, int, int16_t, int16_t);

class SearchNodes : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_engine();
        search_depth = 7;
        reset_score_trees();
        // Every position below is one a game can reach, as a search's root would find.
        regular_tree = true;
    }
};

}  // namespace

TEST_F(SearchNodes, NoMoveScoresMateByPlyAndStalemateZero) {
    const char* white_mated = "6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1";
    const char* black_mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
    const char* white_stalemated = "8/8/8/8/8/6k1/5q2/7K w - - 0 1";
    const char* black_stalemated = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    struct Row {
        const char* name;
        SearchFn search;
        int ply;
        const char* fen;
        int16_t expected;
    };
    const Row rows[] = {
        {"ply1 White mated", ply1_search, 1, white_mated, -14985},
        {"ply2 Black mated", ply2_search, 2, black_mated, 14970},
        {"ply2 stalemate", ply2_search, 2, white_stalemated, 0},
        {"alpha_beta 3 White mated", alpha_beta, 3, white_mated, -14955},
        {"alpha_beta 4 Black mated", alpha_beta, 4, black_mated, 14940},
        {"alpha_beta 3 stalemate", alpha_beta, 3, black_stalemated, 0},
        {"alpha_beta 4 stalemate", alpha_beta, 4, white_stalemated, 0},
        {"frontier 5 Black mated", frontier_search, 5, black_mated, 14925},
        {"leaf 6 White mated", leaf_search, 6, white_mated, -14910},
        {"leaf 6 Black mated", leaf_search, 6, black_mated, 14910},
        {"leaf 6 stalemate", leaf_search, 6, black_stalemated, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ply_positions[row.ply - 1] = position_from_fen(row.fen);
        EXPECT_EQ(row.search(ply_positions[row.ply - 1], row.ply, -ROOT_WINDOW, ROOT_WINDOW), row.expected);
    }
}

// A fail-hard node returns its value clamped to the window: the bound
// itself whenever the value lies outside it.
TEST_F(SearchNodes, ResultIsTheValueClampedToTheWindow) {
    const char* fens[] = {
        "4k3/8/3p4/8/2N5/8/5PP1/4K3 w - - 0 1",
        "4k3/2p5/8/3n4/8/2P5/8/4K3 b - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = position_from_fen(fen);
        ply_positions[2] = pos;
        const int16_t value = alpha_beta(ply_positions[2], 3, -ROOT_WINDOW, ROOT_WINDOW);
        const int16_t windows[][2] = {
            {static_cast<int16_t>(value - 50), static_cast<int16_t>(value + 50)},
            {static_cast<int16_t>(value + 1), static_cast<int16_t>(value + 100)},
            {static_cast<int16_t>(value - 100), static_cast<int16_t>(value - 1)},
            {value, static_cast<int16_t>(value + 100)},
            {static_cast<int16_t>(value - 100), value},
        };
        for (const auto& w : windows) {
            ply_positions[2] = pos;
            EXPECT_EQ(alpha_beta(ply_positions[2], 3, w[0], w[1]), std::clamp(value, w[0], w[1]))
                << "window " << w[0] << ".." << w[1];
        }
    }
}

// At ply 7 of an 8-ply search every child is a leaf. With no capture on the
// board the first child is the first generated move and scores its plain
// evaluation; a bound equal to it cuts off after that one child.
TEST_F(SearchNodes, AChildEqualToTheBoundCutsOff) {
    search_depth = 8;
    const char* fens[] = {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "r3k3/8/8/8/8/8/8/4K3 b - - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = position_from_fen(fen);
        const bool white = side_to_move(pos) == WHITE;
        MoveList list;
        generate_moves(pos, list);
        const Position child = after(pos, list.moves[0]);
        white_piece_count = count_slots(child.white_squares);
        black_piece_count = count_slots(child.black_squares);
        const int16_t first = evaluate(child);

        const int16_t alpha = white ? -ROOT_WINDOW : first;
        const int16_t beta = white ? first : ROOT_WINDOW;
        ply_positions[6] = pos;
        search_nodes = 0;
        EXPECT_EQ(leaf_search(ply_positions[6], 7, alpha, beta), first);
        EXPECT_EQ(search_nodes, 2u);

        // One step wider and the first child no longer cuts off.
        ply_positions[6] = pos;
        search_nodes = 0;
        (void)leaf_search(ply_positions[6], 7, white ? alpha : static_cast<int16_t>(first - 1),
                          white ? static_cast<int16_t>(first + 1) : beta);
        EXPECT_GT(search_nodes, 2u);
    }
}

// The leaf after a move m made at ply 6: its evaluation, less the value of
// m's piece for the side that made m when m captured or promoted onto a
// square the opponent attacks.
TEST_F(SearchNodes, LeafCorrectsACaptureOrPromotionOntoAnAttackedSquare) {
    enum Check { PLAIN, MATE, EVAL_SWITCH };
    struct Row {
        const char* name;
        const char* fen;  // the position m is played from
        const char* move;
        int correction;   // subtracted (White's moves) or added (Black's: negative here)
        bool opening;     // evaluate_opening rather than evaluate
        Check check;
    };
    const Row rows[] = {
        {"queen takes a defended pawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 900, false, PLAIN},
        {"queen takes an undefended pawn", "4k3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, false, PLAIN},
        {"quiet move onto an attacked square", "4k3/8/2p5/8/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, false, PLAIN},
        {"promotion onto an attacked square", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 100, false, PLAIN},
        {"promotion capture onto an attacked square", "1r1qk3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n", 100, false,
         PLAIN},
        {"black rook takes a defended knight", "4k3/8/8/8/8/3r4/3N4/2K5 b - - 0 1", "d3d2", -450, false, PLAIN},
        {"mate score is not corrected", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
         "h5f7", 0, true, MATE},
        {"25 pieces: opening evaluation", "r1bqkbnr/2pp1pp1/2n5/4p3/4P3/5N2/2PP1PP1/RNBQKB1R w KQkq - 0 1", "f3e5",
         300, true, EVAL_SWITCH},
        {"24 pieces: general evaluation", "r1bqkbnr/2pp1pp1/2n5/4p3/4P3/5N2/2PP1P2/RNBQKB1R w KQkq - 0 1", "f3e5",
         300, false, EVAL_SWITCH},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Position before = position_from_fen(row.fen);
        const Move move = generated(before, row.move);
        ply_positions[5] = before;
        ply_positions[6] = before;
        generate_moves(before, ply_moves[6]);
        bucket_moves(6);
        bool found = false;
        for (uint32_t k = 0; k < PLY_BUCKETS && !found; ++k) {
            const MoveList& bucket = ply_buckets[6].lists[k];
            for (uint32_t j = 0; j < bucket.move_count && !found; ++j) {
                const Move& m = bucket.moves[j];
                if (m.from == move.from && m.to == move.to && m.promotion == move.promotion) {
                    ply_bucket_cursor[6] = k;
                    ply_move_cursor[6] = j;
                    found = true;
                }
            }
        }
        ASSERT_TRUE(found);

        Position leaf = after(before, move);
        const int pieces = count_slots(leaf.white_squares) + count_slots(leaf.black_squares);
        white_piece_count = count_slots(leaf.white_squares);
        black_piece_count = count_slots(leaf.black_squares);
        const int16_t general = evaluate(leaf);
        const int16_t opening = evaluate_opening(leaf);
        ASSERT_EQ(pieces > EVAL_SWITCH_PIECES, row.opening);
        if (row.check == EVAL_SWITCH) {
            ASSERT_NE(general, opening) << "the row must tell the evaluations apart";
        }
        const int16_t h = row.opening ? opening : general;
        if (row.check == MATE) {
            ASSERT_GT(h, MATE_BAND);
        }
        const int expected = row.check == MATE ? h : h - row.correction;

        white_piece_count = black_piece_count = 0;
        EXPECT_EQ(leaf_search(leaf, 7, -ROOT_WINDOW, ROOT_WINDOW), expected);
        EXPECT_EQ(white_piece_count + black_piece_count, pieces);
    }
}

// A node whose children are leaves scores, in a regular tree, only as much
// of each child as its window needs (a child that cannot change the window
// skips its mate test); the search must still match scoring every child in
// full, as it does outside a regular tree: the same value, node count and
// line, for children that mate, stalemate, check directly, by uncovering,
// by promotion or castling, and for windows about each kind of score.
TEST_F(SearchNodes, LeafParentMatchesScoringEveryChildInFull) {
    const char* fens[] = {
        "k7/2K5/8/8/8/8/8/1R6 w - - 0 1",    // Ra1 mates, Rb7 stalemates, Rb8 checks
        "1r6/8/8/8/8/8/2k5/K7 b - - 0 1",    // the same for Black
        "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", // every knight move uncovers the rook
        "1R1N2k1/5ppp/8/8/8/7K/r7/q7 w - - 0 1",  // uncovered mates, well behind on material
        "4k3/8/8/8/8/8/4B3/4R1K1 w - - 0 1", // Bb5 checks twice
        "3k4/1P6/8/8/8/8/8/4K3 w - - 0 1",   // promotions with and without check
        "4B3/8/5Krk/8/8/8/8/8 w - - 0 1",    // Bxg6 stalemates onto a defended square: 0 less the bishop
        "5k2/8/8/8/8/8/8/4K2R w K - 0 1",    // castling gives check
        "8/8/8/3k4/3pP3/8/8/4K3 b - e3 0 1", // en passant
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",  // Qxf7 mates, 32 pieces
        "rn1q1bnr/ppp1kB1p/3p2p1/4N3/4P3/2N5/PPPP1PPP/R1BbK2R w KQ - 0 7",      // the quiet Nd5 mates, 29 pieces
    };
    const int16_t windows[][2] = {
        {-ROOT_WINDOW, ROOT_WINDOW}, {-1, 1}, {0, 1}, {-1, 0}, {-500, 500}, {300, 1200}, {-1200, -300},
        {14000, 20000}, {-20000, -14000}, {14894, 14896}, {-14896, -14894}, {-400, -200},
    };
    for (const char* fen : fens) {
        const Position pos = position_from_fen(fen);
        for (const auto& w : windows) {
            SCOPED_TRACE(std::string(fen) + " window " + std::to_string(w[0]) + ".." + std::to_string(w[1]));
            int16_t value[2];
            uint64_t nodes[2];
            std::vector<std::string> line[2];
            for (int regular = 0; regular < 2; ++regular) {
                regular_tree = regular != 0;
                ply_positions[5] = pos;
                search_nodes = 0;
                value[regular] = leaf_search(ply_positions[5], 6, w[0], w[1]);
                nodes[regular] = search_nodes;
                for (int k = 6; k < pv_end[6]; ++k) line[regular].push_back(text_of(pv_moves[6][k]));
            }
            EXPECT_EQ(value[1], value[0]);
            EXPECT_EQ(nodes[1], nodes[0]);
            EXPECT_EQ(line[1], line[0]);
        }
    }
}

namespace {

// The line root h2h3, reply e7e5 written into the keys as think and
// ply1_search would; returns the position after both, White to move.
Position pawn_line() {
    const Position start = position_from_fen(START_FEN);
    const Move root = generated(start, "h2h3");
    const Position after_root = after(start, root);
    const Move reply = generated(after_root, "e7e5");
    path_key.key.moves[0] = root;
    reverse_path_key.moves[2] = root;
    path_key.key.moves[1] = reply;
    reverse_path_key.moves[1] = reply;
    return after(after_root, reply);
}

// Stores the line second, reply, root with a score, as if second had been
// searched as a root move earlier in the same search.
void store_swapped(const Position& pos, const char* second, int16_t score) {
    const PathKey saved = path_key;
    path_key.key = ScoreKey{{generated(pos, second), saved.key.moves[1], saved.key.moves[0]}};
    path_key.score = score;
    score_tree_insert();
    path_key = saved;
}

}  // namespace

// A stored line with the root side's moves swapped stands for the search;
// a second move of the root move's own piece never uses the store.
TEST_F(SearchNodes, SwappedLineIsTakenFromTheStoreButNotForTheSamePiece) {
    const Position pos = pawn_line();
    store_swapped(pos, "b1c3", 500);  // h3 e5 Nc3 takes the score of Nc3 e5 h3
    store_swapped(pos, "h3h4", 600);  // the same pawn: must be searched instead

    ply_positions[1] = pos;
    EXPECT_EQ(ply2_search(ply_positions[1], 2, -ROOT_WINDOW, ROOT_WINDOW), 500);
}

TEST_F(SearchNodes, StoreKeepsImprovementsAndCutOffBoundsOnly) {
    const Position pos = pawn_line();
    const uint8_t root_slot = path_key.key.moves[0].slot;
    const ScoreTree& tree = score_tree_high;  // the root move starts on h2

    // Full window: every stored value improved the one before it, and the
    // node's result is the last of them.
    ply_positions[1] = pos;
    const int16_t value = ply2_search(ply_positions[1], 2, -ROOT_WINDOW, ROOT_WINDOW);
    ASSERT_GE(tree.node_count, 1u);
    EXPECT_EQ(score_tree_low.node_count, 0u);
    for (uint32_t n = 1; n < tree.node_count; ++n) EXPECT_GT(tree.pool[n].score, tree.pool[n - 1].score);
    EXPECT_EQ(tree.pool[tree.node_count - 1].score, value);
    for (uint32_t n = 0; n < tree.node_count; ++n)
        EXPECT_NE(tree.pool[n].key.moves[2].slot, root_slot) << "a move of the root move's piece was stored";

    // Nothing reaches alpha: nothing is stored and alpha comes back.
    reset_score_trees();
    ply_positions[1] = pos;
    EXPECT_EQ(ply2_search(ply_positions[1], 2, 20000, ROOT_WINDOW), 20000);
    EXPECT_EQ(tree.node_count, 0u);

    // The first move cuts off: the bound is stored, not the move's value.
    reset_score_trees();
    ply_positions[1] = pos;
    EXPECT_EQ(ply2_search(ply_positions[1], 2, -ROOT_WINDOW, -20000), -20000);
    ASSERT_NE(ply_moves[2].moves[0].slot, root_slot) << "the first move must be of another piece";
    ASSERT_EQ(tree.node_count, 1u);
    EXPECT_EQ(tree.pool[0].score, -20000);
    EXPECT_EQ(tree.pool[0].key.moves[2].from, ply_moves[2].moves[0].from);
}
