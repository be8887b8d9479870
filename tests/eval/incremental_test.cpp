// The figures a leaf takes from its parent, checked against their full
// recount at every node of small trees: the check status from the last move,
// the pinned pieces, both evaluations built from the parent, the opening
// tally followed from the node above, and perft's count of the moves without
// storing them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "eval/eval.h"
#include "support/engine.h"

namespace {

// Promotions of both sides, castling both ways, en passant with a rank
// pin, several queens a side, discovered checks and a king in a corner; the
// last four keep both kings on shelter squares, with a rook in the corner
// that can leave it or with pawns on the third rank, queen side and king
// side, so that quiet moves of kings, rooks, pawns and queens change the
// shelters and the early queens.
const char* const FENS[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "1q2qqq1/k7/8/8/4q3/5q2/p2K4/1N6 b - - 0 1",
    "r1bqkbnr/2pp1pp1/2n5/4p3/4P3/5N2/2PP1PP1/RNBQKB1R w KQkq - 0 1",
    "Q3q3/1q4QQ/8/3k4/8/8/1K6/q6Q w - - 0 1",
    "r1k4r/1pp2ppp/2n5/p7/P7/2N5/1PP2PPP/R1K4R w - - 0 1",
    "r5kr/pppq1pp1/8/8/8/8/PPPQ1PP1/R5KR w - - 0 1",
    "3r1rk1/pp3p2/2n3pp/8/8/1PN5/P1P2PPP/1K1R3R w - - 0 1",
    "1rk4r/p1p2ppp/2n5/8/8/2N3PP/PP3P2/3R1RK1 w - - 0 1",
};

struct Counts {
    uint64_t unchecked = 0;  // children not in check
    uint64_t opening = 0;    // children with more than 24 pieces
    uint64_t general = 0;
};

// Checks every child of pos, which was itself reached by a legal move, then
// walks on to the given depth.
void check_children(const Position& pos, int depth, Counts& counts) {
    MoveList list;
    generate_moves(pos, list);
    ASSERT_EQ(count_moves(pos), list.move_count);

    const uint64_t pinned = pinned_pieces(pos);
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const Square from = own_squares(pos)[slot];
        if (from == SQ_NONE || from == king_square(pos, side_to_move(pos))) continue;
        uint16_t mask[9] = {};
        pin_mask(pos, from, mask);
        uint16_t any = 0;
        for (const uint16_t flag : mask) any |= flag;
        ASSERT_EQ(any != 0, ((pinned >> board_index(from)) & 1) != 0) << int{from};
    }

    // The children's legal-move tests may answer from this node's hint.
    set_probe_parent(&pos);
    OpeningTally tally;
    tally_opening(pos, tally);
    OpeningTally lists;
    tally_opening_lists(pos, lists);
    ASSERT_EQ(std::memcmp(&lists, &tally, offsetof(OpeningTally, quiet_score)), 0);
    GeneralTally general_tally;
    tally_general(pos, general_tally);
    for (int i = 0; i < list.move_count; ++i) {
        const Move& move = list.moves[i];
        Position child = pos;
        make_move(child, move);

        const AttackInfo checkers = checkers_after(pos, child, move);
        ASSERT_EQ(checkers, attackers_of(child, king_square(child, side_to_move(child)))) << i;
        if (checkers == 0) ++counts.unchecked;
        MoveList full;
        has_legal_move(child, full);
        probe_legal_move_after(pos, child, move);
        ASSERT_EQ(probe_moves->move_count, full.move_count);
        ASSERT_EQ(probe_moves->mate_flag, full.mate_flag);
        ASSERT_EQ(probe_moves->check_flag, full.check_flag);

        white_piece_count = count_slots(child.white_squares);
        black_piece_count = count_slots(child.black_squares);
        const int16_t opening = evaluate_opening(child);
        const int16_t general = evaluate(child);
        ASSERT_EQ(evaluate_opening_after(pos, tally, child, move), opening) << i;
        // The child's own tally, as a node whose children are leaves follows it.
        OpeningTally followed;
        OpeningTally child_tally;
        tally_opening_after(pos, lists, child, move, followed);
        tally_opening(child, child_tally);
        ASSERT_EQ(std::memcmp(&followed, &child_tally, sizeof followed), 0) << i;
        GeneralTally general_followed;
        GeneralTally general_child;
        tally_general_after(pos, general_tally, child, move, general_followed);
        tally_general(child, general_child);
        ASSERT_EQ(std::memcmp(&general_followed, &general_child, sizeof general_child), 0) << i;
        ASSERT_EQ(evaluate_after(pos, general_tally, child, move), general) << i;
        ++(white_piece_count + black_piece_count > EVAL_SWITCH_PIECES ? counts.opening : counts.general);

        if (depth > 1) {
            check_children(child, depth - 1, counts);
            set_probe_parent(&pos);
        }
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

TEST(LeafFromParent, AgreesWithTheFullRecountAtEveryNode) {
    ensure_engine();
    search_depth = 7;
    Counts counts;
    for (const char* fen : FENS) {
        SCOPED_TRACE(fen);
        const Position root = position_from_fen(fen);
        MoveList list;
        generate_moves(root, list);
        // The root's own opponent may stand in check; its children are
        // reached by legal moves.
        for (int i = 0; i < list.move_count; ++i) {
            Position child = root;
            make_move(child, list.moves[i]);
            check_children(child, 2, counts);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(counts.unchecked, 100000u);
    EXPECT_GT(counts.opening, 10000u);
    EXPECT_GT(counts.general, 10000u);
}

namespace {

// Moves that change what the general evaluation keeps from the parent: the
// pawn terms of both sides, the rook lines and the first two bishops.
struct FollowCase {
    const char* what;
    const char* fen;
    const char* move;  // the move the case is about; every other move is checked too
};

const FollowCase FOLLOW_CASES[] = {
    {"e7e5 frees the second side of White's passed d5 pawn", "4k3/4p3/8/3P4/8/8/8/4K3 b - - 0 1", "e7e5"},
    {"e2e4 frees the second side of Black's passed d4 pawn", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4"},
    {"a knight takes the pawn beside a passed pawn", "4k3/8/2p5/3P4/1N6/8/8/4K3 w - - 0 1", "b4c6"},
    {"a passed pawn takes the pawn beside it", "4k3/8/2p5/3P4/1N6/8/8/4K3 w - - 0 1", "d5c6"},
    {"en passant by White takes the pawn beside the file it reaches", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", "d5e6"},
    {"en passant by Black", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4e3"},
    {"a promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q"},
    {"a promotion that takes a rook", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8r"},
    {"a rook takes a rook on the line beside the king", "4k2r/8/8/8/8/8/P7/R3K2R b - - 0 1", "h8h1"},
    {"the third bishop taken", "4k3/8/8/8/8/8/1q4q1/B1B1K1B1 b - - 0 1", "g2g1"},
    {"the first bishop taken", "4k3/8/8/8/8/8/1q4q1/B1B1K1B1 b - - 0 1", "b2a1"},
};

}  // namespace

TEST(LeafFromParent, GeneralEvaluationFollowsPawnsRooksAndBishops) {
    ensure_engine();
    search_depth = 7;
    for (const FollowCase& c : FOLLOW_CASES) {
        SCOPED_TRACE(c.what);
        const Position pos = position_from_fen(c.fen);
        GeneralTally tally;
        tally_general(pos, tally);
        MoveList list;
        generate_moves(pos, list);
        bool found = false;
        for (int i = 0; i < list.move_count; ++i) {
            const Move& move = list.moves[i];
            Position child = pos;
            make_move(child, move);
            white_piece_count = count_slots(child.white_squares);
            black_piece_count = count_slots(child.black_squares);
            EXPECT_EQ(evaluate_after(pos, tally, child, move), evaluate(child)) << text_of(move);
            found = found || text_of(move) == c.move;
        }
        EXPECT_TRUE(found) << c.move;
    }
}
