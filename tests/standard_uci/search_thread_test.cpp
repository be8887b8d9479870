// zelk-uci while a search runs, spoken to line by line with real pauses:
// "go infinite" and "go ponder" hold their bestmove until "stop" or
// "ponderhit", "isready" is answered mid-search, "quit" ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/process.h"

namespace {

constexpr int REPLY_TIMEOUT_MS = 300000;
// A search of this position takes tens of milliseconds.
constexpr const char* QUICK = "position fen 8/P7/8/8/8/8/8/K6k w - - 0 1\n";
// Long enough for every command to be read while it runs (about a second
// optimised, far longer in a sanitizer build).
constexpr const char* SLOW = "position startpos\n";
// How long a held search is watched for a bestmove it must not send.
constexpr int HOLD_WATCH_MS = 400;

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SearchThread : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start_child(engine, ZELK_UCI_BINARY)); }
    void TearDown() override {
        const ProcessResult end = finish_child(engine, REPLY_TIMEOUT_MS);
        EXPECT_EQ(end.status, 0) << describe(end);
        EXPECT_EQ(end.err, "");
    }
    // The next line, which must begin with prefix.
    void expect_line(const std::string& prefix, int timeout_ms = REPLY_TIMEOUT_MS) {
        std::string line;
        ASSERT_TRUE(read_line(engine, line, timeout_ms)) << "waiting for " << prefix;
        EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    }
    // No line comes within HOLD_WATCH_MS.
    void expect_silence() {
        std::string line;
        EXPECT_FALSE(read_line(engine, line, HOLD_WATCH_MS)) << "unexpected: " << line;
    }
    LineChild engine;
};

TEST_F(SearchThread, GoInfiniteHoldsItsBestmoveUntilStop) {
    ASSERT_TRUE(send_text(engine, std::string(QUICK) + "go infinite\n"));
    expect_line("info depth 8 score cp 941 ");
    expect_silence();
    ASSERT_TRUE(send_text(engine, "isready\n"));
    expect_line("readyok");
    ASSERT_TRUE(send_text(engine, "ponderhit\n"));  // not pondering: no effect
    expect_silence();
    ASSERT_TRUE(send_text(engine, "stop\n"));
    expect_line("bestmove a7a8q");
    ASSERT_TRUE(send_text(engine, "stop\nisready\n"));  // a second stop has nothing to stop
    expect_line("readyok");
}

TEST_F(SearchThread, GoPonderHoldsItsBestmoveUntilPonderhitOrStop) {
    for (const char* release : {"ponderhit\n", "stop\n"}) {
        SCOPED_TRACE(release);
        ASSERT_TRUE(send_text(engine, std::string(QUICK) + "go ponder wtime 1000 btime 1000\n"));
        std::string line;
        do {
            ASSERT_TRUE(read_line(engine, line, REPLY_TIMEOUT_MS));
        } while (line.rfind("info string ", 0) == 0);
        EXPECT_EQ(line.rfind("info depth 8 score cp 941 ", 0), 0u) << line;
        expect_silence();
        ASSERT_TRUE(send_text(engine, release));
        expect_line("bestmove a7a8q");
    }
}

TEST_F(SearchThread, IsreadyIsAnsweredWhileASearchRuns) {
    ASSERT_TRUE(send_text(engine, std::string(SLOW) + "go\n"));
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(send_text(engine, "isready\n"));
    expect_line("readyok");
    const long long answered = ms_since(start);
    expect_line("info depth 7 score cp 13 ");
    expect_line("bestmove d2d4");
    // Far sooner than the search's end.
    EXPECT_LT(answered * 4, ms_since(start)) << answered << " ms for readyok";
}

TEST_F(SearchThread, QuitEndsASearchAtOnce) {
    // A search is under way once isready, read after go, has been answered.
    ASSERT_TRUE(send_text(engine, std::string(SLOW) + "go\nisready\n"));
    expect_line("readyok");
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(send_text(engine, "quit\n"));
    std::string line;
    EXPECT_FALSE(read_line(engine, line, REPLY_TIMEOUT_MS)) << "a reply after quit: " << line;
    EXPECT_LT(ms_since(start), 300);
}

}  // namespace
