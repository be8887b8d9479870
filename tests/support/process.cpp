// Test support: the child-process runner (fork, exec, three pipes, one poll
// loop that feeds stdin and drains stdout and stderr together), and the child
// spoken to a line at a time.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>

namespace {

// Children are run in two ways. run_process does it all in one call: it starts the program, feeds
// its input, collects both outputs and reaps it before a deadline. A LineChild is kept open
// between calls: start_child fills in its pid and descriptors, send_text and read_line exchange
// text, and end_child or finish_child must come last to reap it and close the descriptors. In
// both, -1 marks a closed descriptor, which close_fd sets so that none is closed twice.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Reads what is available on fd into sink; closes fd at end of file or error.
void drain(int& fd, std::string& sink) {
    char chunk[65536];
    // One read per call: poll has reported the descriptor, so this does not block, and the
    // caller's loop comes back for the rest.
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
        sink.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(fd);
    }
}

// The argument vector of words for execv, ending in a null pointer; it
// points into words, which must outlive it.
std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// Reads fd to its end into sink (nothing when fd is closed).
void drain_all(int fd, std::string& sink) {
    if (fd < 0) return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sink.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

const char* test_binary(const char* variable, const char* built) {
    const char* named = std::getenv(variable);
    // A variable that is set but empty counts as unset.
    return named != nullptr && named[0] != '\0' ? named : built;
}

bool testing_windows_build() {
    const char* value = std::getenv("ZELK_TEST_WINDOWS");
    // Unset, empty and "0" all mean no.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

ProcessResult run_process(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& input, int timeout_ms, bool close_output) {
    ProcessResult result;
    // A child that ends without reading all of its input must not kill us.
    signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> words{binary};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(words);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    // With O_CLOEXEC the original pipe ends vanish at exec, while the copies made by dup2 stay
    // open. Otherwise the child would hold the write end of its own input and never see its end.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]), close(in_pipe[1]);
        return result;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]), close(in_pipe[1]), close(out_pipe[0]), close(out_pipe[1]);
        return result;
    }

    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // An ignored signal stays ignored across exec, so the default is restored for the program
        // under test.
        signal(SIGPIPE, SIG_DFL);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end itself, reading the outputs
    // would never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    int to_child = in_pipe[1], from_out = out_pipe[0], from_err = err_pipe[0];
    if (pid < 0) {
        close_fd(to_child), close_fd(from_out), close_fd(from_err);
        return result;
    }
    result.started = true;
    if (close_output) close_fd(from_out);
    // A blocking write of a large input could stall while the child waits for its output to be
    // read; now write takes what fits and the loop goes on draining.
    fcntl(to_child, F_SETFL, O_NONBLOCK);

    size_t written = 0;
    // With nothing to send, the child sees end of file at once.
    if (input.empty()) close_fd(to_child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Only the outputs keep the loop going; input still unsent when both have closed is dropped.
    while (from_out >= 0 || from_err >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        // Closed descriptors are left out of fds, so positions shift: with stdout closed, stderr
        // is at index 0. An index of -1 means not polled this round.
        int out_at = -1, err_at = -1, in_at = -1;
        if (from_out >= 0) out_at = n, fds[n++] = {from_out, POLLIN, 0};
        if (from_err >= 0) err_at = n, fds[n++] = {from_err, POLLIN, 0};
        if (to_child >= 0) in_at = n, fds[n++] = {to_child, POLLOUT, 0};
        const int ready = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (out_at >= 0 && fds[out_at].revents != 0) drain(from_out, result.out);
        if (err_at >= 0 && fds[err_at].revents != 0) drain(from_err, result.err);
        if (in_at >= 0 && fds[in_at].revents != 0) {
            const ssize_t w = write(to_child, input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // Closing after the last byte tells the child that its input has ended. A full pipe or
            // an interrupted call only means trying again.
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) close_fd(to_child);
        }
    }
    close_fd(to_child), close_fd(from_out), close_fd(from_err);

    // The child may have closed its output and still be running: wait for it
    // until the deadline too.
    int wstatus = 0;
    for (;;) {
        // After a timeout the child has been sent SIGKILL, so a blocking wait is short; before
        // that, WNOHANG lets the loop check the deadline about every millisecond.
        const pid_t done = waitpid(pid, &wstatus, result.timed_out ? 0 : WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return result;
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timed_out = true;
                kill(pid, SIGKILL);
            } else {
                usleep(1000);
            }
        }
    }
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
    }
    return result;
}

std::string describe(const ProcessResult& result) {
    std::string text = "status " + std::to_string(result.status);
    if (!result.started) text += " (not started)";
    if (result.signal != 0) text += " signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) + ")";
    if (result.timed_out) text += " (timed out)";
    text += "\nstdout: [" + result.out + "]\nstderr: [" + result.err + "]";
    return text;
}

bool start_child(LineChild& child, const std::string& binary, const std::vector<std::string>& args,
                 const std::string& folder, bool merge_errors) {
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words{binary};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(words);

    // The -1 values stay when errors are merged, and child.errors then tells errors_so_far and
    // drain_all that there is nothing to read.
    int in_pipe[2], out_pipe[2], err_pipe[2] = {-1, -1};
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || (!merge_errors && pipe2(err_pipe, O_CLOEXEC) != 0)) {
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
        return false;
    }
    child.pid = fork();
    if (child.pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(merge_errors ? out_pipe[1] : err_pipe[1], 2);
        if (!folder.empty()) {
            // Status 126 tells a folder that cannot be entered from a failed exec, which gives
            // 127.
            if (chdir(folder.c_str()) != 0) _exit(126);
            setenv("HOME", folder.c_str(), 1);
        }
        signal(SIGPIPE, SIG_DFL);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (!merge_errors) close(err_pipe[1]);
    child.to_child = in_pipe[1];
    child.from_child = out_pipe[0];
    child.errors = err_pipe[0];
    if (child.pid < 0) {
        close_fd(child.to_child), close_fd(child.from_child), close_fd(child.errors);
        return false;
    }
    return true;
}

// A pipe may take only part of the text, so writing goes on from done. The descriptor is blocking
// here: a text larger than the pipe's room waits until the child reads. False means the child can
// no longer be written to.
bool send_text(LineChild& child, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(child.to_child, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool read_line(LineChild& child, std::string& line, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Buffered text is searched before anything is read, since one read may bring several
        // lines: "a\nb\nc" gives "a", then "b" on the next call, and "c" waits for its newline.
        const size_t end = child.pending.find('\n');
        if (end != std::string::npos) {
            line = child.pending.substr(0, end);
            child.pending.erase(0, end + 1);
            child.lines.push_back(line);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // On a timeout a partial line stays in pending, so a later call can complete it.
        if (left <= 0 || child.from_child < 0) return false;
        pollfd ready{child.from_child, POLLIN, 0};
        // Both a timeout and an interrupted poll go back to the deadline check above.
        if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(child.from_child, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        child.pending.append(chunk, static_cast<size_t>(n));
    }
}

std::string errors_so_far(LineChild& child) {
    std::string text;
    if (child.errors < 0) return text;
    pollfd ready{child.errors, POLLIN, 0};
    char chunk[4096];
    // A zero timeout makes poll return at once, so only text already written is collected.
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        const ssize_t n = read(child.errors, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// Waits up to timeout_ms for the child to end, then kills it; returns its
// wait status, or -1 when it had to be killed.
static int wait_or_kill(LineChild& child, int timeout_ms) {
    // End of input comes first, so that a child reading to the end of its input can finish by
    // itself within the time.
    close_fd(child.to_child);
    int status = -1;
    if (child.pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const pid_t done = waitpid(child.pid, &status, WNOHANG);
            if (done == child.pid) break;
            // A failed waitpid takes the same way out as the deadline and also reports -1.
            if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                kill(child.pid, SIGKILL);
                waitpid(child.pid, nullptr, 0);
                status = -1;
                break;
            }
            usleep(1000);
        }
    }
    // Clearing the pid makes a second call skip the wait and return -1, so a pid the system may
    // have reused is not signalled.
    child.pid = -1;
    return status;
}

int end_child(LineChild& child, int timeout_ms) {
    const int status = wait_or_kill(child, timeout_ms);
    close_fd(child.from_child), close_fd(child.errors);
    return status;
}

ProcessResult finish_child(LineChild& child, int timeout_ms) {
    ProcessResult result;
    // This must be read before wait_or_kill, which sets the pid to -1.
    result.started = child.pid > 0;
    // Nothing is read during this wait, so the child's remaining output has to fit in the pipes
    // for it to end by itself.
    const int status = wait_or_kill(child, timeout_ms);
    result.timed_out = status == -1;
    // The child has ended: what it wrote and nobody read yet is all there.
    result.out = child.pending;
    child.pending.clear();
    // Text in pending was read earlier than what is still in the pipe, so it has to come first in
    // result.out.
    drain_all(child.from_child, result.out);
    drain_all(child.errors, result.err);
    close_fd(child.from_child), close_fd(child.errors);
    // After a kill neither status nor signal is filled in; timed_out alone reports it.
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (status != -1 && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}
