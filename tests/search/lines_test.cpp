// The lines a search reports: the chosen move's line and the other root
// lines are legal move sequences from the searched position that start
// with the move chosen (line 1) or another root move, a mate line ends in
// the mate, and searching the other lines changes neither the root list
// nor the next search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "movegen/movegen.h"
#include "search/search.h"
#include "support/engine.h"
#include "uci/uci.h"

namespace {

// "" when moves[0..length) can be played one after another from root; the
// position after them in end.
std::string replay(Position root, const Move* moves, int length, Position& end) {
    for (int k = 0; k < length; ++k) {
        MoveList legal;
        generate_moves(root, legal);
        const int index = find_move(moves[k], legal);
        if (index < 0) return "move " + std::to_string(k + 1) + " " + text_of(moves[k]) + " is not legal";
        make_move(root, legal.moves[index]);
    }
    end = root;
    return "";
}

struct Outcome {
    std::string move;
    int16_t score;
    uint64_t nodes;
};

Outcome search(const std::string& args) {
    set_game(args);
    char text[MOVE_TEXT_SIZE] = {};
    think(text);
    return {text, ply_moves[0].move_count ? ply_moves[0].moves[0].score : int16_t{0}, search_nodes};
}

struct LineCase {
    const char* name;
    const char* args;
    bool mate;  // the chosen score is a mate: the line ends in it
};

// The start, an opening, a promotion race, Black to move, mates for and
// against the side to move (one reached through the second ply), a root
// move that repeats the board, and a middlegame with captures.
constexpr LineCase LINE_CASES[] = {
    {"Start", "startpos", false},
    {"AfterE4E5", "startpos moves e2e4 e7e5", false},
    {"PromotionRace", "fen 8/P7/8/8/8/8/8/K6k w - - 0 1", false},
    {"BlackToMove", "fen 4k3/8/1p1p1p2/p1p1p1p1/P1P1P1P1/1P1P1P2/8/4K3 b - - 0 1", false},
    {"BackRankMate", "fen r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", true},
    {"SideToMoveIsMated", "fen 7k/8/8/8/8/1r6/r7/7K w - - 0 1", true},
    {"TwoRooksMate", "fen 7k/8/8/8/8/8/1R6/R6K w - - 0 1", true},
    {"TwoRooksMateAgainstTheSideToMove", "fen 7k/8/8/8/8/8/1R6/R6K b - - 0 1", true},
    {"RepeatedBoard", "startpos moves g1f3 g8f6 f3g1 f6g8", false},
    {"MiddlegameCaptures", "fen 2kr3r/ppp2ppp/2n5/4P3/2B5/2N2Q2/PPP2PPP/R3K2R b KQ - 3 12", false},
};

class Lines : public testing::TestWithParam<LineCase> {};

TEST_P(Lines, AreLegalAndStartWithTheMoveChosen) {
    const LineCase& c = GetParam();
    set_game(c.args);
    char text[MOVE_TEXT_SIZE] = {};
    think(text);
    const Position& root_position = *current_position;
    const MoveList root = ply_moves[0];
    ASSERT_GT(root.move_count, 0);

    // Line 1: the move chosen, at most one move a ply.
    ASSERT_GE(pv_end[0], 1);
    EXPECT_LE(pv_end[0], search_depth);
    EXPECT_EQ(text_of(pv_moves[0][0]), text);
    Position end;
    EXPECT_EQ(replay(root_position, pv_moves[0], pv_end[0], end), "");
    if (c.mate) {
        MoveList after;
        generate_moves(end, after);
        EXPECT_EQ(after.move_count, 0) << "the line stops short of the mate";
        EXPECT_EQ(after.mate_flag, 1);
    }

    // Three lines: the first is the search's own, the others other root
    // moves, best first for the side to move.
    RootLine lines[3];
    const int count = search_root_lines(3, lines);
    EXPECT_EQ(count, root.move_count < 3 ? root.move_count : 3);
    EXPECT_EQ(std::memcmp(&root, ply_moves, sizeof root), 0) << "the root list changed";
    EXPECT_EQ(lines[0].score, root.moves[0].score);
    ASSERT_EQ(lines[0].length, pv_end[0]);
    const bool white = side_to_move(root_position) == WHITE;
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        ASSERT_GE(lines[k].length, 1);
        EXPECT_LE(lines[k].length, search_depth);
        EXPECT_EQ(replay(root_position, lines[k].moves, lines[k].length, end), "");
        if (k == 0) {
            EXPECT_EQ(std::memcmp(lines[0].moves, pv_moves[0], sizeof(Move) * pv_end[0]), 0);
            continue;
        }
        for (int j = 0; j < k; ++j) EXPECT_NE(text_of(lines[j].moves[0]), text_of(lines[k].moves[0]));
        if (k >= 2) {
            EXPECT_TRUE(white ? lines[k].score <= lines[k - 1].score : lines[k].score >= lines[k - 1].score);
        }
    }
}

std::string case_name(const testing::TestParamInfo<LineCase>& info) { return info.param.name; }

// The test's listed name shows the position line rather than the record's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.args; }

INSTANTIATE_TEST_SUITE_P(Search, Lines, testing::ValuesIn(LINE_CASES), case_name);

// The searches of the other lines leave the next search of the game as it
// is without them: the same move, score and node count.
TEST(Lines, LeaveTheNextSearchAsItIs) {
    const char* first = "fen 2kr3r/ppp2ppp/2n5/4P3/2B5/2N2Q2/PPP2PPP/R3K2R b KQ - 3 12";
    const char* next = "fen 2kr3r/ppp2ppp/2n5/4P3/2B5/2N2Q2/PPP2PPP/R3K2R b KQ - 3 12 moves c6e5 f3f5";
    (void)search(first);
    const Outcome plain = search(next);
    (void)search(first);
    RootLine lines[8];
    EXPECT_EQ(search_root_lines(8, lines), 8);
    const Outcome after_lines = search(next);
    EXPECT_EQ(after_lines.move, plain.move);
    EXPECT_EQ(after_lines.score, plain.score);
    EXPECT_EQ(after_lines.nodes, plain.nodes);
}

// A list of root moves: only those are searched, the depth still follows
// from every legal move, and none listed is no move at all.
TEST(Lines, RootMoveFilterSearchesOnlyTheListedMoves) {
    set_game("fen 8/P7/8/8/8/8/8/K6k w - - 0 1");
    MoveList filter{};
    Move wanted{};
    text_to_move("a1b1", wanted);
    filter.moves[filter.move_count++] = wanted;
    text_to_move("a7a8r", wanted);
    filter.moves[filter.move_count++] = wanted;
    root_move_filter = &filter;
    char text[MOVE_TEXT_SIZE] = {};
    think(text);
    EXPECT_EQ(ply_moves[0].move_count, 2);
    EXPECT_STREQ(text, "a1b1");
    EXPECT_EQ(search_depth, 8);

    filter.move_count = 0;
    set_game("startpos");
    search_depth = 5;
    think(text);
    root_move_filter = nullptr;
    EXPECT_STREQ(text, "0000");
    EXPECT_EQ(ply_moves[0].move_count, 0);
    EXPECT_EQ(ply_moves[0].mate_flag, 0);
    EXPECT_EQ(search_depth, 5) << "no search: the depth stays";
}

}  // namespace
