// Both engines started with a terminal on standard input, as a person
// starts them: zelk-uci first writes one line of usage, and then both answer
// exactly as through a pipe, where zelk-uci writes no such line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/process.h"

namespace {

struct TerminalRun {
    std::string out;
    int status = -1;
    bool terminal = false;  // a pseudo-terminal could be opened at all
};

// Runs binary with a pseudo-terminal as its standard input and a pipe as its
// standard output, types input on the terminal and collects the output
// until the program ends (killed after 20 s).
TerminalRun run_on_terminal(const char* binary, const std::string& input) {
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return run;
    const char* slave_name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    const int slave = slave_name != nullptr ? open(slave_name, O_RDWR | O_NOCTTY) : -1;
    int out[2];
    if (slave < 0 || pipe(out) != 0) {
        if (slave >= 0) close(slave);
        close(master);
        return run;
    }
    run.terminal = true;
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(slave, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) _exit(127);
        close(master);
        close(out[0]);
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    close(out[1]);
    if (write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size())) run.status = -2;
    char chunk[4096];
    pollfd ready{out[0], POLLIN, 0};
    while (poll(&ready, 1, 20000) > 0) {
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        run.out.append(chunk, static_cast<size_t>(n));
    }
    kill(pid, SIGKILL);  // only if it is still running after the timeout
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (run.status != -2 && WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
    close(out[0]);
    close(master);
    return run;
}

// On a terminal each engine answers as in a pipe; zelk-uci writes its usage
// line before that.
TEST(Terminal, OnlyZelkUciWritesItsUsageLineFirst) {
    const struct {
        const char* binary;
        std::string first;
    } cases[] = {
        {ZELK_UCI_BINARY, "ZELK 0.3a QO, a UCI chess engine: type uci, position startpos, go; quit ends\n"},
        {ZELK_BINARY, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binary);
        const TerminalRun on_terminal = run_on_terminal(c.binary, "uci\nquit\n");
        if (!on_terminal.terminal) GTEST_SKIP() << "no pseudo-terminal can be opened here";
        const ProcessResult in_pipe = run_process(c.binary, {}, "uci\nquit\n");
        ASSERT_EQ(in_pipe.status, 0) << describe(in_pipe);
        ASSERT_EQ(in_pipe.out.rfind("id name ZELK 0.3a QO\n", 0), 0u) << in_pipe.out;
        EXPECT_EQ(on_terminal.status, 0);
        EXPECT_EQ(on_terminal.out, c.first + in_pipe.out);
    }
}

}  // namespace
