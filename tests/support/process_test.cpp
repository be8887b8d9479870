// The child-process runner: captured bytes, exit status, timeouts and inputs
// larger than a pipe holds.
#include <gtest/gtest.h>

#include "support/process.h"

TEST(Process, CapturesStdoutStderrAndStatus) {
    // cat returns only at end of input, so reaching exit 3 also shows that the child's standard
    // input was closed.
    const ProcessResult r = run_process("/bin/sh", {"-c", "cat; printf 'e\\0rr' >&2; exit 3"},
                                        std::string("in\0put\n", 7));
    ASSERT_TRUE(r.started);
    // The explicit length 7 keeps the zero byte; built from the bare literal, the string would end
    // after "in".
    EXPECT_EQ(r.out, std::string("in\0put\n", 7));
    EXPECT_EQ(r.err, std::string("e\0rr", 4));
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.timed_out);
}

TEST(Process, LargeInputAndOutputDoNotDeadlock) {
    // 3 MiB overfills the pipes both ways: writing all input before reading any output would block
    // against a cat stuck on its own full output.
    const std::string input(3 << 20, 'x');
    const ProcessResult r = run_process("/bin/cat", {}, input);
    EXPECT_EQ(r.out.size(), input.size());
    EXPECT_EQ(r.status, 0);
}

TEST(Process, ChildThatStopsReadingEarlyIsNotAnError) {
    // The shell exits with most of the 1 MiB unread, so the remaining writes meet a closed pipe.
    const ProcessResult r = run_process("/bin/sh", {"-c", "head -c 1 >/dev/null; echo done"}, std::string(1 << 20, 'y'));
    EXPECT_EQ(r.out, "done\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Process, HangIsKilledAtTheTimeout) {
    // The second child closes its output and keeps running: waited for too.
    for (const char* script : {"sleep 30", "exec >&- 2>&-; sleep 30"}) {
        const ProcessResult r = run_process("/bin/sh", {"-c", script}, "", 300);
        EXPECT_TRUE(r.timed_out) << script;
        EXPECT_EQ(r.status, -1) << script;
        EXPECT_EQ(r.signal, 9) << script;
    }
}

TEST(Process, MissingBinaryExitsWith127) {
    const ProcessResult r = run_process("/nonexistent/zelk", {}, "uci\n");
    EXPECT_EQ(r.status, 127);
    EXPECT_TRUE(r.out.empty());
}
