// The engines' standard input and output as the command loops use them:
// raw reads and writes of byte counts, with what each platform needs first
// (SIGPIPE ignored on POSIX; binary mode on Windows).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

#include "uci/uci.h"

namespace {

// Set at the first write that fails: from then on nothing is written, so a
// reader never gets a reply with an earlier one missing before it.
bool output_lost = false;

}  // namespace

#ifdef _WIN32

// Text mode would turn CR LF into LF on input but LF into CR LF on output,
// and would end the input at the first Ctrl-Z byte: both streams are binary,
// the CR of a CR LF line end is left to the line reader, and the replies
// are the same bytes as on every other platform.
void open_standard_streams() {
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

size_t read_stdin(char* bytes, size_t count) {
    const unsigned int ask = count > INT_MAX ? INT_MAX : static_cast<unsigned int>(count);
    for (;;) {
        const int n = _read(0, bytes, ask);
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0 || errno != EINTR) return 0;
    }
}

// A GUI that has gone makes the write fail (Windows has no SIGPIPE).
void write_stdout(const char* bytes, size_t count) {
    while (count > 0 && !output_lost) {
        const unsigned int ask = count > INT_MAX ? INT_MAX : static_cast<unsigned int>(count);
        const int n = _write(1, bytes, ask);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            output_lost = true;
            return;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

#else

// A reader that goes away must not end the engine by a signal: with SIGPIPE
// ignored, a write to it fails and the replies stop, so the engine still
// ends with status 0 at the end of its input.
void open_standard_streams() { std::signal(SIGPIPE, SIG_IGN); }

size_t read_stdin(char* bytes, size_t count) {
    for (;;) {
        const ssize_t n = read(0, bytes, count);
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0 || errno != EINTR) return 0;
    }
}

void write_stdout(const char* bytes, size_t count) {
    while (count > 0 && !output_lost) {
        const ssize_t n = write(1, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // An output left non-blocking by the reader: wait until it takes more.
            pollfd out{1, POLLOUT, 0};
            if (poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n <= 0) {
            output_lost = true;  // the reader has gone or the disk is full
            return;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

#endif
