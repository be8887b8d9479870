// The legal move generator's order and legality rules, and the legal-move
// test's header on the positions that decide mate and stalemate.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "support/engine.h"
#include "support/perft_suite.h"

namespace {

MoveList generated(const std::string& fen) {
    const Position pos = position_from_fen(fen);
    MoveList list;
    generate_moves(pos, list);
    return list;
}

const Move* find(const MoveList& list, const std::string& text) {
    for (int i = 0; i < list.move_count; ++i)
        if (text_of(list.moves[i]) == text) return &list.moves[i];
    return nullptr;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(GenerateMoves, StartPositionOrder) {
    const MoveList list = generated(START_FEN);
    EXPECT_EQ(texts_of(list), (Texts{"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                  "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}));
    for (int i = 0; i < list.move_count; ++i) {
        EXPECT_EQ(list.moves[i].captured_slot, NO_CAPTURE);
        EXPECT_EQ(list.moves[i].promotion, 0);
        EXPECT_EQ(list.moves[i].score, 0);
    }
    EXPECT_EQ(list.moves[17].slot, 9);  // b1 is White's slot 9
    EXPECT_EQ(list.mate_flag, 0);
    EXPECT_EQ(list.check_flag, 0);
}

// Positions whose whole list, in order, the design fixes.
TEST(GenerateMoves, OrderAndLegality) {
    struct Case {
        const char* name;
        const char* fen;
        Texts moves;
    };
    const Case cases[] = {
        {"four promotions first", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         {"b7b8q", "b7b8r", "b7b8b", "b7b8n", "e1d1", "e1d2", "e1e2", "e1f2", "e1f1"}},
        {"en passant before the push", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
         {"e5d6", "e5e6", "e1d1", "e1d2", "e1e2", "e1f2", "e1f1"}},
        {"check from a rook: no step straight away", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", {"e1d2", "e1e2", "e1f2"}},
        {"double check: only the king", "4k3/8/8/8/8/5n2/3N4/r3K3 w - - 0 1", {"e1e2", "e1f2"}},
        {"single check: the knight interposes", "4k3/8/8/8/8/8/3N4/r3K3 w - - 0 1", {"d2b1", "e1e2", "e1f2"}},
        {"rank-pinned en passant", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
         {"a5a6", "a5b6", "a5b5", "a5b4", "a5a4", "e5e6"}},
        {"rank-pinned en passant, king on the right", "8/8/8/r2pPK2/8/8/8/7k w - d6 0 1",
         {"e5e6", "f5e6", "f5f6", "f5g6", "f5g5", "f5g4", "f5f4"}},
        // The taken pawn was the only piece between the king and the bishop.
        {"diagonal-pinned en passant", "8/1b6/8/3pP3/8/8/6K1/k7 w - d6 0 1",
         {"e5e6", "g2f1", "g2f2", "g2f3", "g2g3", "g2h3", "g2h2", "g2h1", "g2g1"}},
        {"in check from a pawn, en passant takes it", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
         {"c5b4", "c5b5", "c5b6", "c5c6", "c5d6", "c5d5", "c5d4", "c5c4", "e4d3"}},
        {"castling order", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "e1d1", "e1c1", "e1d2",
          "e1e2", "e1f2", "e1f1", "e1g1", "h1g1", "h1f1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8"}},
        {"castling without rooks", "4k3/8/8/8/8/8/8/4K3 w KQ - 0 1",
         {"e1d1", "e1c1", "e1d2", "e1e2", "e1f2", "e1f1", "e1g1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts_of(generated(c.fen)), c.moves);
    }
    // An attacked b1 does not stop the long castling; an attacked d1 does.
    const MoveList b8 = generated("1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1");
    EXPECT_NE(find(b8, "e1c1"), nullptr);
    const MoveList d8 = generated("3rk2r/8/8/8/8/8/8/R3K2R w KQk - 0 1");
    EXPECT_EQ(find(d8, "e1d1"), nullptr);
    EXPECT_EQ(find(d8, "e1c1"), nullptr);
    EXPECT_NE(find(d8, "e1g1"), nullptr);
}

TEST(GenerateMoves, CapturedSlots) {
    const MoveList corners = generated("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_NE(find(corners, "a1a8"), nullptr);
    EXPECT_EQ(find(corners, "a1a8")->captured_slot, 0);
    EXPECT_EQ(find(corners, "h1h8")->captured_slot, 2);
    EXPECT_EQ(find(corners, "h1h8")->slot, 2);

    const MoveList ep = generated("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2");
    EXPECT_EQ(ep.moves[0].captured_slot, 1);  // d5 is Black's slot 1
    const MoveList evasion = generated("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
    EXPECT_EQ(evasion.check_flag, 1);
    EXPECT_EQ(evasion.mate_flag, 0);
    ASSERT_NE(find(evasion, "e4d3"), nullptr);
    EXPECT_EQ(find(evasion, "e4d3")->captured_slot, 0);  // d4 is White's slot 0
    // No pawn behind the en passant square: the capture takes nothing.
    const MoveList empty = generated("4k3/8/8/4P3/8/8/8/4K3 w - d6 0 2");
    ASSERT_NE(find(empty, "e5d6"), nullptr);
    EXPECT_EQ(find(empty, "e5d6")->captured_slot, NO_CAPTURE);
}

TEST(GenerateMoves, MateStalemateAndFlags) {
    struct Case {
        const char* fen;
        int count;
        int mate;
        int check;
    };
    const Case cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1", 0, 1, 1},
        {"7k/5Q2/8/8/8/8/8/4K3 b - - 0 1", 0, 0, 0},
        {"k7/8/1Q6/8/8/8/8/4K3 b - - 0 1", 0, 0, 0},
        {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", 1, 0, 1},
        {"1rb4k/8/2b1p3/K2pP2r/8/8/8/8 w - d6 0 1", 0, 0, 0},  // only e5d6, refused by the rank test
        {"1rb4k/8/2b1p3/K2pP3/8/8/8/8 w - d6 0 1", 1, 0, 0},
        {"8/8/8/8/8/8/8/8 w - - 0 1", 0, 0, 0},  // no pieces at all
        // Two White kings, a1 the king slot: c8 is off a1's lines, yet every
        // step of it is attacked, so it has no move either (stalemate).
        {"2K5/7r/2n5/8/8/1q6/8/K6k w - - 0 1", 0, 0, 0},
        {"2K5/7r/8/8/8/1q6/8/K6k w - - 0 1", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const MoveList list = generated(c.fen);
        EXPECT_EQ(list.move_count, c.count);
        EXPECT_EQ(list.mate_flag, c.mate);
        EXPECT_EQ(list.check_flag, c.check);
        MoveList probe;
        std::memset(&probe, 0xAB, sizeof probe);
        has_legal_move(position_from_fen(c.fen), probe);
        EXPECT_EQ(probe.move_count, c.count > 0);
        EXPECT_EQ(probe.mate_flag, c.mate);
        EXPECT_EQ(probe.check_flag, c.check);
        probe_legal_move(position_from_fen(c.fen));
        EXPECT_EQ(probe_moves->move_count, c.count > 0);
        EXPECT_EQ(probe_moves->mate_flag, c.mate);
        EXPECT_EQ(probe_moves->check_flag, c.check);
    }
}

TEST(GenerateMoves, ListEntryOnAnEmptySquareEndsTheLegalMoveTest) {
    // White's slot 0 names a2, emptied behind the list's back; b2 (slot 1)
    // stands on no line through its king and could step, yet the walk ends
    // at slot 0 with no move, and the test must end there too.
    Position pos = position_from_fen("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1");
    pos.board[board_index(make_square(0, 1))] = 0;
    MoveList full;
    has_legal_move(pos, full);
    EXPECT_EQ(full.move_count, 0);
    probe_legal_move(pos);
    EXPECT_EQ(probe_moves->move_count, 0);
    EXPECT_EQ(probe_moves->mate_flag, 0);
    // With a2 back the pawns move.
    probe_legal_move(position_from_fen("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1"));
    EXPECT_EQ(probe_moves->move_count, 1);
}

TEST(GenerateMoves, LegalMoveTestFromTheParentsHint) {
    // Black's knight on f5 keeps its king's rank covered by the d5 pawn, so
    // no White move can pin it, but for the en passant capture e5d6, which
    // takes the pawn and opens the rank to the h5 rook: after it Black is
    // stalemated, after h1g1 the knight moves.
    const Position parent = position_from_fen("2B5/3N4/8/k2pPn1R/3N4/PP6/8/7K w - d6 0 2");
    struct Case {
        const char* move;
        int count;
    };
    const Case cases[] = {{"e5d6", 0}, {"h1g1", 1}, {"d4f5", 1}};
    MoveList list;
    generate_moves(parent, list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        const Move* move = find(list, c.move);
        ASSERT_NE(move, nullptr);
        Position child = parent;
        make_move(child, *move);
        MoveList full;
        has_legal_move(child, full);
        EXPECT_EQ(full.move_count, c.count);
        set_probe_parent(&parent);
        probe_legal_move_after(parent, child, *move);
        set_probe_parent(nullptr);
        EXPECT_EQ(probe_moves->move_count, c.count);
    }
}

TEST(GenerateMoves, LegalMoveTestKeepsNoKingStepAcrossEnPassant) {
    // White's king on h5 has h4 alone, safe while the pawns on d4 and e4
    // close the fourth rank to the a4 rook. The king moves of Black leave it
    // so, and the node keeps h4's attacks from the second of them on;
    // d4xe3 en passant then empties e4 as well, a square of neither move,
    // and stalemates White.
    const Position parent = position_from_fen("1k6/8/r7/4n2K/r2pP3/8/8/6r1 b - e3 0 1");
    struct Case {
        const char* move;
        int count;
    };
    const Case cases[] = {{"b8a8", 1}, {"b8c8", 1}, {"b8a7", 1}, {"d4e3", 0}};
    MoveList list;
    generate_moves(parent, list);
    set_probe_parent(&parent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        const Move* move = find(list, c.move);
        ASSERT_NE(move, nullptr);
        Position child = parent;
        make_move(child, *move);
        MoveList full;
        has_legal_move(child, full);
        EXPECT_EQ(full.move_count, c.count);
        probe_legal_move_after(parent, child, *move);
        EXPECT_EQ(probe_moves->move_count, c.count);
    }
    set_probe_parent(nullptr);
}

TEST(GenerateMoves, FullListDropsTheRest) {
    const char* const fen = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1";
    const MoveList list = generated(fen);
    EXPECT_EQ(list.move_count, MAX_MOVES);
    EXPECT_EQ(list.mate_flag, 0);
    // The first 100 in generation order: a8's rook leads, and nothing is empty.
    EXPECT_EQ(text_of(list.moves[0]), "a8b8");
    for (int i = 0; i < MAX_MOVES; ++i) EXPECT_NE(list.moves[i].from, list.moves[i].to) << i;
    EXPECT_EQ(find(list, "g1h2"), nullptr);  // the last White piece's moves are dropped
}

TEST(GenerateMoves, PromotionsThatDoNotAllFitStoreOnlyTheQueen) {
    // Queens fill the list before the pawn's slot comes; at 96 all four
    // promotions fit, at 97 to 99 only the queen, and the list goes on with
    // no empty record left behind.
    struct Case {
        const char* fen;
        int before;
        Texts from_there;
    };
    const Case cases[] = {
        {"1Q1QQQQQ/QQP5/8/8/8/8/8/k6K w - - 0 1", 96, {"c7c8q", "c7c8r", "c7c8b", "c7c8n"}},
        {"1QQQQQQQ/P7/8/8/8/8/8/k6K w - - 0 1", 97, {"a7a8q", "h1g1", "h1g2"}},
        {"Q1QQQ1Q1/QQQ2Q1P/8/8/8/8/8/k6K w - - 0 1", 98, {"h7h8q", "h1g1"}},
        {"QQ1QQQQ1/Q3Q1QP/8/8/8/8/8/k6K w - - 0 1", 99, {"h7h8q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const MoveList list = generated(c.fen);
        ASSERT_EQ(list.move_count, MAX_MOVES);
        const Texts all = texts_of(list);
        EXPECT_EQ(Texts(all.begin() + c.before, all.end()), c.from_there);
        EXPECT_EQ(list.moves[c.before - 1].promotion, 0);
    }
}

namespace {

// The staged generation of pos against the full list and its buckets: -1
// from the first stage, or buckets 0..17 and the quiet bucket equal to the
// full ones record for record. Returns whether the stages took the position.
bool staged_agrees(const Position& pos) {
    MoveList full;
    generate_moves(pos, full);
    static BucketSet expected;
    bucket_list(pos, full, expected);
    static BucketSet staged;
    QuietStage state{};
    const int captures = generate_capture_stage(pos, staged, state);
    if (captures < 0) return false;
    EXPECT_EQ(full.check_flag, 0);
    int count = 0;
    for (int b = 0; b < QUIET_BUCKET; ++b) {
        EXPECT_EQ(texts_of(staged.lists[b]), texts_of(expected.lists[b])) << "bucket " << b;
        EXPECT_EQ(std::memcmp(staged.lists[b].moves, expected.lists[b].moves,
                              expected.lists[b].move_count * sizeof(Move)),
                  0)
            << "bucket " << b;
        count += staged.lists[b].move_count;
    }
    EXPECT_EQ(count, captures);
    MoveList& quiet = staged.lists[QUIET_BUCKET];
    EXPECT_EQ(generate_quiet_stage(pos, state, quiet), quiet.move_count);
    EXPECT_EQ(texts_of(quiet), texts_of(expected.lists[QUIET_BUCKET]));
    EXPECT_EQ(std::memcmp(quiet.moves, expected.lists[QUIET_BUCKET].moves, quiet.move_count * sizeof(Move)), 0);
    return true;
}

void walk_staged(const Position& pos, int depth, int& staged, int& full) {
    (staged_agrees(pos) ? staged : full) += 1;
    if (depth == 0 || ::testing::Test::HasFailure()) return;
    MoveList list;
    generate_moves(pos, list);
    for (int i = 0; i < list.move_count; ++i) {
        Position child = pos;
        make_move(child, list.moves[i]);
        walk_staged(child, depth - 1, staged, full);
    }
}

}  // namespace

// Every position of the perft suite and the three plies below it: pins,
// promotions with and without capture, castling, en passant and checks.
TEST(StagedGeneration, EqualsTheFullBucketsOnTheSuiteTrees) {
    int staged = 0;
    int full = 0;
    for (const std::string& fen : suite_fens()) {
        SCOPED_TRACE(fen);
        walk_staged(position_from_fen(fen), 3, staged, full);
        if (HasFailure()) return;
    }
    EXPECT_GT(staged, 400000);
    EXPECT_GT(full, 10000);
}

TEST(StagedGeneration, LeavesToTheFullGenerationWhatItCannotStage) {
    struct Case {
        const char* name;
        const char* fen;
        bool staged;
    };
    const Case cases[] = {
        {"in check", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", false},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", true},
        {"en passant that would expose the king", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", true},
        {"en passant by a pinned pawn", "4k3/8/8/1b1pP3/8/8/8/7K w - d6 0 1", true},
        {"an en passant square out of every pawn's reach", "4k3/8/8/3p4/8/8/6P1/4K3 w - d6 0 2", true},
        {"an en passant square straight ahead of a pawn", "4k3/8/8/3P4/8/8/8/4K3 w - d6 0 2", false},
        {"more moves possible than the list holds", "1q2qqq1/k7/8/8/4q3/5q2/p2K4/1N6 b - - 0 1", false},
        {"four promotions by capture and push", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", true},
        {"pinned pieces", "4k3/4r3/8/1b6/8/3B4/4R3/4K3 w - - 0 1", true},
        {"castling both ways", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(staged_agrees(position_from_fen(c.fen)), c.staged) << c.name;
    }
}

// Lists out of step with the board (a list entry on an empty square ends the
// full generation, a capture whose victim slot names no piece is ordered as
// quiet) and stray en passant squares: the stages leave them to the full
// generation.
TEST(StagedGeneration, LeavesBrokenListsToTheFullGeneration) {
    Position pos = position_from_fen("4k2r/8/8/8/8/8/8/R3K3 w - - 0 1");
    pos.white_squares[2] = sq("d4");
    EXPECT_FALSE(staged_agrees(pos));

    pos = position_from_fen("4k2r/8/8/8/8/8/8/R3K3 w - - 0 1");
    pos.board[board_index(sq("a8"))] = BLACK | KNIGHT;  // in no slot
    EXPECT_FALSE(staged_agrees(pos));

    // Two slots on one square (the full generation walks the piece twice),
    // and a slot on a square of the other side.
    pos = position_from_fen("4k2r/8/8/8/8/8/8/R3K3 w - - 0 1");
    pos.white_squares[2] = pos.white_squares[0];
    EXPECT_FALSE(staged_agrees(pos));
    pos.white_squares[2] = sq("h8");
    EXPECT_FALSE(staged_agrees(pos));

    // En passant bytes that name no square: far off the board, and a
    // square's byte with bit 3 set next to a pawn within its reach.
    pos = position_from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2");
    pos.ep_square = 0xE5;
    EXPECT_TRUE(staged_agrees(pos));
    pos.ep_square = static_cast<Square>(sq("d6") | 8);
    EXPECT_FALSE(staged_agrees(pos));
}
