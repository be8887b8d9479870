// zelk-tool bench run as a child process: every position's move, score and
// node count, and the signature, against the figures the README records.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "support/process.h"

namespace {

// The bench signature; the README's Performance section quotes it. A change
// of behaviour changes it and must say why in its commit message.
constexpr unsigned long long BENCH_SIGNATURE = 47001386;

// "<index> <bestmove> <score> <nodes>" of each position, the time left out.
const char* const BENCH_RESULTS[] = {
    "1 d2d4 13 4335746",     "2 e7e5 -11 7054963",   "3 g1f3 11 7624912",    "4 e7e5 -11 1656382",
    "5 f1b5 15 7133448",     "6 c4d5 -5 1737022",    "7 f6e4 239 2974021",   "8 c3d5 15 3016771",
    "9 c6b4 98 5003571",     "10 d5e6 94 1802741",   "11 h5f7 14985 905143", "12 c4c5 -367 224901",
    "13 e5f6 309 814668",    "14 b4f4 93 352032",    "15 f7f6 -474 2109110", "16 g4g5 11 255955",
};

}  // namespace

TEST(SlowBench, SignatureAndEveryPosition) {
    const ProcessResult r = run_process(ZELK_TOOL_BINARY, {"bench"}, "", 600000);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.err, "");

    std::istringstream out(r.out);
    std::string line;
    for (const char* expected : BENCH_RESULTS) {
        ASSERT_TRUE(std::getline(out, line)) << "missing: " << expected;
        // Everything before the last field, the milliseconds.
        const size_t last = line.rfind(' ');
        ASSERT_NE(last, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, last), expected);
    }
    ASSERT_TRUE(std::getline(out, line));
    unsigned long long nodes = 0, ms = 0, nps = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "nodes %llu ms %llu nps %llu", &nodes, &ms, &nps), 3) << line;
    EXPECT_EQ(nodes, BENCH_SIGNATURE);
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(line, "signature " + std::to_string(BENCH_SIGNATURE));
    EXPECT_FALSE(std::getline(out, line)) << "unexpected: " << line;
}

TEST(ToolBench, RefusesArguments) {
    const ProcessResult r = run_process(ZELK_TOOL_BINARY, {"bench", "16"}, "", 20000);
    EXPECT_EQ(r.status, 2) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zelk-tool: usage: bench\n");
}
