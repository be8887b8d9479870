// The slider reach tables against a walk of the rays: every occupancy of
// each square's lines, with pieces off the lines that must not matter.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/board.h"

namespace {

uint64_t bit(int file, int rank) { return uint64_t{1} << (file * 8 + rank); }

}  // namespace

TEST(SliderReach, KnownBoards) {
    const int d4 = 3 * 8 + 3;
    // Stopped by d6 and f4 (both included), open to the edge elsewhere.
    const uint64_t pieces = bit(3, 5) | bit(5, 3) | bit(7, 7);
    uint64_t rook = bit(3, 4) | bit(3, 5) | bit(4, 3) | bit(5, 3);
    for (int r = 0; r < 3; ++r) rook |= bit(3, r);
    for (int f = 0; f < 3; ++f) rook |= bit(f, 3);
    EXPECT_EQ(rook_reach(d4, pieces), rook);
    // h8 is on the long diagonal: a piece there ends it where the edge would.
    uint64_t bishop = 0;
    for (int k = 1; k <= 4; ++k) bishop |= bit(3 + k, 3 + k);
    for (int k = 1; k <= 3; ++k) bishop |= bit(3 - k, 3 - k) | bit(3 - k, 3 + k) | bit(3 + k, 3 - k);
    EXPECT_EQ(bishop_reach(d4, pieces), bishop);
    EXPECT_EQ(rook_reach(0, ~uint64_t{0}), bit(0, 1) | bit(1, 0));
}

TEST(SliderReach, EveryOccupancyOfEveryLine) {
    ASSERT_TRUE(slider_tables_ready);
    uint64_t noise = 0x9E3779B97F4A7C15ull;
    for (int index = 0; index < 64; ++index) {
        const SliderEntry* entries[2] = {&rook_entries[index], &bishop_entries[index]};
        for (int kind = 0; kind < 2; ++kind) {
            const uint64_t mask = entries[kind]->mask;
            uint64_t subset = 0;
            do {
                noise ^= noise << 13, noise ^= noise >> 7, noise ^= noise << 17;
                // Squares off the inner lines (and the slider's own) change nothing.
                const uint64_t occupied = subset | (noise & ~mask);
                if (kind == 0) ASSERT_EQ(rook_reach(index, occupied), slow_rook_reach(index, subset)) << index;
                else ASSERT_EQ(bishop_reach(index, occupied), slow_bishop_reach(index, subset)) << index;
                subset = (subset - mask) & mask;
            } while (subset != 0);
        }
    }
}
