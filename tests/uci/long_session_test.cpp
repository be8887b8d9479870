// A whole game in one engine process: the engine plays itself through the
// UCI loop, every reply must be a legal move of the position, and the
// process's memory must stay as it was after the first search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "support/engine.h"
#include "support/process.h"
#include "uci/uci.h"

namespace {

constexpr int MAX_PLIES = 80;
constexpr int REPLY_TIMEOUT_MS = 300000;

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
    ChildProcess engine;
    ASSERT_TRUE(start_child(engine, ZELK_BINARY));
    std::string line;
    ASSERT_TRUE(send_text(engine, "isready\n"));
    ASSERT_TRUE(read_child_line(engine, line, REPLY_TIMEOUT_MS));
    ASSERT_EQ(line, "readyok");

    std::string moves;
    long size_after_first = -1;
    long rss_after_first = -1;
    int plies = 0;
    for (; plies < MAX_PLIES; ++plies) {
        SCOPED_TRACE("ply " + std::to_string(plies) + ", moves" + moves);
        const std::string command = "position startpos" + (moves.empty() ? "" : " moves" + moves);
        ASSERT_TRUE(send_text(engine, command + "\ngo wtime 1000 btime 1000\n"));
        ASSERT_TRUE(read_child_line(engine, line, REPLY_TIMEOUT_MS)) << "no reply";
        const std::vector<std::string> legal = legal_texts(pos);
        if (legal.empty()) {
            // Mate or stalemate: no info line, and no move.
            EXPECT_EQ(line, "bestmove 0000");
            break;
        }
        ASSERT_EQ(line.compare(0, 11, "info depth "), 0) << line;
        const std::string pv = line.substr(line.rfind(' ') + 1);
        ASSERT_TRUE(read_child_line(engine, line, REPLY_TIMEOUT_MS)) << "no bestmove";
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
    EXPECT_EQ(child_errors(engine), "");
    std::printf("self-play: %d plies:%s\n", plies, moves.c_str());

    ASSERT_TRUE(send_text(engine, "quit\n"));
    const ProcessResult end = finish_child(engine, REPLY_TIMEOUT_MS);
    EXPECT_EQ(end.status, 0) << describe(end);
    EXPECT_EQ(end.err, "");
}

}  // namespace
