// zelk-uci while a search runs, spoken to line by line with real pauses:
// "go infinite" and "go ponder" hold their bestmove until "stop" or
// "ponderhit", "isready" is answered mid-search, "quit" ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

// The lines a search writes while it runs, after its first second.
bool is_progress(const std::string& line) {
    return line.rfind("info currmove ", 0) == 0 ||
           (line.rfind("info depth ", 0) == 0 && line.find(" score ") == std::string::npos);
}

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
    // The next line but for progress lines, which must begin with prefix.
    void expect_line(const std::string& prefix, int timeout_ms = REPLY_TIMEOUT_MS) {
        std::string line;
        do {
            ASSERT_TRUE(read_line(engine, line, timeout_ms)) << "waiting for " << prefix;
        } while (is_progress(line));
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
        } while (line.rfind("info string ", 0) == 0 || is_progress(line));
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

// The number after word in a line, or -1.
long long number_after(const std::string& line, const std::string& word) {
    const size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + word.size() + 2);
}

// A search of a few seconds (every root move of a four-queen
// position as its own line): nothing in its first second, then the root
// moves taken up and the node count about once a second, all before the
// result.
TEST_F(SearchThread, ProgressComesAfterTheFirstSecond) {
    ASSERT_TRUE(send_text(engine, "setoption name MultiPV value 256\n"
                                  "position fen 1q2qq2/k7/8/8/4q3/8/p2K4/1N6 b - - 0 1\ngo\n"));
    const Clock::time_point start = Clock::now();
    int counts = 0;
    long long last_nodes = 0;
    long long last_time = 0;
    long long last_number = 0;
    std::string line;
    for (;;) {
        ASSERT_TRUE(read_line(engine, line, REPLY_TIMEOUT_MS));
        if (!is_progress(line)) break;
        EXPECT_GE(ms_since(start), 900) << line;
        if (line.rfind("info currmove ", 0) == 0) {
            const long long number = number_after(line + " ", "currmovenumber");
            EXPECT_GT(number, last_number) << line;
            EXPECT_LE(number, 82) << line;
            last_number = number;
            continue;
        }
        ++counts;
        EXPECT_EQ(number_after(line, "depth"), 7) << line;
        const long long nodes = number_after(line, "nodes");
        const long long time = number_after(line + " ", "time");
        EXPECT_GT(nodes, last_nodes) << line;
        EXPECT_GE(time, 1000) << line;
        EXPECT_GE(time, last_time + 900) << line;
        EXPECT_GE(number_after(line, "nps"), 0) << line;
        last_nodes = nodes;
        last_time = time;
    }
    EXPECT_GE(counts, 1);
    EXPECT_EQ(line.substr(0, 42), "info depth 7 multipv 1 score mate 2 nodes ");
    EXPECT_GT(number_after(line, "nodes"), last_nodes);
    for (int k = 2; k <= 82; ++k) {
        ASSERT_TRUE(read_line(engine, line, REPLY_TIMEOUT_MS));
        EXPECT_EQ(number_after(line, "multipv"), k) << line;
    }
    expect_line("bestmove b8d8 ponder d2c1");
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
