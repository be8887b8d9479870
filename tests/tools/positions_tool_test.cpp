// zelk-tool positions: the same lines for the same seed, every line a
// position line the engine takes, and each set-up kind really breaking
// what a game keeps.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/engine.h"
#include "support/process.h"
#include "uci/uci.h"

namespace {

ProcessResult tool(const std::vector<std::string>& args) { return run_process(ZELK_TOOL_BINARY, args, ""); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(ToolPositions, SeededLinesOfEveryKindTheEngineTakes) {
    const ProcessResult many = tool({"positions", "11", "400", "--kinds"});
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(tool({"positions", "11", "400", "--kinds"}).out, many.out);
    const std::vector<std::string> lines = lines_of(many.out);
    ASSERT_EQ(lines.size(), 400u);
    // Line i depends on the seed and i alone.
    const std::vector<std::string> few = lines_of(tool({"positions", "11", "50", "--kinds"}).out);
    EXPECT_EQ(few, std::vector<std::string>(lines.begin(), lines.begin() + 50));
    EXPECT_NE(tool({"positions", "12", "50", "--kinds"}).out, tool({"positions", "11", "50", "--kinds"}).out);

    // These kinds break a property of game positions by construction; the
    // rest (odd en passant and castling fields, double checks) may or may not.
    const std::set<std::string> never_regular = {"two-kings", "both-two-kings", "adjacent-kings",
                                                 "waiting-side-in-check", "no-king", "crowded",
                                                 "promoted", "back-rank-pawns"};
    const std::set<std::string> always_regular = {"game", "ending"};
    std::map<std::string, int> kinds;
    for (const std::string& labelled : lines) {
        const std::string kind = labelled.substr(0, labelled.find(' '));
        ++kinds[kind];
        set_game(labelled.substr(kind.size() + 1));
        // The pending move is the last of a game line; the search plays it first.
        Position root = *current_position;
        if (pending_move.from != pending_move.to) make_move(root, pending_move);
        if (never_regular.count(kind)) {
            EXPECT_FALSE(position_is_regular(root)) << labelled;
        }
        if (always_regular.count(kind)) {
            EXPECT_TRUE(position_is_regular(root)) << labelled;
        }
    }
    EXPECT_EQ(kinds.size(), 13u);

    for (const char* selection : {"legal", "impossible"}) {
        for (const std::string& labelled : lines_of(tool({"positions", "3", "40", selection, "--kinds"}).out)) {
            const std::string kind = labelled.substr(0, labelled.find(' '));
            EXPECT_EQ(always_regular.count(kind) == 1, std::string(selection) == "legal") << labelled;
        }
    }
    // Without --kinds each line is what follows "position".
    for (const std::string& line : lines_of(tool({"positions", "3", "20"}).out))
        EXPECT_TRUE(line.rfind("startpos", 0) == 0 || line.rfind("fen ", 0) == 0) << line;
}

TEST(ToolPositions, BadArguments) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"positions"}, {"positions", "1"}, {"positions", "x", "3"}, {"positions", "1", "3", "some"}}) {
        const ProcessResult r = tool(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_TRUE(r.out.empty());
    }
}
