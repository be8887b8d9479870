// zelk-tool perft, divide, moves and legal run as a child process: their
// output on good input, and exit status 2 with one stderr line on bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

// Runs zelk-tool once per table row, the row's first string being the subcommand, and judges it by
// exit status, standard output and standard error. Rows of good input pin the complete output;
// rows of bad input pin the shape of the error line, and two calls at the end pin its wording.
ProcessResult tool(const std::vector<std::string>& args) { return run_process(ZELK_TOOL_BINARY, args, ""); }

}  // namespace

TEST(ToolPerft, CountsAndLists) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Depth 0 counts the position itself, hence 1. The divide total is five king steps, castling
    // and nine rook moves, 15. For legal, startpos gives count 1 though it has twenty moves, so
    // that count tells whether a move exists, not how many; the stalemate row shows that count 0
    // need not mean mate.
    const Case cases[] = {
        {{"perft", "startpos", "3"}, "8902\n"},
        {{"perft", "startpos", "0"}, "1\n"},
        {{"perft", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "3"}, "2812\n"},
        {{"divide", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "1"},
         "e1d1 1\ne1d2 1\ne1e2 1\ne1f2 1\ne1f1 1\ne1g1 1\nh1g1 1\nh1f1 1\n"
         "h1h2 1\nh1h3 1\nh1h4 1\nh1h5 1\nh1h6 1\nh1h7 1\nh1h8 1\ntotal 15\n"},
        {{"moves", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"},
         "count 9 mate 0 check 0\n"
         "b7b8q slot 0 captured 16 promotion 2\nb7b8r slot 0 captured 16 promotion 3\n"
         "b7b8b slot 0 captured 16 promotion 4\nb7b8n slot 0 captured 16 promotion 5\n"
         "e1d1 slot 1 captured 16 promotion 0\ne1d2 slot 1 captured 16 promotion 0\n"
         "e1e2 slot 1 captured 16 promotion 0\ne1f2 slot 1 captured 16 promotion 0\n"
         "e1f1 slot 1 captured 16 promotion 0\n"},
        {{"moves", "R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1"}, "count 0 mate 1 check 1\n"},
        {{"legal", "startpos"}, "count 1 mate 0 check 0\n"},
        {{"legal", "7k/5Q2/8/8/8/8/8/4K3 b - - 0 1"}, "count 0 mate 0 check 0\n"},
        {{"legal", "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1"}, "count 1 mate 0 check 1\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = tool(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ' ' << describe(r);
        EXPECT_EQ(r.out, c.out) << c.args[0] << ' ' << c.args[1];
        EXPECT_EQ(r.err, "");
    }
}

TEST(ToolPerft, BadInputExitsWithTwoAndOneLine) {
    const std::vector<std::string> cases[] = {
        {"perft", "startpos"},                      // no depth
        {"perft", "startpos", "3", "4"},            // one argument too many
        {"perft", "startpos", "x"},
        {"perft", "startpos", "-1"},
        {"perft", "startpos", "17"},                // deeper than the tool goes
        {"perft", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "1"},  // no side to move
        {"divide", "startpos", "0"},
        {"divide", "8/8/8/8/8/8/8/8/8 w - - 0 1", "1"},
        {"moves"},
        {"moves", "4k3/8/8/8/8/8/8/4K3 x - - 0 1"},
        {"legal", "startpos", "extra"},
        {"legal", ""},
    };
    for (const std::vector<std::string>& args : cases) {
        const ProcessResult r = tool(args);
        // Only args[0] goes into the message, since a row may hold nothing but the subcommand.
        EXPECT_EQ(r.status, 2) << args[0] << ' ' << describe(r);
        EXPECT_EQ(r.out, "");
        // Must come before the newline check: on an empty string find gives npos and size() - 1
        // wraps to the same value, so that check would pass.
        ASSERT_FALSE(r.err.empty());
        // The first newline is also the last byte, which means exactly one complete line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // rfind from position 0 can match only at the start, for example "zelk-tool: perft: ".
        EXPECT_EQ(r.err.rfind("zelk-tool: " + args[0] + ": ", 0), 0u) << r.err;
    }
    EXPECT_NE(tool({"perft", "startpos", "1", "2"}).err.find("expected FEN DEPTH"), std::string::npos);
    EXPECT_NE(tool({"moves", "8/8/8/8/8/8/8/8/8 w"}).err.find("FEN rejected"), std::string::npos);
}
