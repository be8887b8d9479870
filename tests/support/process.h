// Test support: runs a program as a child process with given stdin bytes and
// captures its stdout, stderr and exit status, with a timeout against hangs;
// or starts one to be spoken to a line at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The binaries the process tests run: the ones the build names, unless the
// environment variable ZELK_TEST_ENGINE, ZELK_TEST_TOOL or ZELK_TEST_STANDARD
// names another (an empty one is not taken). The ARM check runs this build's
// tests against qemu-arm wrappers that way, with no second build.
[[nodiscard]] const char* test_binary(const char* variable, const char* built);
#define ZELK_BINARY test_binary("ZELK_TEST_ENGINE", ZELK_BUILT_ENGINE)
#define ZELK_TOOL_BINARY test_binary("ZELK_TEST_TOOL", ZELK_BUILT_TOOL)
#define ZELK_UCI_BINARY test_binary("ZELK_TEST_STANDARD", ZELK_BUILT_STANDARD)
// Set by the Windows check: the binaries under test are a Windows build (run
// through Wine), where a few answers differ (a dead worker's exit status).
[[nodiscard]] bool testing_windows_build();

struct ProcessResult {
    std::string out;   // every byte written on standard output
    std::string err;   // every byte written on standard error
    int status = -1;   // exit status; -1 when the child did not exit normally
    int signal = 0;    // the signal that ended the child, 0 if none
    bool timed_out = false;  // the child was killed after timeout_ms
    bool started = false;    // the program could be run at all
};

// Runs binary with args (argv[0] is binary itself), writes input on its
// standard input, closes it, and collects the output until the child ends.
// A child still running after timeout_ms is killed with SIGKILL and reported
// as timed_out. A child that stops reading its input early is not an error.
// With close_output the child's standard output is closed on our side at
// once, as by a GUI that has gone (the child's writes then fail).
[[nodiscard]] ProcessResult run_process(const std::string& binary, const std::vector<std::string>& args,
                                        const std::string& input, int timeout_ms = 20000,
                                        bool close_output = false);

// Readable account of a result for test failure messages.
[[nodiscard]] std::string describe(const ProcessResult& result);

// A child process spoken to a line at a time (a game through an adapter, a
// long session with the engine): its standard input and output on pipes.
struct LineChild {
    pid_t pid = -1;
    int to_child = -1;    // the child's standard input
    int from_child = -1;  // its standard output, and its standard error when merged
    int errors = -1;      // its standard error on a pipe of its own; -1 when merged
    std::string pending;             // bytes read past the last line taken
    std::vector<std::string> lines;  // every line taken, for failure messages
};

// Starts binary with args, SIGPIPE at its default as a shell leaves it. With
// folder set the child runs there with HOME set to it, so no settings file of
// the user is read or written; with merge_errors its standard error goes to
// from_child too. A child that goes away does not end the test by SIGPIPE.
[[nodiscard]] bool start_child(LineChild& child, const std::string& binary, const std::vector<std::string>& args = {},
                               const std::string& folder = "", bool merge_errors = false);

// Writes all of text on the child's standard input; false when it is closed.
[[nodiscard]] bool send_text(LineChild& child, const std::string& text);

// The next line of the child's output without its line end (kept in
// child.lines); false at the end of the output or when no whole line came
// within timeout_ms.
[[nodiscard]] bool read_line(LineChild& child, std::string& line, int timeout_ms);

// What the child has written on its own standard error so far, without waiting.
[[nodiscard]] std::string errors_so_far(LineChild& child);

// Closes the child's standard input, waits up to timeout_ms for it to end
// and kills it after that; returns its wait status, or -1 when it was killed.
int end_child(LineChild& child, int timeout_ms);

// The same, and collects what the child wrote and nobody read yet: its
// output past the last line taken, its standard error, and how it ended
// (timed_out when it had to be killed).
[[nodiscard]] ProcessResult finish_child(LineChild& child, int timeout_ms);
