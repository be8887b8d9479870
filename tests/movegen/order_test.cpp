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

// One ordering check: the ordering named by `order` runs on the list generated for `fen`, and
// `first` gives the prefix it must produce. An empty `first` therefore demands plain generation
// order, as the start position case does.
struct OrderCase {
    const char* what;
    const char* fen;
    // Takes only the ply, because the orderings read their position and rewrite their move list in
    // the per-ply globals. That shared signature lets one table drive both order_moves and
    // order_ply_moves.
    void (*order)(int ply);
    // The moves expected first, in this order; every other move follows in
    // generation order.
    std::vector<std::string> first;
};

const std::vector<OrderCase>& order_cases() {
    // Built on the first call and kept from then on. Example, "rook attacked by the queen": d2e2
    // gives check and leads, d2d5 takes the queen, and the moves that leave the rook attacking d5
    // follow, king steps included. Then come the escapes to c2, b2, f2 and h2. The queen on d5
    // covers a2 and g2, so d2a2 and d2g2 fall to the end with the quiet rest.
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

// GoogleTest finds this overload by argument-dependent lookup and prints the FEN for a failing
// case instead of a dump of the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.fen; }

// The case's description, in the characters a test name allows.
std::string case_name(const testing::TestParamInfo<OrderCase>& info) {
    // The names must stay distinct after the replacement below, since GoogleTest refuses duplicate
    // test names within one instantiation. Two descriptions that differ only in punctuation would
    // collide.
    std::string name = info.param.what;
    // The cast matters: std::isalnum is undefined for a negative char other than EOF.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class OrderingCase : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderingCase, GivesTheExpectedOrder) {
    const OrderCase& c = GetParam();
    setup_ply(2, c.fen);
    // Copied before the ordering runs, because the ordering rewrites ply_moves[2] in place and the
    // expected tail is built from generation order.
    const MoveList generated = ply_moves[2];
    c.order(2);
    EXPECT_EQ(texts_of(ply_moves[2]), first_then_generated(c.first, generated)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Orderings, OrderingCase, testing::ValuesIn(order_cases()), case_name);

// Identity of a move apart from its score.
using MoveKey = std::tuple<int, int, int, int, int>;

// Sorting makes two lists comparable whatever their order. Repeated moves stay in the vector, so a
// move that was lost, or stored twice, still changes the result.
std::vector<MoveKey> sorted_keys(const Move* moves, int count) {
    std::vector<MoveKey> keys;
    for (int i = 0; i < count; ++i)
        keys.emplace_back(moves[i].from, moves[i].to, moves[i].promotion, moves[i].slot, moves[i].captured_slot);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Looks through every slot, as an empty one does not end the list. The SQ_NONE test has to come
// before the board lookup, because an empty slot holds no square to look up.
bool side_has(const Position& pos, const Square* squares, int kind) {
    for (int i = 0; i < PIECE_SLOTS; ++i)
        if (squares[i] != SQ_NONE && piece_kind(piece_on(pos, squares[i])) == kind) return true;
    return false;
}

TEST(Orderings, KeepEveryMoveAndTheHeader) {
    const std::vector<std::string> fens = suite_fens();
    // Fixes the size of the suite, so that a suite that loads short fails here instead of quietly
    // testing less.
    ASSERT_EQ(fens.size(), 128u);
    for (const std::string& fen : fens) {
        setup_ply(3, fen);
        const MoveList generated = ply_moves[3];
        const std::vector<MoveKey> expected = sorted_keys(generated.moves, generated.move_count);

        // order_ply_moves has to come last: the threat bucket checks after this loop read what it
        // left in order_buckets.
        for (void (*order)(int) : {order_moves, order_ply_moves}) {
            // Each ordering starts from the generated list again. Otherwise the second would work
            // on the first one's output, and a fault in one would show up as a failure of both.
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
        // Bucket 19 takes moves that attack the opponent's queen and bucket 21 those that attack a
        // counted rook, so a move found there without such a piece was misfiled.
        if (!side_has(pos, opponent_squares(pos), QUEEN)) {
            EXPECT_EQ(order_buckets[19].move_count, 0) << fen;
        }
        if (!side_has(pos, opponent_squares(pos), ROOK)) {
            EXPECT_EQ(order_buckets[21].move_count, 0) << fen;
        }
        // The threat rules use buckets 0 to 24 only, so nothing may land in 25.
        EXPECT_EQ(order_buckets[25].move_count, 0) << fen;

        // bucket_moves shares the moves out into ply_buckets and must leave the list itself alone.
        // The buckets joined together have to hold the same moves as the list, and the list has to
        // keep its generation order.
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
    // Points into the global buckets of ply 6, so after the second setup_ply and bucket_moves
    // below it shows the new contents without being fetched again.
    const MoveList* buckets = ply_buckets[6].lists;
    EXPECT_EQ(texts_of(buckets[2]), (std::vector<std::string>{"b7b8q", "b7b8r", "b7b8b", "b7b8n"}));
    EXPECT_EQ(texts_of(buckets[10]), std::vector<std::string>{});
    EXPECT_EQ(texts_of(buckets[QUIET_BUCKET]),
              (std::vector<std::string>{"e1d1", "e1d2", "e1e2", "e1f2", "e1f1"}));
    EXPECT_EQ(texts_of(ply_moves[6]), texts_of(generated));

    setup_ply(6, "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 2");
    bucket_moves(6);
    // En passant is filed as pawn takes pawn although its target square c6 is empty: the victim
    // comes from the captured slot, not from the square moved to.
    EXPECT_EQ(texts_of(buckets[14]), std::vector<std::string>{"d5c6"});
}

TEST(Orderings, EmptyListClearsTheBuckets) {
    setup_ply(4, "R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1");
    // Black is mated here, so the list is empty. The assertion guards that premise, without which
    // the clearing checks would mean nothing.
    ASSERT_EQ(ply_moves[4].move_count, 0);
    for (void (*order)(int) : {order_moves, order_ply_moves, bucket_moves}) {
        // Plants stale counts in both sets of buckets, so that an ordering that returns early on
        // an empty list without clearing them is caught.
        for (int b = 0; b < ORDER_BUCKET_COUNT; ++b) order_buckets[b].move_count = 3;
        for (MoveList& bucket : ply_buckets[4].lists) bucket.move_count = 3;
        order(4);
        EXPECT_EQ(ply_moves[4].move_count, 0);
        EXPECT_EQ(ply_moves[4].mate_flag, 1);
        // Each function clears only the buckets it owns: order_moves the first PLY_BUCKETS of
        // order_buckets, order_ply_moves all of them, and bucket_moves none of them, since it
        // works on the ply's own set.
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
    // Done after setup_ply, so the list was generated from a consistent position. Slot 3 now names
    // a5, where the board has no piece, while slot 4 stays empty.
    ply_positions[5].black_squares[3] = sq("a5");
    MoveList& list = ply_moves[5];
    // Confirms that index 3 is the rook's step to a5, so the two moves altered next are a1a5,
    // whose victim slot names an empty square, and a1a6, whose victim slot is itself empty.
    ASSERT_EQ(text_of(list.moves[3]), "a1a5");
    list.moves[3].captured_slot = 3;
    list.moves[4].captured_slot = 4;
    // No move in this position is a real capture, so with the two false ones read as quiet the
    // order must not change at all.
    const MoveList crafted = list;

    order_moves(5);
    EXPECT_EQ(texts_of(list), texts_of(crafted));
    bucket_moves(5);
    EXPECT_EQ(texts_of(ply_buckets[5].lists[QUIET_BUCKET]), texts_of(crafted));
}

// The threat ordering as its rules read: each move played on a copy of the
// position and every attack test a walk of the board. The ordering itself
// answers most tests from square sets of the position before the moves.
std::vector<std::string> threat_order_by_rules(const Position& pos, const MoveList& list) {
    const auto attacked = [](const Position& p, Square s) { return is_attacked(p, s) != 0; };
    const auto minor = [](int kind) { return kind == BISHOP || kind == KNIGHT; };
    // Filled in slot order and capped at four minors and two rooks for the opponent. A piece
    // beyond the cap matches no later branch and is ignored, whereas a further queen replaces the
    // one before it.
    std::vector<Square> their_minors, their_rooks, own_minors;
    Square their_queen = SQ_NONE, own_rook = SQ_NONE;
    bool rook_flag = false, queen_flag = false;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        if (const Square s = opponent_squares(pos)[i]; s != SQ_NONE) {
            const int kind = piece_kind(piece_on(pos, s));
            if (minor(kind) && their_minors.size() < 4) their_minors.push_back(s);
            else if (kind == ROOK && their_rooks.size() < 2) their_rooks.push_back(s);
            else if (kind == QUEEN) their_queen = s;
        }
        if (const Square s = own_squares(pos)[i]; s != SQ_NONE) {
            const int kind = piece_kind(piece_on(pos, s));
            if (minor(kind) && own_minors.size() < 4) {
                // Only attacked minors are stored, so the cap of four counts attacked ones and
                // unattacked ones use up no place. The escape rule later looks at the last one
                // stored.
                if (attacked(pos, s)) own_minors.push_back(s);
            } else if (kind == ROOK) {
                // The flag is overwritten by each rook, but own_rook only by an attacked one. With
                // a1 attacked and h1 safe in a later slot, own_rook stays a1 while the flag ends
                // false, so a1 gets no escape bucket. With a1 safe and h1 attacked, both name h1.
                rook_flag = attacked(pos, s);
                if (rook_flag) own_rook = s;
            } else if (kind == QUEEN) {
                queen_flag = attacked(pos, s);
            }
        }
    }
    const Square their_king = king_square(pos, opponent_of(side_to_move(pos)));
    // One bucket for each rank from 0 to 24, joined in that order at the end. 24 is the default
    // for moves that no rule picks out.
    std::vector<std::string> buckets[25];
    for (int i = 0; i < list.move_count; ++i) {
        const Move& m = list.moves[i];
        Position after = pos;
        make_move(after, m);
        const int mover = piece_kind(piece_on(pos, m.from));
        // Reached only by moves that captured nothing, so the squares noted before the move still
        // hold the opponent's pieces.
        const auto any_attacked = [&](const std::vector<Square>& squares) {
            return std::any_of(squares.begin(), squares.end(), [&](Square s) { return attacked(after, s); });
        };
        // The first rule that matches decides, and the rules are not tried in bucket order: 19 is
        // tested before 18 and 21 before 20. A queen move that escapes and also attacks the enemy
        // queen thus goes to 19, behind the plain escapes in 18.
        int b = 24;
        if (attacked(after, their_king)) {
            b = 0;
        } else if (m.promotion != 0) {
            // Tested before captures, so a promotion that captures is ranked by its new piece. One
            // that gives check never gets here: with the king on e8, b7b8q is already in bucket 0,
            // while b7b8b comes to this line.
            b = PROMOTION_ORDER[m.promotion & KIND_MASK];
        } else if (m.captured_slot != NO_CAPTURE) {
            const int victim = victim_kind(pos, m.captured_slot);
            b = victim == 0 ? 24 : CAPTURE_ORDER[mover][victim];
        } else if (their_queen != SQ_NONE && attacked(after, their_queen)) {
            b = 19;
        } else if (queen_flag && mover == QUEEN && !attacked(pos, m.to)) {
            // The target is tested on the position before the move, so a square that the queen
            // itself shields from an attacker still counts as free.
            b = 18;
        } else if (any_attacked(their_rooks)) {
            b = 21;
        } else if (own_rook != SQ_NONE && m.from == own_rook && rook_flag && !attacked(pos, m.to)) {
            b = 20;
        } else if (!their_minors.empty()) {
            // Any opposing minor settles the move here, as 23 or 24, so the minor escape below
            // applies only when the opponent has no bishop or knight.
            b = any_attacked(their_minors) ? 23 : 24;
        } else if (!own_minors.empty() && m.from == own_minors.back() && !attacked(pos, m.to)) {
            b = 22;
        }
        buckets[b].push_back(text_of(m));
    }
    std::vector<std::string> order;
    // Moves were appended as they came, so each bucket keeps generation order and the result is a
    // stable sort by bucket.
    for (const auto& bucket : buckets) order.insert(order.end(), bucket.begin(), bucket.end());
    return order;
}

// Every position of the perft suite, each position one move after them,
// and set-ups no game reaches (two kings, no king, kings side by side, the
// side not to move in check, pawns on the last ranks, a stray en passant
// square, castling rights without their pieces), ordered as the rules read.
TEST(Orderings, ThreatOrderFollowsTheRulesMoveByMove) {
    std::vector<Position> positions;
    for (const std::string& fen : suite_fens()) {
        const Position pos = position_from_fen(fen);
        positions.push_back(pos);
        MoveList moves;
        generate_moves(pos, moves);
        for (int i = 0; i < moves.move_count; ++i) {
            // A fresh copy for each move, so every child is exactly one move away from the suite
            // position.
            Position child = pos;
            make_move(child, moves.moves[i]);
            positions.push_back(child);
        }
    }
    for (const char* fen : {"4Kk2/8/8/6K1/8/P4R2/P7/4b3 b - - 0 1", "8/8/K7/8/1K6/3k4/7k/8 b - - 0 1",
                            "4R3/8/8/3k4/8/8/8/8 b - - 0 1", "5k2/4K3/8/p6p/2p5/8/1r6/8 b - - 0 1",
                            "8/2N5/8/8/5K2/7R/8/7k w - - 0 1", "p7/k7/8/8/6p1/8/K7/3p4 b - - 0 1",
                            "8/8/4K2R/6P1/8/4r3/7k/8 b - a6 0 1", "R6Q/8/8/8/8/8/8/r3K2k w KQkq - 0 1",
                            "8/8/4N3/3k4/8/2n2r2/8/q4K2 w - - 0 1"})
        positions.push_back(position_from_fen(fen));
    for (const Position& pos : positions) {
        // The ply is filled by hand, since these positions are already built and many were reached
        // by a move instead of being read from a FEN.
        ply_positions[3] = pos;
        generate_moves(pos, ply_moves[3]);
        // Has to be worked out before the next call, which overwrites the generated list that the
        // rules are applied to.
        const std::vector<std::string> expected = threat_order_by_rules(pos, ply_moves[3]);
        order_ply_moves(3);
        char fen[FEN_WRITE_SIZE];
        write_fen(pos, 1, fen);
        // Stops at the first mismatch and prints its FEN, which is the only way to tell which of
        // the many positions failed.
        ASSERT_EQ(texts_of(ply_moves[3]), expected) << fen;
    }
}

}  // namespace
