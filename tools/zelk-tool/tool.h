// zelk-tool: the companion tool's subcommands and the helpers they share.
// Each subcommand gets its arguments after its name and returns the exit
// status: 0 done, 2 bad arguments or a rejected position (epd: 1 when it
// skipped a line of its file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"

int cmd_perft(int argc, char** argv);
int cmd_divide(int argc, char** argv);
int cmd_moves(int argc, char** argv);
int cmd_legal(int argc, char** argv);
int cmd_eval(int argc, char** argv);
int cmd_order(int argc, char** argv);
int cmd_search(int argc, char** argv);
int cmd_bench(int argc, char** argv);
int cmd_epd(int argc, char** argv);
int cmd_epd_join(int argc, char** argv);
int cmd_positions(int argc, char** argv);

// Deep enough for any perft count that finishes; bounds the recursion's stack.
constexpr int MAX_PERFT_DEPTH = 16;

// Prints one line to stderr and returns 2.
int tool_fail(const char* message);
// Flushes standard output; 1 after one line on stderr when anything written
// there was lost (exit status 1), else 0.
[[nodiscard]] int tool_output_failed();
// Initialises the engine tables once; 0 when that fails.
[[nodiscard]] int tool_init();
// Reads a FEN argument ("startpos" stands for the start position) into
// current_position; 0 when the text is rejected.
[[nodiscard]] int tool_read_position(const char* fen);
// Parses a non-negative decimal number of at most 9 digits; -1 when it is not one.
[[nodiscard]] int tool_parse_count(const char* text);

// One "position" line and "go" as the engine answers them.
struct ToolSearch {
    int has_move;        // 0 when the side to move had no legal move ("0000")
    int depth;           // the search depth, 7 or 8
    int16_t score;       // as the info line prints it: negated for Black
    char move_text[8];   // the best move in coordinate notation
    uint64_t nodes;      // calls of the search functions
};
// Reads "position" followed by the arguments joined by blanks, then runs
// "go"; 0 with result filled, or 2 after printing why the line was refused.
[[nodiscard]] int tool_search_line(int argc, const char* const* argv, ToolSearch& result);

// ---------------------------------------------------------------- worker processes (worker_process.cpp)
// The platform's side of epd's workers, kept apart so that another system's
// processes can take its place behind the same calls.

struct WorkerProcess {
    int64_t id;   // the process id; -1 when there is none
    int channel;  // the parent's end of the two-way byte channel; -1 when none
};
// Starts a worker process that runs body(channel, context) and then ends.
// The worker dies with its parent (where the system can arrange it) and a
// stop signal ends it at once. false when no process could be made.
[[nodiscard]] bool start_worker_process(WorkerProcess& worker, void (*body)(int channel, void* context),
                                        void* context);
// Whole records over a channel; false when the other end has gone.
[[nodiscard]] bool channel_send(int channel, const void* data, size_t size);
[[nodiscard]] bool channel_receive(int channel, void* data, size_t size);
// Waits up to timeout_ms (-1: as long as it takes) until one of the count
// channels can be read (or has closed); ready[k] tells which. Returns the
// number ready; 0 after the timeout or when a stop signal came.
[[nodiscard]] int wait_for_channels(const int* channels, size_t count, int timeout_ms, uint8_t* ready);
// Tells the worker there is no more work: it reads the end of its input.
void close_worker_channel(WorkerProcess& worker);
// Sends a signal (SIGTERM, SIGINT) to the worker, stopped or not.
void signal_worker_process(const WorkerProcess& worker, int signal);
// Waits up to grace_ms for the worker to end, then kills it, closes the
// channel and clears worker; returns how the worker ended ("exited with
// status 3", "was killed by signal 6 (Aborted)").
std::string end_worker_process(WorkerProcess& worker, int grace_ms);
// From now on SIGINT and SIGTERM ask the run to stop instead of ending the
// process; stop_signal() is the one that came, 0 while none has.
void catch_stop_signals();
[[nodiscard]] int stop_signal();
// Ends the process by the signal, as if it had not been caught.
[[noreturn]] void end_by_signal(int signal);
// Where processes cannot be forked (Windows), start_worker_process starts
// this program again with the same arguments: the worker reads FILE again
// and serves its parent. worker_channel_to_parent is the channel to the
// parent in such a worker, else -1; worker_input_matches gets the text of
// FILE once read (false: this is a worker and its parent read another).
[[nodiscard]] int worker_channel_to_parent();
[[nodiscard]] bool worker_input_matches(const std::string& text);
// The processors this process may run on (one worker each by default).
[[nodiscard]] int processor_count();
// Whether standard error is a terminal that can show the progress line.
[[nodiscard]] bool stderr_is_terminal();
// Stops this process as SIGSTOP does, for the test hook of a stuck worker.
void stop_this_process();
