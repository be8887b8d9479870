// The attack tests: which squares the side not to move attacks, the exact
// AttackInfo layout of attackers_of, and the pin mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "support/engine.h"
#include "support/perft_suite.h"

namespace {

AttackInfo info(int count, int dir1, const char* sq1, int dir2, const char* sq2) {
    return static_cast<AttackInfo>(count) | static_cast<AttackInfo>(dir1) << 4 |
           static_cast<AttackInfo>(sq1 ? sq(sq1) : 0) << 8 | static_cast<AttackInfo>(dir2) << 16 |
           static_cast<AttackInfo>(sq2 ? sq(sq2) : 0) << 20;
}

// The slots pin_mask forbids, as a list of slot numbers.
std::vector<int> pinned_slots(const std::string& fen, const char* square) {
    const Position pos = position_from_fen(fen);
    uint16_t mask[9] = {};
    pin_mask(pos, sq(square), mask);
    std::vector<int> out;
    for (int slot = 0; slot < 9; ++slot)
        if (mask[slot]) out.push_back(slot);
    return out;
}

}  // namespace

TEST(IsAttacked, ByTheSideNotToMove) {
    struct Case {
        const char* fen;
        const char* square;
        int attacked;
    };
    const Case cases[] = {
        {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "c4", 1},  // a Black pawn takes downwards
        {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "e4", 1},
        {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "d4", 0},
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", "c4", 0},  // the defender's own pawn
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", "e4", 0},
        {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", "d5", 1},  // a White pawn takes upwards
        {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", "f5", 1},
        {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", "e5", 0},
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e1", 0},  // the knight blocks the file
        {"4r1k1/8/8/8/8/8/8/4K3 w - - 0 1", "e1", 1},
        {"8/8/8/8/8/8/5k2/K7 w - - 0 1", "e1", 1},  // a king attacks its neighbours only
        {"8/8/8/8/8/8/5k2/K7 w - - 0 1", "g1", 1},
        {"8/8/8/8/8/8/5k2/K7 w - - 0 1", "e3", 1},
        {"8/8/8/8/8/8/5k2/K7 w - - 0 1", "f1", 1},
        {"8/8/8/8/8/8/5k2/K7 w - - 0 1", "f3", 1},
        {"8/8/8/8/8/8/5k2/K7 w - - 0 1", "f4", 0},
        {"7k/8/8/8/8/2n5/8/3K4 w - - 0 1", "d1", 1},  // a knight
        {"7k/8/8/8/2b5/8/8/4K3 w - - 0 1", "e2", 1},  // bishop on a diagonal, not a file
        {"7k/8/8/8/2b5/8/8/4K3 w - - 0 1", "c1", 0},
        {"7k/8/8/8/2r5/8/8/4K3 w - - 0 1", "c1", 1},
        {"7k/8/8/8/2r5/8/8/4K3 w - - 0 1", "b3", 0},
        {"4k3/8/8/8/8/8/8/4K2q w - - 0 1", "e1", 1},  // blocked by nothing but the square examined
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_attacked(position_from_fen(c.fen), sq(c.square)), c.attacked) << c.fen << ' ' << c.square;
}

TEST(AttackersOf, RecordsFirstAndSecondAttacker) {
    struct Case {
        const char* fen;
        const char* square;
        AttackInfo expected;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", 0},
        {"4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", "e1", info(2, 4, "e8", 0, "d3")},  // knights after rays
        {"7k/8/8/3p1p2/4K3/8/8/8 w - - 0 1", "e4", info(2, 0, "d5", 0, "f5")},  // pawns carry no direction
        {"7k/8/8/8/8/2n1n3/8/3K4 w - - 0 1", "d1", info(1, 0, "c3", 0, nullptr)},  // one knight counted
        {"8/8/8/q7/8/8/4k3/4K3 w - - 0 1", "e1", info(2, 3, "a5", 0, nullptr)},  // a second king only counted
        {"8/8/8/8/8/8/4k3/4K3 w - - 0 1", "e1", info(1, 4, "e2", 0, nullptr)},
        {"4r2k/8/8/b7/8/8/8/4K2r w - - 0 1", "e1", info(3, 3, "a5", 4, "e8")},  // a third is only counted
        {"k7/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1", info(1, 0, "d2", 0, nullptr)},
        {"4k3/8/8/8/8/8/3P4/4K3 b - - 0 1", "c1", 0},  // a White pawn takes upwards only
    };
    for (const Case& c : cases)
        EXPECT_EQ(attackers_of(position_from_fen(c.fen), sq(c.square)), c.expected) << c.fen;
}

TEST(PinMask, KeepsOnlyTheLineToTheKing) {
    using Slots = std::vector<int>;
    EXPECT_EQ(pinned_slots("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2"), (Slots{0, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(pinned_slots("4k3/4b3/8/8/8/8/4B3/4K3 w - - 0 1", "e2"), Slots{});  // a bishop does not pin on a file
    EXPECT_EQ(pinned_slots("4k3/4r3/8/8/4N3/8/4B3/4K3 w - - 0 1", "e2"), Slots{});  // two pieces in between
    EXPECT_EQ(pinned_slots("4k3/8/8/8/8/2b5/3R4/4K3 w - - 0 1", "d2"), (Slots{0, 1, 2, 4, 5, 6, 8}));
    EXPECT_EQ(pinned_slots("4k3/8/8/8/8/2r5/3R4/4K3 w - - 0 1", "d2"), Slots{});  // a rook does not pin on a diagonal
    EXPECT_EQ(pinned_slots("4k3/8/8/8/8/8/4B3/q3K3 w - - 0 1", "e2"), Slots{});  // not on its line
    EXPECT_EQ(pinned_slots("4k3/8/8/8/8/3N4/8/4K2q w - - 0 1", "d3"), Slots{});  // a knight's distance
    EXPECT_EQ(pinned_slots("4k3/8/8/8/8/8/8/q2NK3 w - - 0 1", "d1"), (Slots{0, 1, 3, 4, 5, 7, 8}));
    EXPECT_EQ(pinned_slots("4k3/8/1b6/8/8/8/8/4K3 b - - 0 1", "b6"), Slots{});  // own king not on a line
    EXPECT_EQ(pinned_slots("8/8/8/8/8/8/8/R3k3 w - - 0 1", "a1"), Slots{});  // the king slot's own piece
}

TEST(AttackTests, NoKingSquareIsNeverLookedUp) {
    // A king taken (in a line searched from an illegal position) leaves
    // SQ_NONE in its slot: nothing attacks it and nothing is pinned to it.
    Position pos = position_from_fen("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
    EXPECT_EQ(is_attacked(pos, SQ_NONE), 0);
    EXPECT_EQ(attackers_of(pos, SQ_NONE), 0u);
    pos.white_squares[pos.white_king_slot] = SQ_NONE;
    pos.board[board_index(sq("e1"))] = 0;
    uint16_t mask[9] = {};
    pin_mask(pos, sq("e2"), mask);
    for (const uint16_t flag : mask) EXPECT_EQ(flag, 0);
}

namespace {

// Six queens against king and knight: most positions two plies on are checks.
std::vector<std::string> many_queens_fens() {
    std::vector<std::string> fens;
    fens.emplace_back("1q2qqq1/k7/8/8/4q3/5q2/p2K4/1N6 b - - 0 1");
    return fens;
}

// Calls visit(first, pos, move, after) for every move two plies from each
// position of fens: pos is the position after first, after the one after
// move. Stops at the first fatal failure.
template <typename Visit>
void for_each_second_ply(const std::vector<std::string>& fens, Visit visit) {
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        const Position root = position_from_fen(fen);
        MoveList first;
        generate_moves(root, first);
        for (int i = 0; i < first.move_count; ++i) {
            Position pos = root;
            make_move(pos, first.moves[i]);
            MoveList list;
            generate_moves(pos, list);
            for (int j = 0; j < list.move_count; ++j) {
                Position after = pos;
                make_move(after, list.moves[j]);
                visit(first.moves[i], pos, list.moves[j], after);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace

TEST(IsAttackedAfter, EqualsTheFullTestOnEverySquareAfterEveryMove) {
    // Two plies from every suite position: every move that changes only its
    // own two squares, every square of the board, and sq's attacks before
    // the move read with the side that moves next as the defender.
    ensure_engine();
    uint64_t compared = 0;
    for_each_second_ply(suite_fens(), [&](const Move& first, const Position& pos, const Move& move,
                                          const Position& after) {
        const int kind = piece_kind(piece_on(pos, move.from));
        const int files = square_file(move.to) - square_file(move.from);
        if ((kind == KING && (files == 2 || files == -2)) || (kind == PAWN && move.to == pos.ep_square)) return;
        const uint64_t changed = uint64_t{1} << board_index(move.from) | uint64_t{1} << board_index(move.to);
        for (int index = 0; index < 64; ++index) {
            const Square at = make_square(index >> 3, index & 7);
            const uint16_t bits = attack_bits(pos, at, side_to_move(after));
            const int attacked = is_attacked(after, at);
            ASSERT_EQ(is_attacked_after(after, at, bits, move), attacked)
                << text_of(first) << " " << text_of(move) << " " << index;
            // A hold the move does not touch keeps the answer.
            const AttackHold hold = attack_hold(pos, at, side_to_move(after));
            if ((hold.first & changed) == 0 || (hold.second & changed) == 0) {
                ASSERT_EQ(hold.attacked, attacked) << text_of(first) << " " << text_of(move) << " " << index;
            }
            ++compared;
        }
    });
    EXPECT_GT(compared, 1000000u);
}

TEST(CheckersAfter, EqualsTheKingsAttackersAfterEveryMove) {
    // Every move two plies from the suite positions and from one with six
    // queens against king and knight, castling, en passant and promotions
    // included: the record is attackers_of's, bit for bit.
    ensure_engine();
    uint64_t checks = 0;
    const auto compare = [&](const Move& first, const Position& pos, const Move& move, const Position& after) {
        const AttackInfo full = attackers_of(after, king_square(after, side_to_move(after)));
        ASSERT_EQ(checkers_after(pos, after, move), full) << text_of(first) << " " << text_of(move);
        if (full != 0) ++checks;
    };
    for_each_second_ply(suite_fens(), compare);
    for_each_second_ply(many_queens_fens(), compare);
    EXPECT_GT(checks, 1000u);
}
