// Test support: runs a program as a child process with given stdin bytes and
// captures its stdout, stderr and exit status, with a timeout against hangs.
#pragma once

#include <string>
#include <vector>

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

// A program as a child process spoken to one line at a time (an engine in a
// game, a GUI's dialogue), its standard error kept apart.
struct ChildProcess {
    int pid = -1;
    int to_child = -1;
    int from_child = -1;
    int errors = -1;
    std::string pending;  // bytes read past the last line taken
};
[[nodiscard]] bool start_child(ChildProcess& child, const std::string& binary);
// Writes text whole; false when the child no longer reads.
[[nodiscard]] bool send_text(ChildProcess& child, const std::string& text);
// The next line of standard output without its line end; false at the end
// of output or after timeout_ms.
[[nodiscard]] bool read_child_line(ChildProcess& child, std::string& line, int timeout_ms);
// Whatever the child has written on standard error so far.
[[nodiscard]] std::string child_errors(ChildProcess& child);
// Closes the child's standard input and waits up to timeout_ms for it to end
// (then kills it); returns describe()'s fields for what happened.
[[nodiscard]] ProcessResult finish_child(ChildProcess& child, int timeout_ms);

// Readable account of a result for test failure messages.
[[nodiscard]] std::string describe(const ProcessResult& result);
