// zelk-tool: the platform's side of epd's worker processes on POSIX systems:
// starting one with a two-way channel, the channel's reads and writes, waiting
// on many channels, ending a worker, and SIGINT / SIGTERM as stop requests.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tool.h"

namespace {

// The parent's ends of every worker's channel still open: a new worker
// closes them all, or the other workers would never read the end of their
// input.
std::vector<int> open_channels;

// The signal that asked the run to stop, 0 while none has. The handler
// also writes a byte to stop_pipe, which every wait watches, so a signal that
// comes just before a wait begins still ends it.
volatile std::sig_atomic_t stop_request = 0;
int stop_pipe[2] = {-1, -1};

extern "C" void note_stop_signal(int signal) {
    const int saved = errno;
    stop_request = signal;
    if (stop_pipe[1] >= 0) (void)!write(stop_pipe[1], "", 1);
    errno = saved;
}

}  // namespace

bool start_worker_process(WorkerProcess& worker, void (*body)(int channel, void* context), void* context) {
    worker = WorkerProcess{-1, -1};
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        // A worker dies with its parent, however the parent ends; if the
        // parent is already gone the signal would never come, so look.
#ifdef __linux__
        (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (getppid() != parent) _exit(1);
        // The parent's stop handlers are not the worker's: a stop signal
        // ends a worker at once.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        close(ends[0]);
        for (const int channel : open_channels) close(channel);
        for (int& end : stop_pipe) {
            if (end >= 0) close(end);
            end = -1;
        }
        body(ends[1], context);
        _exit(0);
    }
    close(ends[1]);
    open_channels.push_back(ends[0]);
    worker = WorkerProcess{pid, ends[0]};
    return true;
}

bool channel_receive(int channel, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = recv(channel, bytes, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool channel_send(int channel, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = send(channel, bytes, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

int wait_for_channels(const int* channels, size_t count, int timeout_ms, uint8_t* ready) {
    std::vector<pollfd> polls(count + 1);
    for (size_t k = 0; k < count; ++k) polls[k] = pollfd{channels[k], POLLIN, 0};
    polls[count] = pollfd{stop_pipe[0], POLLIN, 0};  // a negative descriptor is passed over
    const int got = stop_request != 0 ? 0 : poll(polls.data(), polls.size(), timeout_ms);
    if (stop_request != 0) return 0;
    // A byte a worker wrote there before it reset its handlers asks nothing.
    if (got > 0 && polls[count].revents != 0) {
        char drained[64];
        while (read(stop_pipe[0], drained, sizeof drained) > 0) {
        }
    }
    for (size_t k = 0; k < count; ++k) ready[k] = got > 0 && polls[k].revents != 0;
    return got > 0 ? got : 0;
}

std::string end_worker_process(WorkerProcess& worker, int grace_ms) {
    std::string how = "ended";
    if (worker.id < 0) return how;
    const auto pid = static_cast<pid_t>(worker.id);
    int status = 0;
    pid_t waited = 0;
    if (grace_ms > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
        while ((waited = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited == 0) {
        // Also a stopped worker: SIGKILL needs no SIGCONT.
        (void)kill(pid, SIGKILL);
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    if (waited == pid) {
        if (WIFSIGNALED(status))
            how = "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        else if (WIFEXITED(status))
            how = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (worker.channel >= 0) {
        close(worker.channel);
        for (size_t k = 0; k < open_channels.size(); ++k) {
            if (open_channels[k] != worker.channel) continue;
            open_channels.erase(open_channels.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    }
    worker = WorkerProcess{-1, -1};
    return how;
}

void close_worker_channel(WorkerProcess& worker) {
    if (worker.channel < 0) return;
    shutdown(worker.channel, SHUT_WR);
}

void signal_worker_process(const WorkerProcess& worker, int signal) {
    if (worker.id < 0) return;
    (void)kill(static_cast<pid_t>(worker.id), signal);
    // A stopped worker acts on the signal only once it runs again.
    (void)kill(static_cast<pid_t>(worker.id), SIGCONT);
}

void catch_stop_signals() {
    if (stop_pipe[0] < 0 && pipe(stop_pipe) == 0) {
        for (const int end : stop_pipe) {
            (void)fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
            (void)fcntl(end, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction action{};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress returns, and the stop is seen at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_signal() { return stop_request; }

void end_by_signal(int signal) {
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    (void)raise(signal);
    _exit(128 + signal);
}

// A forked worker shares its parent's memory: it reads nothing again.
int worker_channel_to_parent() { return -1; }

bool worker_input_matches(const std::string&) { return true; }

int processor_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

void stop_this_process() { (void)raise(SIGSTOP); }
