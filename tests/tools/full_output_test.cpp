// Output that does not reach its destination: every zelk-tool subcommand
// run with standard output on a full disk says so in one line on standard
// error and exits with 1; the engines keep their status 0 and stay silent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// Runs binary with args, its standard output on /dev/full.
ProcessResult run_to_full_disk(const std::string& binary, std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" > /dev/full", binary});
    return run_process("/bin/sh", args, input, 60000);
}

}  // namespace

TEST(FullOutput, ToolSubcommandsReportTheLostOutput) {
    const std::string epd = testing::TempDir() + "zelk_full_output_" + std::to_string(getpid());
    std::ofstream(epd) << "8/P7/8/8/8/8/8/K6k w - - bm a8=Q;\n6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;\n";
    const std::vector<std::string> cases[] = {
        {"perft", "startpos", "3"},
        {"divide", "startpos", "2"},
        {"moves", "startpos"},
        {"legal", "startpos"},
        {"eval", "startpos"},
        {"order", "startpos", "root"},
        {"search", "fen 8/P7/8/8/8/8/8/K6k w - - 0 1"},
        {"epd", epd, "-j", "2"},
        {"epd", epd, "--json"},
    };
    for (const std::vector<std::string>& args : cases) {
        const ProcessResult r = run_to_full_disk(ZELK_TOOL_BINARY, args, "");
        EXPECT_EQ(r.status, 1) << args[0] << ' ' << describe(r);
        EXPECT_EQ(r.err, "zelk-tool: the output could not be written: No space left on device\n") << args[0];
    }
}

TEST(FullOutput, EnginesKeepStatusZero) {
    for (const char* engine : {ZELK_BINARY, ZELK_UCI_BINARY}) {
        const ProcessResult r =
            run_to_full_disk(engine, {}, "uci\nisready\nposition fen 8/P7/8/8/8/8/8/K6k w - - 0 1\ngo\nisready\n");
        EXPECT_EQ(r.status, 0) << engine << ' ' << describe(r);
        EXPECT_EQ(r.err, "") << engine;
    }
}
