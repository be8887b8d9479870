// The command loop run in memory: the allocation failure at "isready", the
// tables built once, the switch that stops where a search would start, and
// the reset between sessions; and replies to standard output stopping at
// the first write that fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "movegen/movegen.h"
#include "support/engine.h"
#include "uci/uci.h"

namespace {

void collect(void* context, const char* bytes, size_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
}

struct SessionRun {
    std::string out;
    int stopped_at_think;
};

// Runs one in-memory session that stops where a search would start.
SessionRun run_session(const std::string& input) {
    SessionRun run{};
    UciSession s{input.data(), input.size(), collect, &run.out, 1, 0};
    EXPECT_EQ(uci_run(s), 0);
    run.stopped_at_think = s.stopped_at_think;
    return run;
}

// Each session of these tests starts from a fresh engine and loop state.
class Loop : public testing::Test {
protected:
    void SetUp() override {
        free_engine();
        uci_reset();
    }
    void TearDown() override {
        alloc_fail_at = 0;
        free_engine();
        uci_reset();
    }
};

TEST_F(Loop, FailedAllocationAnswersReadyokAndEnds) {
    // Counting the allocations of a full start-up first, then failing each one.
    alloc_fail_at = 0;
    int calls = 0;
    for (int n = 1;; ++n) {
        free_engine();
        uci_reset();
        alloc_fail_at = n;
        const SessionRun run = run_session("isready\nuci\n");
        if (alloc_fail_at != 0) {
            // The n-th allocation was never reached: start-up succeeded.
            EXPECT_EQ(run.out.substr(0, 8), "readyok\n");
            EXPECT_NE(run.out.find("uciok\n"), std::string::npos);
            calls = n - 1;
            break;
        }
        EXPECT_EQ(run.out, "readyok\n") << "allocation " << n;
        EXPECT_EQ(init_failed, 1);
        ASSERT_LT(n, 100);
    }
    // current_position, position_history, ten search tables, move_tables.
    EXPECT_EQ(calls, 13);
}

TEST_F(Loop, SecondIsreadyKeepsTheTables) {
    run_session("isready\n");
    const MoveTables* tables = move_tables;
    const Position* position = current_position;
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(run_session("isready\n").out, "readyok\n");
    EXPECT_EQ(move_tables, tables);
    EXPECT_EQ(current_position, position);
}

TEST_F(Loop, StopsWherePonderhitWouldSearch) {
    const SessionRun run = run_session("isready\nponderhit\nuci\n");
    EXPECT_EQ(run.out, "readyok\n");
    EXPECT_EQ(run.stopped_at_think, 1);
}

TEST_F(Loop, PonderhitBeforeIsreadyEndsWithoutSearch) {
    const SessionRun run = run_session("ponderhit\nuci\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.stopped_at_think, 0);
}

TEST_F(Loop, GoPonderSetsPonderingAndPositionClearsIt) {
    // need_position is forced open to reach the word reading of "go".
    run_session("isready\n");
    need_position = 0;
    SessionRun run = run_session("go wtime 1 ponder\n");
    EXPECT_EQ(pondering, 1);
    EXPECT_EQ(run.stopped_at_think, 0);
    // While pondering, a "go" without the word searches nothing either.
    run = run_session("go depth 1\n");
    EXPECT_EQ(run.stopped_at_think, 0);
    run_session("position foo\n");
    EXPECT_EQ(pondering, 0);
    EXPECT_EQ(run_session("go depth 1\n").stopped_at_think, 1);
}

TEST_F(Loop, ResetRestoresStartupState) {
    run_session("isready\n");
    need_position = 0;
    pondering = 1;
    init_failed = 1;
    pending_move.from = 12;
    uci_reset();
    EXPECT_EQ(need_position, 1);
    EXPECT_EQ(pondering, 0);
    EXPECT_EQ(init_failed, 0);
    EXPECT_EQ(pending_move.from, 0);
    // need_position is 1 again, so "go" is ignored and the session goes on.
    EXPECT_EQ(run_session("go depth 1\nuci\n").out.size(), 21u + 25u + 6u);
}

}  // namespace

// A reply that could not be written (here to a full disk) ends the writing:
// a later reply is not written either, even where it could be, so the
// reader never sees replies with one missing before them.
TEST(WriteStdout, StopsAtTheFirstFailedWrite) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0) _exit(2);
        dup2(full, 1);
        write_stdout("readyok\n", 8);
        dup2(pipe_ends[1], 1);
        write_stdout("uciok\n", 6);
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string seen;
    char buffer[64];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(seen, "");
}
