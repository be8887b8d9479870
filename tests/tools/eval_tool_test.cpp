// zelk-tool eval: both evaluations printed for a position given on the
// command line, and the refusals of bad arguments.
#include <gtest/gtest.h>

#include "support/process.h"

TEST(ToolEval, PrintsBothEvaluations) {
    const ProcessResult start = run_process(ZELK_TOOL_BINARY, {"eval", "startpos"}, "");
    EXPECT_EQ(start.status, 0) << describe(start);
    EXPECT_EQ(start.out, "evaluate 11\nevaluate_opening 11\n");

    // The piece counts (5 and 5) are taken from the position.
    const ProcessResult rook_ending =
        run_process(ZELK_TOOL_BINARY, {"eval", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}, "");
    EXPECT_EQ(rook_ending.status, 0) << describe(rook_ending);
    EXPECT_EQ(rook_ending.out, "evaluate 30\nevaluate_opening -11\n");
}

TEST(ToolEval, RefusesMissingOrRejectedPositions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"eval"}, {"eval", "startpos", "extra"}, {"eval", "rnbqkbnr/ppxppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"}}) {
        const ProcessResult r = run_process(ZELK_TOOL_BINARY, args, "");
        EXPECT_EQ(r.status, 2) << describe(r);
        EXPECT_TRUE(r.out.empty());
    }
}
