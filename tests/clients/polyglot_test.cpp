// The engines under the polyglot adapter: xboard-protocol games driven
// through `polyglot -noini -ec ENGINE` for zelk and, where the build has it,
// zelk-uci, every engine move checked for legality.
#include <dirent.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "board/board.h"
#include "movegen/movegen.h"
#include "support/engine.h"
#include "support/process.h"
#include "uci/uci.h"

namespace {

// A depth-7 search in a sanitizer build may take a while; a hang still fails.
constexpr int MOVE_TIMEOUT_MS = 180000;
constexpr int HANDSHAKE_TIMEOUT_MS = 20000;

// polyglot as a child process, talking xboard protocol on two pipes; its
// standard error joins its output.
using Adapter = LineChild;

// Starts polyglot in a fresh scratch folder (also its HOME, so no settings
// file of the user is read or written) with the given engine.
bool start_adapter(Adapter& adapter, const std::string& scratch, const char* engine) {
    return start_child(adapter, ZELK_POLYGLOT, {"-noini", "-log", "true", "-lf", "polyglot.log", "-ec", engine},
                       scratch, true);
}

bool send(Adapter& adapter, const std::string& text) { return send_text(adapter, text + "\n"); }

// Reads lines until one starts with prefix; false on timeout or end of output.
bool wait_for(Adapter& adapter, const std::string& prefix, std::string& line, int timeout_ms) {
    while (read_line(adapter, line, timeout_ms))
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

std::string transcript(const Adapter& adapter) {
    std::string text;
    for (const std::string& line : adapter.lines) text += "  " + line + "\n";
    return text;
}

// Processes whose parent is pid (scanned from /proc).
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) continue;
        char text[512] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        // "pid (comm) state ppid ...": comm may hold blanks, so read after the last ')'.
        const char* close_paren = std::strrchr(text, ')');
        if (got == 0 || close_paren == nullptr) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(close_paren + 1, " %c %d", &state, &parent) == 2 && parent == pid && state != 'Z')
            children.push_back(std::atoi(entry->d_name));
    }
    closedir(proc);
    return children;
}

// Number of times needle occurs in text.
int count_lines(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

std::string read_file(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return text;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
    return text;
}

// Ends the adapter: "quit", then a bounded wait, then a kill of our own child.
int stop_adapter(Adapter& adapter) {
    if (adapter.pid <= 0) return -1;
    send(adapter, "quit");
    return end_child(adapter, 5000);
}

// The game as the test sees it, replayed with the engine's own rules (which
// the perft suite checks against known counts).
struct Game {
    Position position;
    std::vector<std::string> moves;
};

void new_game(Game& game) {
    ensure_engine();
    ASSERT_EQ(read_fen(START_FEN), 1);
    game.position = *current_position;
    game.moves.clear();
}

bool well_formed(const std::string& text) {
    if (text.size() != 4 && text.size() != 5) return false;
    for (int i = 0; i < 4; ++i) {
        const char low = (i % 2 == 0) ? 'a' : '1';
        if (text[i] < low || text[i] > low + 7) return false;
    }
    return text.size() == 4 || std::strchr("qrbn", text[4]) != nullptr;
}

// Plays text on the game when it is a legal move there; false otherwise.
bool play(Game& game, const std::string& text) {
    if (!well_formed(text)) return false;
    MoveList legal{};
    generate_moves(game.position, legal);
    Move wanted{};
    text_to_move(text.c_str(), wanted);
    const int index = find_move(wanted, legal);
    if (index < 0) return false;
    make_move(game.position, legal.moves[index]);
    game.moves.push_back(text);
    return true;
}

// White's moves: the first legal one of a plain developing plan (it castles,
// so castling passes through the adapter), else the first legal move.
std::string choose_user_move(const Game& game) {
    static const char* const PLAN[] = {"e2e4", "g1f3", "f1c4", "e1g1", "d2d3", "b1c3", "c1e3",
                                       "h2h3", "a2a3", "f1e1", "d1e2", "a1d1", "c3d5", "f3d4"};
    for (const char* text : PLAN) {
        Game trial = game;
        if (play(trial, text)) return text;
    }
    MoveList legal{};
    generate_moves(game.position, legal);
    if (legal.move_count == 0) return "";
    return text_of(legal.moves[0]);
}

std::string moves_so_far(const Game& game) {
    std::string text;
    for (const std::string& move : game.moves) text += move + " ";
    return text;
}

// The engine's reply to one user move: "move X" with X legal in the game.
// Thinking output and feature lines may come in between; any error or
// result line fails the test.
void expect_engine_move(Adapter& adapter, Game& game) {
    std::string line;
    for (;;) {
        ASSERT_TRUE(read_line(adapter, line, MOVE_TIMEOUT_MS))
            << "no engine move after " << moves_so_far(game) << "\n" << transcript(adapter);
        ASSERT_EQ(line.find("Error"), std::string::npos) << transcript(adapter);
        ASSERT_EQ(line.find("error"), std::string::npos) << transcript(adapter);
        ASSERT_EQ(line.rfind("Illegal", 0), std::string::npos) << transcript(adapter);
        ASSERT_EQ(line.rfind("resign", 0), std::string::npos) << transcript(adapter);
        if (line.rfind("move ", 0) != 0) continue;
        const std::string text = line.substr(5);
        ASSERT_TRUE(play(game, text)) << "engine move " << text << " is not legal after "
                                      << moves_so_far(game) << "\n" << transcript(adapter);
        return;
    }
}

// The engines the adapter runs. zelk takes "ucinewgame" as "uci" and answers
// it with a second "uciok"; zelk-uci answers it with nothing.
struct EngineCase {
    const char* name;
    const char* path;
    int uciok_per_new_game;
};

// Test names and messages show the engine's name, not the record's bytes.
void PrintTo(const EngineCase& engine, std::ostream* out) { *out << engine.name; }

const EngineCase ENGINE_CASES[] = {
    {"zelk", ZELK_BINARY, 1},
#ifdef ZELK_UCI_BINARY
    {"zelk_uci", ZELK_UCI_BINARY, 0},
#endif
};

class Polyglot : public ::testing::TestWithParam<EngineCase> {
protected:
    void SetUp() override {
        if (std::strlen(ZELK_POLYGLOT) == 0) GTEST_SKIP() << "polyglot is not installed";
        char pattern[] = "/tmp/zelk-polyglot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        ASSERT_TRUE(start_adapter(adapter, scratch, GetParam().path));
        std::string line;
        ASSERT_TRUE(send(adapter, "xboard"));
        ASSERT_TRUE(send(adapter, "protover 2"));
        ASSERT_TRUE(wait_for(adapter, "feature done=1", line, HANDSHAKE_TIMEOUT_MS)) << transcript(adapter);
    }

    void TearDown() override {
        if (adapter.pid > 0) stop_adapter(adapter);
        std::error_code ignored;
        if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
    }

    // One game from "new": the user plays White for user_moves moves, the
    // engine answers each; with stop_at set, "?" follows that user move at once.
    void play_game(int user_moves, int stop_at) {
        Game game;
        new_game(game);
        ASSERT_TRUE(send(adapter, "new"));
        ASSERT_TRUE(send(adapter, "level 40 5 0"));
        ASSERT_TRUE(send(adapter, "post"));
        for (int i = 0; i < user_moves; ++i) {
            const std::string move = choose_user_move(game);
            ASSERT_FALSE(move.empty()) << "no legal move for White after " << moves_so_far(game);
            ASSERT_TRUE(play(game, move));
            ASSERT_TRUE(send(adapter, "usermove " + move));
            if (i == stop_at) {
                ASSERT_TRUE(send(adapter, "?"));
            }
            ASSERT_NO_FATAL_FAILURE(expect_engine_move(adapter, game));
        }
    }

    // The engine is still a running child of polyglot, and polyglot answers.
    void expect_alive(int token) {
        std::string line;
        const std::vector<pid_t> children = children_of(adapter.pid);
        EXPECT_EQ(children.size(), 1u) << "polyglot should have one engine process\n" << transcript(adapter);
        ASSERT_TRUE(send(adapter, "ping " + std::to_string(token)));
        ASSERT_TRUE(wait_for(adapter, "pong " + std::to_string(token), line, HANDSHAKE_TIMEOUT_MS))
            << transcript(adapter);
    }

    Adapter adapter;
    std::string scratch;
};

// Two set-up positions ("setboard", which polyglot passes on as "position fen
// ... moves ..."): the user promotes and the engine answers, then the engine
// promotes, its promotion letter carried through the adapter.
TEST_P(Polyglot, PlaysFromSetUpPositionsAndPromotions) {
    struct Case {
        const char* fen;
        const char* user_move;  // "" when the engine moves first
    };
    const Case cases[] = {
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q"},
        {"k7/8/8/8/8/8/4p3/K7 b - - 0 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Game game;
        ensure_engine();
        ASSERT_EQ(read_fen(c.fen), 1);
        game.position = *current_position;
        ASSERT_TRUE(send(adapter, "new"));
        ASSERT_TRUE(send(adapter, "force"));
        ASSERT_TRUE(send(adapter, std::string("setboard ") + c.fen));
        if (*c.user_move != 0) {
            ASSERT_TRUE(play(game, c.user_move));
            ASSERT_TRUE(send(adapter, std::string("usermove ") + c.user_move));
        }
        ASSERT_TRUE(send(adapter, "go"));
        ASSERT_NO_FATAL_FAILURE(expect_engine_move(adapter, game));
        if (*c.user_move == 0) {
            EXPECT_EQ(game.moves.back().size(), 5u) << "expected the engine to promote: " << game.moves.back();
        }
    }
    ASSERT_NO_FATAL_FAILURE(expect_alive(1));
    stop_adapter(adapter);
    const std::string log = read_file(scratch + "/polyglot.log");
    EXPECT_NE(log.find("Adapter->Engine: position fen k7/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8q\n"),
              std::string::npos) << log;
}

// Twelve moves each, with a "?" (polyglot's "stop") sent during the sixth
// search; then a second game, which polyglot opens with "ucinewgame" again.
// polyglot's log shows what reached the engine and what it answered.
TEST_P(Polyglot, PlaysTwoGamesWithLegalMovesAndSurvivesStop) {
    ASSERT_NO_FATAL_FAILURE(play_game(12, 5));
    ASSERT_NO_FATAL_FAILURE(expect_alive(1));
    ASSERT_NO_FATAL_FAILURE(play_game(2, -1));
    ASSERT_NO_FATAL_FAILURE(expect_alive(2));
    const int status = stop_adapter(adapter);
    EXPECT_TRUE(WIFEXITED(status)) << "polyglot did not end on quit\n" << transcript(adapter);

    const std::string log = read_file(scratch + "/polyglot.log");
    EXPECT_EQ(count_lines(log, "Adapter->Engine: ucinewgame\n"), 2) << log;
    // One "uciok" for "uci", and for zelk one for each "ucinewgame".
    EXPECT_EQ(count_lines(log, "Engine->Adapter: uciok\n"), 1 + 2 * GetParam().uciok_per_new_game) << log;
    EXPECT_EQ(count_lines(log, "Adapter->Engine: go "), 14) << log;
    EXPECT_EQ(count_lines(log, "Engine->Adapter: bestmove "), 14) << log;
    const size_t stop = log.find("Adapter->Engine: stop\n");
    ASSERT_NE(stop, std::string::npos) << "the ? did not reach the engine as stop\n" << log;
    EXPECT_NE(log.find("Engine->Adapter: bestmove ", stop), std::string::npos) << log;
    EXPECT_EQ(count_lines(log, "Adapter->Engine: setoption"), 0) << log;
}

// A whole game to its end with the engine on both sides ("go" after each of
// its moves), from a set-up position where four pawns promote and mate: the
// moves are the engine's own for that game, on every platform, and polyglot
// ends the game with its result.
TEST_P(Polyglot, PlaysAWholeGameToMateWithItsOwnMoves) {
    const char* fen = "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1";
    const std::string expected =
        "e1d1 e8d8 a2a4 d8c8 a4a5 c8b7 b2b4 b7b8 a5a6 b8c7 b4b5 c7b6 c2c4 b6c5 a6a7 c5b6 a7a8q b6c7 c4c5 c7d7 "
        "b5b6 d7e7 b6b7 e7d7 a8c8 d7e7 c8f5 e7d8 b7b8q d8e7 b8f8 ";
    Game game;
    ensure_engine();
    ASSERT_EQ(read_fen(fen), 1);
    game.position = *current_position;
    ASSERT_TRUE(send(adapter, "new"));
    ASSERT_TRUE(send(adapter, "force"));
    ASSERT_TRUE(send(adapter, std::string("setboard ") + fen));
    for (;;) {
        ASSERT_TRUE(send(adapter, "go"));
        ASSERT_NO_FATAL_FAILURE(expect_engine_move(adapter, game));
        MoveList legal{};
        generate_moves(game.position, legal);
        if (legal.move_count == 0) break;
        ASSERT_LT(game.moves.size(), 60u) << "the game goes on: " << moves_so_far(game);
    }
    EXPECT_EQ(moves_so_far(game), expected);
    std::string line;
    EXPECT_TRUE(wait_for(adapter, "1-0 {White mates}", line, HANDSHAKE_TIMEOUT_MS)) << transcript(adapter);
    ASSERT_NO_FATAL_FAILURE(expect_alive(1));
}

std::string engine_name(const ::testing::TestParamInfo<EngineCase>& engine) { return engine.param.name; }

INSTANTIATE_TEST_SUITE_P(Engines, Polyglot, ::testing::ValuesIn(ENGINE_CASES), engine_name);

}  // namespace
