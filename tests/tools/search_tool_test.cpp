// zelk-tool search run as a child process: the line it prints, the null
// move, bad position lines, and the pinned table of full searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

ProcessResult tool(const std::vector<std::string>& args) { return run_process(ZELK_TOOL_BINARY, args, "", 60000); }

struct Case {
    std::string line;  // the rest of the position line
    std::string out;
};

void expect_outputs(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const ProcessResult r = tool({"search", c.line});
        EXPECT_EQ(r.status, 0) << c.line << ' ' << describe(r);
        EXPECT_EQ(r.out, c.out) << c.line;
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace

TEST(ToolSearch, PrintsTheSearchLine) {
    expect_outputs({
        // Black's score is printed from Black's side, as the info line does.
        {"fen r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "depth 8 score 14985 bestmove a8a1 nodes 184573\n"},
        {"fen 8/P7/8/8/8/8/8/K6k w - - 0 1", "depth 8 score 941 bestmove a7a8q nodes 147864\n"},
        {"fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "depth - score - bestmove 0000 nodes 0\n"},
        {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "depth - score - bestmove 0000 nodes 0\n"},
        // The last listed move is played first: Qh4 mates White.
        {"startpos moves f2f3 e7e5 g2g4 d8h4", "depth - score - bestmove 0000 nodes 0\n"},
    });
    // The words may also come as separate arguments.
    const ProcessResult r = tool({"search", "fen", "8/P7/8/8/8/8/8/K6k", "w", "-", "-", "0", "1"});
    EXPECT_EQ(r.out, "depth 8 score 941 bestmove a7a8q nodes 147864\n");
}

TEST(ToolSearch, BadPositionLinesExitWithTwoAndOneLine) {
    const std::vector<std::string> cases[] = {
        {"search"},
        {"search", "startpos moves e2e5"},        // no such move
        {"search", "fen 8/8/8/8/8/8/8/8/8 w - - 0 1"},  // a ninth rank
        {"search", "startpos moves"},             // sets no position: go is ignored
        {"search", "startpos\nmoves e2e4"},       // two lines
    };
    for (const std::vector<std::string>& args : cases) {
        const ProcessResult r = tool(args);
        EXPECT_EQ(r.status, 2) << describe(r);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("zelk-tool: search: ", 0), 0u) << r.err;
    }
}

// Full searches pinned to the move, score and node count the engine gave
// when its search was believed right. They were recorded from the code, not
// worked out by hand, so they catch changes of behaviour rather than prove
// the search correct; a change that moves them needs its reason stated.
// The bench positions (the start position, 1. e4 e5, kiwipete, ...) are
// pinned once, in SlowBench; these are the searches the bench has not.
TEST(SlowSearchPins, FullSearches) {
    expect_outputs({
        {"startpos moves g1f3 g8f6 f3g1 f6g8", "depth 7 score 13 bestmove d2d4 nodes 4225087\n"},
        {"fen 8/8/4k3/8/2R5/8/4K3/8 w - - 0 1", "depth 8 score 443 bestmove e2e3 nodes 372469\n"},
        {"fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "depth 8 score 14985 bestmove d1d8 nodes 284783\n"},
    });
}
