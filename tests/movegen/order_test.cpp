// The capture buckets and the threat ordering: the order each gives on
// fixed positions, and that every ordering keeps the same moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "movegen/movegen.h"
#include "search/search.h"
#include "support/engine.h"
#include "support/ordering.h"
#include "support/perft_suite.h"

namespace {

struct OrderCase {
    const char* what;
    const char* fen;
    void (*order)(int ply);
    // The moves expected first, in this order; every other move follows in
    // generation order.
    std::vector<std::string> first;
};

const std::vector<OrderCase>& order_cases() {
    static const std::vector<OrderCase> cases = {
        {"captures by victim then attacker, quiet moves last",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", order_moves,
         {"e2a6", "f3f6", "d5e6", "g2h3", "e5d7", "e5f7", "e5g6", "f3h3", "d5d6", "e5d3", "e5c4"}},
        {"queen promotion, then the others, then the king",
         "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", order_moves, {"b7b8q", "b7b8r", "b7b8b", "b7b8n"}},
        {"promotions ahead of a king listed first", "K3k3/1P6/8/8/8/8/8/8 w - - 0 1", order_moves,
         {"b7b8q", "b7b8r", "b7b8b", "b7b8n", "a8b8", "a8a7"}},
        {"en passant is pawn takes pawn", "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 2",
         order_moves, {"d5c6"}},

        {"start position unchanged", START_FEN, order_ply_moves, {}},
        {"rook attacked by the queen", "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", order_ply_moves,
         {"d2e2", "d2d5", "d2d3", "d2d4", "d2d1", "e1d1", "e1e2", "e1f2", "e1f1", "d2c2", "d2b2", "d2f2", "d2h2",
          "d2a2", "d2g2"}},
        {"queen attacked by the knight", "4k3/8/8/8/8/1n6/3Q4/4K3 w - - 0 1", order_ply_moves,
         {"d2d7", "d2d8", "d2e3", "d2e2", "d2c2", "d2b2", "d2a2", "d2c3", "d2b4", "d2d3", "d2d5", "d2d6", "d2f4",
          "d2g5", "d2h6", "d2f2", "d2g2", "d2h2", "d2d1", "d2c1", "d2a5", "d2d4"}},
        {"rook escapes, then moves that keep the a-file attack", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1",
         order_ply_moves, {"a1a8", "a1b1", "a1c1", "a1d1"}},
        {"attacks on the knight", "4k3/8/2n5/8/8/8/8/R3K3 w - - 0 1", order_ply_moves, {"a1a8", "a1a6", "a1c1"}},
        {"knight escapes when the opponent has no minor", "4k3/8/8/8/8/p7/1N6/4K3 w - - 0 1", order_ply_moves,
         {"b2a4", "b2c4", "b2d1", "b2d3"}},
        {"knight escapes ahead of a king listed first", "4k3/8/8/8/8/p3K3/1N6/8 w - - 0 1", order_ply_moves,
         {"b2a4", "b2c4", "b2d1", "b2d3"}},
        {"no knight escape while the opponent has a minor", "4k3/8/8/8/3b4/8/1N6/4K3 w - - 0 1", order_ply_moves,
         {}},
        {"no knight escape while the opponent has a minor, king first", "4k3/6b1/8/8/8/4K3/1N6/8 w - - 0 1",
         order_ply_moves, {}},
        {"promotions that give check", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", order_ply_moves,
         {"b7b8q", "b7b8r", "b7b8b", "b7b8n"}},
        {"promotions that give check, king first", "K3k3/1P6/8/8/8/8/8/8 w - - 0 1", order_ply_moves,
         {"b7b8q", "b7b8r", "b7b8b", "b7b8n"}},
        // The rook flag follows the last rook in slot order: a safe h1 rook
        // after the attacked a1 rook leaves a1's escapes in the last bucket.
        {"attacked rook before a safe one is not rescued", "r5k1/8/8/8/8/8/8/R3K2R w - - 0 1", order_ply_moves,
         {"a1a8", "h1g1", "h1h8", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "e1d1", "e1d2", "e1e2", "e1f2",
          "e1f1", "h1f1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "a1b1", "a1c1", "a1d1"}},
        {"attacked rook after a safe one escapes", "1k5r/8/8/8/8/8/8/R3K2R w - - 0 1", order_ply_moves,
         {"a1a8", "a1b1", "h1h8", "h1g1", "h1f1"}},
        // Only the first two opponent rooks and the first four minors count.
        {"an attack on a third rook is no threat", "rr2k2r/8/8/6N1/8/8/8/4K3 w - - 0 1", order_ply_moves, {}},
        {"an attack on a fifth minor is no threat", "nnn1k1nn/8/8/8/7N/8/8/4K3 w - - 0 1", order_ply_moves, {}},
    };
    return cases;
}

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.fen; }

// The case's description, in the characters a test name allows.
std::string case_name(const testing::TestParamInfo<OrderCase>& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class OrderingCase : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderingCase, GivesTheExpectedOrder) {
    const OrderCase& c = GetParam();
    setup_ply(2, c.fen);
    const MoveList generated = ply_moves[2];
    c.order(2);
    EXPECT_EQ(texts_of(ply_moves[2]), first_then_generated(c.first, generated)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Orderings, OrderingCase, testing::ValuesIn(order_cases()), case_name);

// Identity of a move apart from its score.
using MoveKey = std::tuple<int, int, int, int, int>;

std::vector<MoveKey> sorted_keys(const Move* moves, int count) {
    std::vector<MoveKey> keys;
    for (int i = 0; i < count; ++i)
        keys.emplace_back(moves[i].from, moves[i].to, moves[i].promotion, moves[i].slot, moves[i].captured_slot);
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool side_has(const Position& pos, const Square* squares, int kind) {
    for (int i = 0; i < PIECE_SLOTS; ++i)
        if (squares[i] != SQ_NONE && piece_kind(piece_on(pos, squares[i])) == kind) return true;
    return false;
}

TEST(Orderings, KeepEveryMoveAndTheHeader) {
    const std::vector<std::string> fens = suite_fens();
    ASSERT_EQ(fens.size(), 128u);
    for (const std::string& fen : fens) {
        setup_ply(3, fen);
        const MoveList generated = ply_moves[3];
        const std::vector<MoveKey> expected = sorted_keys(generated.moves, generated.move_count);

        for (void (*order)(int) : {order_moves, order_ply_moves}) {
            ply_moves[3] = generated;
            order(3);
            const MoveList& list = ply_moves[3];
            ASSERT_EQ(list.move_count, generated.move_count) << fen;
            EXPECT_EQ(list.check_flag, generated.check_flag) << fen;
            EXPECT_EQ(list.mate_flag, generated.mate_flag) << fen;
            EXPECT_EQ(sorted_keys(list.moves, list.move_count), expected) << fen;
        }

        // Only quiet moves land in the threat buckets, so without an opponent
        // queen or rook those buckets stay empty.
        const Position& pos = ply_positions[3];
        if (!side_has(pos, opponent_squares(pos), QUEEN)) {
            EXPECT_EQ(order_buckets[19].move_count, 0) << fen;
        }
        if (!side_has(pos, opponent_squares(pos), ROOK)) {
            EXPECT_EQ(order_buckets[21].move_count, 0) << fen;
        }
        EXPECT_EQ(order_buckets[25].move_count, 0) << fen;

        ply_moves[3] = generated;
        bucket_moves(3);
        std::vector<Move> distributed;
        for (const MoveList& bucket : ply_buckets[3].lists)
            distributed.insert(distributed.end(), bucket.moves, bucket.moves + bucket.move_count);
        EXPECT_EQ(sorted_keys(distributed.data(), static_cast<int>(distributed.size())), expected) << fen;
        EXPECT_EQ(texts_of(ply_moves[3]), texts_of(generated)) << fen;
    }
}

TEST(BucketMoves, PutsEveryPromotionIntoBucketTwo) {
    setup_ply(6, "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const MoveList generated = ply_moves[6];
    bucket_moves(6);
    const MoveList* buckets = ply_buckets[6].lists;
    EXPECT_EQ(texts_of(buckets[2]), (std::vector<std::string>{"b7b8q", "b7b8r", "b7b8b", "b7b8n"}));
    EXPECT_EQ(texts_of(buckets[10]), std::vector<std::string>{});
    EXPECT_EQ(texts_of(buckets[QUIET_BUCKET]),
              (std::vector<std::string>{"e1d1", "e1d2", "e1e2", "e1f2", "e1f1"}));
    EXPECT_EQ(texts_of(ply_moves[6]), texts_of(generated));

    setup_ply(6, "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 2");
    bucket_moves(6);
    EXPECT_EQ(texts_of(buckets[14]), std::vector<std::string>{"d5c6"});
}

TEST(Orderings, EmptyListClearsTheBuckets) {
    setup_ply(4, "R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1");
    ASSERT_EQ(ply_moves[4].move_count, 0);
    for (void (*order)(int) : {order_moves, order_ply_moves, bucket_moves}) {
        for (int b = 0; b < ORDER_BUCKET_COUNT; ++b) order_buckets[b].move_count = 3;
        for (MoveList& bucket : ply_buckets[4].lists) bucket.move_count = 3;
        order(4);
        EXPECT_EQ(ply_moves[4].move_count, 0);
        EXPECT_EQ(ply_moves[4].mate_flag, 1);
        const int cleared = order == order_moves ? PLY_BUCKETS : order == order_ply_moves ? ORDER_BUCKET_COUNT : 0;
        for (int b = 0; b < cleared; ++b) EXPECT_EQ(order_buckets[b].move_count, 0) << b;
        if (order == bucket_moves) {
            for (const MoveList& bucket : ply_buckets[4].lists) EXPECT_EQ(bucket.move_count, 0);
        }
    }
}

// A capture whose victim slot is empty or points at an empty square (a piece
// list out of step with the board) is ordered as a quiet move; read as a
// square, the empty slot would name the rook on h8.
TEST(Orderings, CaptureOfNothingIsQuiet) {
    setup_ply(5, "4k2r/8/8/8/8/8/8/R3K3 w - - 0 1");
    ply_positions[5].black_squares[3] = sq("a5");
    MoveList& list = ply_moves[5];
    ASSERT_EQ(text_of(list.moves[3]), "a1a5");
    list.moves[3].captured_slot = 3;
    list.moves[4].captured_slot = 4;
    const MoveList crafted = list;

    order_moves(5);
    EXPECT_EQ(texts_of(list), texts_of(crafted));
    bucket_moves(5);
    EXPECT_EQ(texts_of(ply_buckets[5].lists[QUIET_BUCKET]), texts_of(crafted));
}

}  // namespace
