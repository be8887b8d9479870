// A whole game in one engine process: the engine plays itself through the
// UCI loop, every reply must be a legal move of the position, and the
// process's memory must stay as it was after the first search.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "support/engine.h"
#include "uci/uci.h"

namespace {

constexpr int MAX_PLIES = 80;
constexpr int REPLY_TIMEOUT_MS = 300000;

// The engine as a child process spoken to one command at a time.
struct Engine {
    pid_t pid = -1;
    int to_engine = -1;
    int from_engine = -1;
    int errors = -1;
    std::string pending;  // bytes read past the last line taken
};

bool start(Engine& e) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return false;
    signal(SIGPIPE, SIG_IGN);
    e.pid = fork();
    if (e.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execl(ZELK_BINARY, ZELK_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]), close(out[1]), close(err[1]);
    e.to_engine = in[1], e.from_engine = out[0], e.errors = err[0];
    return e.pid > 0;
}

bool send(Engine& e, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(e.to_engine, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The next reply line without its line end; false on end of output or timeout.
bool read_line(Engine& e, std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(REPLY_TIMEOUT_MS);
    for (;;) {
        const size_t end = e.pending.find('\n');
        if (end != std::string::npos) {
            line = e.pending.substr(0, end);
            e.pending.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{e.from_engine, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(e.from_engine, chunk, sizeof chunk);
        if (n <= 0) return false;
        e.pending.append(chunk, static_cast<size_t>(n));
    }
}

// Whatever the engine has written on standard error so far.
std::string stderr_so_far(Engine& e) {
    std::string text;
    pollfd fd{e.errors, POLLIN, 0};
    char chunk[4096];
    while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
        const ssize_t n = read(e.errors, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// A field of /proc/PID/status in kB, -1 when absent.
long memory_kb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(field), field) == 0 && line[std::strlen(field)] == ':')
            return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

// The legal moves of pos as texts.
std::vector<std::string> legal_texts(const Position& pos) {
    MoveList list;
    generate_moves(pos, list);
    std::vector<std::string> texts;
    char text[MOVE_TEXT_SIZE];
    for (int i = 0; i < list.move_count; ++i) {
        move_to_text(list.moves[i], text);
        texts.push_back(text);
    }
    return texts;
}

TEST(SlowLongSession, SelfPlayGameStaysLegalAndMemoryStaysFlat) {
    Position pos = position_from_fen(START_FEN);
    Engine engine;
    ASSERT_TRUE(start(engine));
    std::string line;
    ASSERT_TRUE(send(engine, "isready\n"));
    ASSERT_TRUE(read_line(engine, line));
    ASSERT_EQ(line, "readyok");

    std::string moves;
    long size_after_first = -1;
    long rss_after_first = -1;
    int plies = 0;
    for (; plies < MAX_PLIES; ++plies) {
        SCOPED_TRACE("ply " + std::to_string(plies) + ", moves" + moves);
        const std::string command = "position startpos" + (moves.empty() ? "" : " moves" + moves);
        ASSERT_TRUE(send(engine, command + "\ngo wtime 1000 btime 1000\n"));
        ASSERT_TRUE(read_line(engine, line)) << "no reply";
        const std::vector<std::string> legal = legal_texts(pos);
        if (legal.empty()) {
            // Mate or stalemate: no info line, and no move.
            EXPECT_EQ(line, "bestmove 0000");
            break;
        }
        ASSERT_EQ(line.compare(0, 11, "info depth "), 0) << line;
        const std::string pv = line.substr(line.rfind(' ') + 1);
        ASSERT_TRUE(read_line(engine, line)) << "no bestmove";
        ASSERT_EQ(line, "bestmove " + pv);
        ASSERT_NE(std::find(legal.begin(), legal.end(), pv), legal.end()) << pv << " is not legal";

        Move wanted{};
        text_to_move(pv.c_str(), wanted);
        MoveList list;
        generate_moves(pos, list);
        make_move(pos, list.moves[find_move(wanted, list)]);
        moves += " " + pv;
        if (plies == 0) {
            size_after_first = memory_kb(engine.pid, "VmSize");
            rss_after_first = memory_kb(engine.pid, "VmRSS");
        }
    }
    // Every table exists from "isready" on: the address space stays exactly
    // as it was, and only pages of those tables a later search reaches first
    // may still be brought in.
    EXPECT_EQ(memory_kb(engine.pid, "VmSize"), size_after_first);
    EXPECT_LE(memory_kb(engine.pid, "VmRSS"), rss_after_first + 2048);
    EXPECT_EQ(stderr_so_far(engine), "");
    std::printf("self-play: %d plies:%s\n", plies, moves.c_str());

    ASSERT_TRUE(send(engine, "quit\n"));
    close(engine.to_engine);
    int status = -1;
    ASSERT_EQ(waitpid(engine.pid, &status, 0), engine.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(engine.from_engine), close(engine.errors);
}

}  // namespace
