// The move tables built at the first "isready", and the allocation order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movegen/movegen.h"
#include "support/engine.h"

namespace {

// Copies one slot's squares in table order, so a comparison with the result checks the order as
// well as the set. It reads through move_tables, which is why the tests call ensure_engine first.
std::vector<Square> targets(int kind, const char* square, int slot) {
    const MoveRay& ray = move_ray(*move_tables, kind, sq(square), slot);
    return std::vector<Square>(ray.squares, ray.squares + ray.count);
}

std::vector<Square> squares(std::initializer_list<const char*> names) {
    std::vector<Square> out;
    for (const char* n : names) out.push_back(sq(n));
    return out;
}

// Adds up the target counts of all nine slots of a square; used_slots, when given, receives how
// many of them are non-empty.
int total_targets(int kind, Square s, int* used_slots = nullptr) {
    int total = 0;
    int used = 0;
    for (int slot = 0; slot < 9; ++slot) {
        const int count = move_ray(*move_tables, kind, s, slot).count;
        total += count;
        used += count > 0;
    }
    if (used_slots) *used_slots = used;
    return total;
}

}  // namespace

TEST(MoveTables, KingTargetsIncludeCastlingSquaresOnE1AndE8) {
    ensure_engine();
    struct Case { const char* square; int targets; int slots; };
    // The corner a1 has three neighbours. On e1 the five neighbours and the castling squares c1
    // and g1 make seven targets in only five slots, because each castling square shares the slot
    // of the king's step towards it.
    for (const Case& c : {Case{"a1", 3, 3}, Case{"e1", 7, 5}, Case{"e8", 7, 5}, Case{"d4", 8, 8}}) {
        int used = 0;
        EXPECT_EQ(total_targets(KING, sq(c.square), &used), c.targets) << c.square;
        EXPECT_EQ(used, c.slots) << c.square;
    }
    // The single step comes before the castling square.
    EXPECT_EQ(targets(KING, "e1", 2), squares({"d1", "c1"}));
    EXPECT_EQ(targets(KING, "e8", 6), squares({"f8", "g8"}));
    EXPECT_EQ(targets(KING, "a1", 5), squares({"b2"}));
}

TEST(MoveTables, KnightJumpsInFixedOrder) {
    ensure_engine();
    EXPECT_EQ(targets(KNIGHT, "a1", 0), squares({"b3", "c2"}));
    // All jumps of a knight share slot 0, so this one list fixes their whole order.
    EXPECT_EQ(targets(KNIGHT, "d4", 0), squares({"c2", "c6", "e2", "e6", "b3", "b5", "f3", "f5"}));
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank) {
            const int edge_f = file == 0 || file == 7, edge_r = rank == 0 || rank == 7;
            const int near_f = file == 1 || file == 6, near_r = rank == 1 || rank == 6;
            int expected = 8;
            // The narrowest case must be tested first, since a corner also satisfies the edge test
            // further down. For example, a1 gives 2, b1 gives 3, b2 gives 4 and b3 gives 6.
            if (edge_f && edge_r) expected = 2;
            else if ((edge_f && near_r) || (near_f && edge_r)) expected = 3;
            else if (edge_f || edge_r || (near_f && near_r)) expected = 4;
            else if (near_f || near_r) expected = 6;
            EXPECT_EQ(total_targets(KNIGHT, make_square(file, rank)), expected) << file << rank;
        }
}

TEST(MoveTables, SlidersReachTheEdge) {
    ensure_engine();
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank) {
            const Square s = make_square(file, rank);
            // On an empty board a rook reaches the 7 other squares of its file and the 7 of its
            // rank, wherever it stands.
            EXPECT_EQ(total_targets(ROOK, s), 14);
            EXPECT_EQ(total_targets(QUEEN, s), 14 + total_targets(BISHOP, s));
            const bool edge = file == 0 || file == 7 || rank == 0 || rank == 7;
            if (edge) {
                EXPECT_EQ(total_targets(BISHOP, s), 7);
            }
        }
    for (const char* centre : {"d4", "e4", "d5", "e5"}) EXPECT_EQ(total_targets(BISHOP, sq(centre)), 13);
    // Slots 1 to 8 run clockwise from down-left: 1 is down-left, 3 up-left, 5 up-right, 7
    // down-right. Squares are listed from the nearest outwards.
    EXPECT_EQ(targets(QUEEN, "d4", 1), squares({"c3", "b2", "a1"}));
    EXPECT_EQ(targets(QUEEN, "d4", 3), squares({"c5", "b6", "a7"}));
    EXPECT_EQ(targets(QUEEN, "d4", 7), squares({"e3", "f2", "g1"}));
    // A slot in a direction the piece cannot move stays empty rather than being left out.
    EXPECT_EQ(targets(ROOK, "d4", 1), squares({}));
}

TEST(MoveTables, PawnEntriesServeBothColours) {
    ensure_engine();
    // One entry holds both colours' moves, told apart by slot: 3 to 5 go up the board for White,
    // 1, 7 and 8 go down for Black. From a2 that is a3, a4 and b3 plus b1 and a1, five in total.
    EXPECT_EQ(targets(PAWN, "a2", 4), squares({"a3", "a4"}));
    EXPECT_EQ(targets(PAWN, "a2", 5), squares({"b3"}));
    EXPECT_EQ(targets(PAWN, "a2", 7), squares({"b1"}));
    EXPECT_EQ(targets(PAWN, "a2", 8), squares({"a1"}));
    EXPECT_EQ(total_targets(PAWN, sq("a2")), 5);
    EXPECT_EQ(targets(PAWN, "h7", 1), squares({"g6"}));
    EXPECT_EQ(targets(PAWN, "h7", 3), squares({"g8"}));
    EXPECT_EQ(targets(PAWN, "h7", 4), squares({"h8"}));
    EXPECT_EQ(targets(PAWN, "h7", 8), squares({"h6", "h5"}));
    EXPECT_EQ(total_targets(PAWN, sq("h7")), 5);
    // On c1 just the single step up remains: no double step, no captures and nothing for Black.
    EXPECT_EQ(targets(PAWN, "c1", 4), squares({"c2"}));
    EXPECT_EQ(total_targets(PAWN, sq("c1")), 1);
    EXPECT_EQ(targets(PAWN, "c8", 8), squares({"c7"}));
    EXPECT_EQ(total_targets(PAWN, sq("c8")), 1);
    EXPECT_EQ(targets(PAWN, "e2", 1), squares({"d1"}));
    EXPECT_EQ(targets(PAWN, "e2", 3), squares({"d3"}));
}

// The generator walks knights and sliders along the attack tests' rays:
// they must be the move tables' entries, square for square.
TEST(MoveTables, AttackRaysAreTheMoveTablesEntries) {
    ensure_engine();
    for (int index = 0; index < 64; ++index) {
        // The index is file * 8 + rank, so 1 is a2 and 8 is b1.
        const Square s = make_square(index >> 3, index & 7);
        for (int slot = 0; slot < 9; ++slot) {
            const IndexRay& ray = attack_rays.squares[index][slot];
            // The queen's entry stands for all eight directions; the knight's slot needs its own
            // kind.
            const MoveRay& table = move_ray(*move_tables, slot == KNIGHT_SLOT ? KNIGHT : QUEEN, s, slot);
            // Equal counts must hold before the loop below compares the squares pairwise.
            ASSERT_EQ(ray.count, table.count) << index << " " << slot;
            for (int k = 0; k < ray.count; ++k) EXPECT_EQ(ray.index[k], board_index(table.squares[k]));
            for (const int kind : {ROOK, BISHOP}) {
                const MoveRay& own = move_ray(*move_tables, kind, s, slot);
                if (own.count != 0) {
                    // Compares the whole record, not just the squares up to count, so a rook's or
                    // bishop's non-empty slot is interchangeable with the queen's.
                    EXPECT_EQ(std::memcmp(&own, &table, sizeof own), 0);
                }
            }
        }
    }
}
