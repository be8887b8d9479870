// zelk-tool order: one "<move> <score>" line per move in the chosen order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// Runs the order subcommand as a child process with empty standard input. run_order puts the
// subcommand name in front, so a case lists just the position and the ordering name. Good runs are
// checked by status and the start of their output, bad ones by status 2 and an empty standard
// output.
ProcessResult run_order(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"order"};
    all.insert(all.end(), args.begin(), args.end());
    return run_process(ZELK_TOOL_BINARY, all, "");
}

TEST(OrderTool, PrintsEachMoveWithItsScore) {
    const ProcessResult threat = run_order({"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "threat"});
    EXPECT_EQ(threat.status, 0) << describe(threat);
    // Each line is seven bytes with its newline, so three make 21; the length must change with the
    // text.
    EXPECT_EQ(threat.out.substr(0, 21), "d2e2 0\nd2d5 0\nd2d3 0\n");

    const ProcessResult buckets = run_order({"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "buckets"});
    EXPECT_EQ(buckets.status, 0) << describe(buckets);
    EXPECT_EQ(buckets.out.substr(0, 32), "b7b8q 0\nb7b8r 0\nb7b8b 0\nb7b8n 0\n");

    const ProcessResult root = run_order({"startpos", "root"});
    EXPECT_EQ(root.status, 0) << describe(root);
    EXPECT_EQ(root.out.substr(0, 14), "a2a3 0\na2a4 0\n");
    // Sixteen pawn moves and four knight moves: a line lost or doubled after the compared prefix
    // shows here.
    EXPECT_EQ(std::count(root.out.begin(), root.out.end(), '\n'), 20);
}

TEST(OrderTool, RejectsBadArguments) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"startpos"}, {"startpos", "sideways"}, {"not a fen", "root"}, {"startpos", "root", "extra"}}) {
        const ProcessResult r = run_order(args);
        EXPECT_EQ(r.status, 2) << describe(r);
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
