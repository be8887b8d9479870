// Perft: leaf counts of the legal move tree against the standard suite in
// tests/data/perft.epd (cheap depths here, the deep ones in SlowPerft), and
// the legal-move test agreeing with the generator at every node of a tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "support/engine.h"
#include "support/perft_suite.h"

namespace {

// Counts up to this many leaves run in the normal suite.
constexpr uint64_t CHEAP_LEAVES = 1000000;
constexpr int EPD_POSITIONS = 128;

// Runs every count of the suite whose size is on the wanted side of the cut.
void run_suite(bool deep) {
    const std::vector<PerftEntry> entries = read_perft_suite();
    ASSERT_EQ(entries.size(), static_cast<size_t>(EPD_POSITIONS)) << "the suite file is incomplete";
    int run = 0;
    for (const PerftEntry& e : entries) {
        ASSERT_FALSE(e.counts.empty()) << e.fen;
        const Position pos = position_from_fen(e.fen);
        for (const auto& [depth, leaves] : e.counts) {
            if ((leaves > CHEAP_LEAVES) != deep) continue;
            EXPECT_EQ(perft(pos, depth), leaves) << e.fen << " depth " << depth;
            ++run;
        }
    }
    EXPECT_GT(run, 0);
}

// Walks the tree below pos to the given depth; at every node the legal-move
// test and perft's count must give generate_moves' answer and the position
// must be sound.
void check_agreement(const Position& pos, int depth, uint64_t& nodes) {
    ++nodes;
    ASSERT_EQ(position_is_ok(pos), 1);
    MoveList list;
    generate_moves(pos, list);
    MoveList probe;
    has_legal_move(pos, probe);
    ASSERT_EQ(probe.move_count, list.move_count > 0 ? 1 : 0);
    ASSERT_EQ(probe.mate_flag, list.mate_flag);
    ASSERT_EQ(probe.check_flag, list.check_flag);
    ASSERT_EQ(count_moves(pos), list.move_count);
    if (depth == 0) return;
    for (int i = 0; i < list.move_count; ++i) {
        Position child = pos;
        make_move(child, list.moves[i]);
        check_agreement(child, depth - 1, nodes);
    }
}

}  // namespace

TEST(Perft, DesignTotals) {
    struct Case {
        const char* fen;
        int depth;
        uint64_t leaves;
    };
    const Case cases[] = {
        {START_FEN, 3, 8902},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 2, 2079},
    };
    for (const Case& c : cases) EXPECT_EQ(perft(position_from_fen(c.fen), c.depth), c.leaves) << c.fen;
}

TEST(Perft, StandardSuiteCheapDepths) { run_suite(false); }

TEST(SlowPerft, StandardSuiteDeepDepths) { run_suite(true); }

TEST(Perft, LegalMoveTestAgreesAtEveryNode) {
    // Every position of the suite, each to the deepest depth of at most 20000 leaves.
    const std::vector<PerftEntry> entries = read_perft_suite();
    ASSERT_EQ(entries.size(), static_cast<size_t>(EPD_POSITIONS));
    uint64_t nodes = 0;
    for (const PerftEntry& e : entries) {
        int depth = 1;
        for (const auto& [d, leaves] : e.counts)
            if (leaves <= 20000 && d > depth) depth = d;
        SCOPED_TRACE(e.fen);
        check_agreement(position_from_fen(e.fen), depth, nodes);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(nodes, 500000u);
}

TEST(Perft, SetUpsNoGameReaches) {
    // The count's set-wise attack and pin tests on boards a game cannot give:
    // two kings of a side (the second one's steps into and out of attack), the
    // side not to move in check, no king at all, pawns on the first and last
    // ranks, and castling rights and en passant squares that fit no game.
    const char* const fens[] = {
        "4k3/8/8/8/8/8/8/K3K2r w - - 0 1",
        "4k3/8/8/8/1b6/8/8/K3K3 w - - 0 1",
        "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "4k3/8/8/8/8/8/8/8 w - - 0 1",
        "P3k2p/8/8/8/8/8/8/p3K2P w - - 0 1",
        "4k3/8/8/3pP3/8/8/8/R3K2R w Qk e3 0 1",
        "2K1k3/8/8/8/8/8/8/8 b - - 0 1",
        "1q2qqq1/k7/8/8/4q3/5q2/p2K4/1N6 b - - 0 1",
    };
    ensure_engine();
    uint64_t nodes = 0;
    for (const char* fen : fens) {
        ASSERT_EQ(read_fen(fen), 1) << fen;
        SCOPED_TRACE(fen);
        check_agreement(*current_position, 2, nodes);
        if (HasFatalFailure()) return;
    }
}

TEST(Perft, GarbledFensStaySound) {
    // Every prefix of a few FENs and every one-character change of them:
    // whatever read_fen accepts must stay a sound position two plies deep
    // (odd king counts, kings taken, stray en passant squares included).
    const std::string bases[] = {
        START_FEN,
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    };
    const std::string replacements = "KkQqRrBbNnPp12378/ -wb0xe3\xff";
    std::vector<std::string> texts;
    for (const std::string& base : bases) {
        for (size_t n = 0; n <= base.size(); ++n) texts.push_back(base.substr(0, n));
        for (size_t i = 0; i < base.size(); ++i)
            for (const char c : replacements) {
                std::string text = base;
                text[i] = c;
                texts.push_back(text);
            }
    }
    ensure_engine();
    int accepted = 0;
    uint64_t nodes = 0;
    for (const std::string& text : texts) {
        if (!read_fen(text.c_str())) continue;
        ++accepted;
        SCOPED_TRACE(text);
        check_agreement(*current_position, 2, nodes);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(accepted, 1000) << texts.size() << " texts";
}
