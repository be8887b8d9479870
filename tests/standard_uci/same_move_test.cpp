// zelk-uci plays zelk's move: both programs are given the same position
// lines, game after game, and every bestmove, depth and score must agree,
// also with MultiPV 3, whose first line is zelk's. zelk-uci is asked in each
// of its ways (a timed "go", "go infinite" and "stop", "go ponder" and
// "ponderhit", a bare "go"), with "isready" mid-search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "movegen/movegen.h"
#include "support/engine.h"
#include "support/process.h"
#include "uci/uci.h"

namespace {

constexpr int REPLY_TIMEOUT_MS = 300000;

// One search as either program reports it.
struct Reply {
    bool has_info = false;
    int depth = -1;
    bool mate = false;  // score is in moves ("score mate K"), else in centipawns
    int score = 0;
    std::string pv;    // its first move
    std::string move;  // the bestmove
    int lines = 0;     // info lines with a score
    int readyok = 0;   // "readyok" lines met on the way
};

// The value after word in an info line, as text ("" when absent).
std::string field(const std::string& line, const std::string& word) {
    const size_t at = line.find(" " + word + " ");
    if (at == std::string::npos) return "";
    const size_t start = at + word.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// Reads up to the bestmove line; with release set, sends it as soon as the
// info line is there (a held search answers only after it).
bool read_reply(LineChild& engine, Reply& reply, std::string& error, const char* release = nullptr) {
    std::string line;
    for (;;) {
        if (!read_line(engine, line, REPLY_TIMEOUT_MS)) {
            error = "no bestmove";
            return false;
        }
        if (line == "readyok") {
            ++reply.readyok;
        } else if (line.rfind("info string ", 0) == 0) {
            continue;
        } else if (line.rfind("info currmove ", 0) == 0 ||
                   (line.rfind("info depth ", 0) == 0 && field(line, "score").empty())) {
            continue;  // progress of a long search
        } else if (line.rfind("info depth ", 0) == 0) {
            // Line 1 (unnumbered, or multipv 1) is the search's result; the
            // others come after it, numbered in order.
            const std::string number = field(line, "multipv");
            if (++reply.lines != (number.empty() ? 1 : std::atoi(number.c_str()))) {
                error = "lines out of order: " + line;
                return false;
            }
            const size_t pv = line.find(" pv ");
            if (pv == std::string::npos && field(line, "depth") != "0") {
                error = "no pv: " + line;
                return false;
            }
            if (reply.lines > 1) continue;
            if (release != nullptr && !send_text(engine, release)) {
                error = "the engine no longer reads";
                return false;
            }
            reply.has_info = true;
            reply.depth = std::atoi(field(line, "depth").c_str());
            reply.mate = !field(line, "mate").empty();
            reply.score = std::atoi((reply.mate ? field(line, "mate") : field(line, "cp")).c_str());
            if (pv != std::string::npos) reply.pv = line.substr(pv + 4, line.find(' ', pv + 4) - pv - 4);
        } else if (line.rfind("bestmove ", 0) == 0) {
            reply.move = line.substr(9, line.find(' ', 9) - 9);
            return true;
        } else {
            error = "unexpected line: " + line;
            return false;
        }
    }
}

// The mate distance in moves that a centipawn mate score stands for: a side
// mated at ply p scores 15000 - 15 p, the root moves being ply 1.
int mate_moves(int cp) {
    const int ply = (15000 - std::abs(cp)) / 15;
    return cp > 0 ? (ply + 1) / 2 : -(ply / 2);
}

// "" when zelk-uci's reply gives zelk's move and score, else what differs.
std::string compare(const Reply& zelk, const Reply& standard) {
    if (standard.move != zelk.move) return "bestmove " + standard.move + ", zelk plays " + zelk.move;
    if (zelk.move == "0000") {
        // zelk writes no info line; zelk-uci a depth-0 one.
        if (zelk.has_info || !standard.has_info || standard.depth != 0) return "the no-move replies differ";
        return "";
    }
    if (!zelk.has_info || !standard.has_info) return "an info line is missing";
    if (standard.pv != zelk.move || zelk.pv != zelk.move) return "pv is not the bestmove";
    if (standard.depth != zelk.depth) return "depth " + std::to_string(standard.depth);
    const bool zelk_mate = std::abs(zelk.score) > 13999;
    if (standard.mate != zelk_mate) return "mate form for cp " + std::to_string(zelk.score);
    const int expected = zelk_mate ? mate_moves(zelk.score) : zelk.score;
    if (standard.score != expected) {
        return "score " + std::to_string(standard.score) + ", zelk " + std::to_string(zelk.score);
    }
    return "";
}

// How zelk-uci is asked for the search of a ply (zelk always gets a timed go).
struct Asking {
    const char* go;
    const char* release;  // sent once the info line has come
};
constexpr Asking ASKINGS[] = {
    {"go wtime 60000 btime 60000 winc 0 binc 0\nisready\n", nullptr},
    {"go infinite\nisready\n", "stop\n"},
    {"go ponder wtime 60000 btime 60000\n", "ponderhit\n"},
    {"go\nisready\n", nullptr},
};

// A game from a start ("startpos" or "fen ..."), moves chosen by the engines.
struct Game {
    std::string start;
    int max_plies;
    std::vector<std::string> failures{};
    int plies = 0;
    std::string moves{};
    std::string end{};  // how it ended
    int multipv = 1;    // zelk-uci's MultiPV
};

// The tracking of the game in this process (generate_moves and make_move on
// local positions) takes this lock, so that games can run side by side.
std::mutex tracking_lock;

// A key of what a repetition compares: board, side, castling and en passant.
std::string repetition_key(const Position& pos) {
    return std::string(reinterpret_cast<const char*>(pos.board), sizeof pos.board) +
           static_cast<char>(pos.side_and_castling) + static_cast<char>(pos.ep_square);
}

// Plays the move text on pos; false when it is no legal move there.
bool play_on(Position& pos, const std::string& text) {
    Move wanted{};
    text_to_move(text.c_str(), wanted);
    MoveList list;
    generate_moves(pos, list);
    const int index = find_move(wanted, list);
    if (index < 0) return false;
    make_move(pos, list.moves[index]);
    return true;
}

void play_game(Game& game) {
    LineChild zelk;
    LineChild standard;
    if (!start_child(zelk, ZELK_BINARY) || !start_child(standard, ZELK_UCI_BINARY)) {
        game.failures.push_back("the engines could not be started");
        return;
    }
    Position pos;
    {
        const std::lock_guard<std::mutex> guard(tracking_lock);
        ensure_engine();
        const std::string fen = game.start == "startpos" ? START_FEN : game.start.substr(4);
        pos = position_from_fen(fen);
        for (size_t at = 0; at < game.moves.size(); at += 5) {
            if (!play_on(pos, game.moves.substr(at + 1, 4))) game.failures.push_back("bad opening" + game.moves);
        }
    }
    std::map<std::string, int> seen;
    std::string line;
    if (!send_text(zelk, "isready\n") || !read_line(zelk, line, REPLY_TIMEOUT_MS) || line != "readyok" ||
        !send_text(standard, "uci\nucinewgame\nsetoption name MultiPV value " + std::to_string(game.multipv) + "\n")) {
        game.failures.push_back("no start");
        return;
    }
    while (line != "uciok") {
        if (!read_line(standard, line, REPLY_TIMEOUT_MS)) {
            game.failures.push_back("no uciok");
            return;
        }
    }
    for (; game.plies < game.max_plies; ++game.plies) {
        const std::string position = "position " + game.start + (game.moves.empty() ? "" : " moves" + game.moves);
        const Asking& asking = ASKINGS[game.plies % 4];
        Reply zelk_reply;
        Reply standard_reply;
        std::string error;
        const std::string where = "ply " + std::to_string(game.plies) + " of " + position + ": ";
        if (!send_text(zelk, position + "\ngo wtime 60000 btime 60000\n") ||
            !send_text(standard, position + "\n" + asking.go) || !read_reply(zelk, zelk_reply, error) ||
            !read_reply(standard, standard_reply, error, asking.release)) {
            game.failures.push_back(where + error);
            return;
        }
        const std::string difference = compare(zelk_reply, standard_reply);
        if (!difference.empty()) game.failures.push_back(where + difference);
        if (zelk_reply.move != "0000") {
            MoveList legal;
            {
                const std::lock_guard<std::mutex> guard(tracking_lock);
                generate_moves(pos, legal);
            }
            const int wanted = std::min(game.multipv, static_cast<int>(legal.move_count));
            if (standard_reply.lines != wanted)
                game.failures.push_back(where + std::to_string(standard_reply.lines) + " lines, not " +
                                        std::to_string(wanted));
        }
        const bool asked_ready = std::string(asking.go).find("isready") != std::string::npos;
        // A search that ends at once (no legal move) can write its bestmove
        // before the isready behind its go is read; readyok then follows it.
        if (asked_ready && standard_reply.readyok == 0 && read_line(standard, line, REPLY_TIMEOUT_MS) &&
            line == "readyok")
            standard_reply.readyok = 1;
        if (standard_reply.readyok != (asked_ready ? 1 : 0)) game.failures.push_back(where + "readyok not in its place");
        if (zelk_reply.move == "0000") {
            game.end = "no move";
            break;
        }
        game.moves += " " + zelk_reply.move;
        // The game ends as a game does: a third repetition, the fifty-move
        // rule, or only the kings left.
        const std::lock_guard<std::mutex> guard(tracking_lock);
        if (!play_on(pos, zelk_reply.move)) {
            game.failures.push_back(where + zelk_reply.move + " is not legal");
            return;
        }
        if (++seen[repetition_key(pos)] == 3) {
            game.end = "repetition";
            break;
        }
        if (pos.halfmove_clock >= 100) {
            game.end = "fifty moves";
            break;
        }
        if (count_slots(pos.white_squares) + count_slots(pos.black_squares) == 2) {
            game.end = "kings only";
            break;
        }
    }
    if (game.end.empty()) game.end = "ply limit";
    (void)send_text(zelk, "quit\n");
    (void)send_text(standard, "quit\n");
    for (LineChild* engine : {&zelk, &standard}) {
        const ProcessResult end = finish_child(*engine, REPLY_TIMEOUT_MS);
        if (end.status != 0 || !end.err.empty()) game.failures.push_back("ending: " + describe(end));
    }
}

// Plays the games, GAMES_AT_ONCE side by side (each keeps two programs
// busy), and checks each.
constexpr size_t GAMES_AT_ONCE = 2;
void play_games(std::vector<Game>& games) {
    for (size_t first = 0; first < games.size(); first += GAMES_AT_ONCE) {
        std::vector<std::thread> threads;
        for (size_t g = first; g < games.size() && g < first + GAMES_AT_ONCE; ++g)
            threads.emplace_back(play_game, std::ref(games[g]));
        for (std::thread& thread : threads) thread.join();
    }
    for (const Game& game : games) {
        SCOPED_TRACE("game from " + game.start);
        EXPECT_GT(game.plies + (game.end == "no move" ? 1 : 0), 0);
        for (const std::string& failure : game.failures) ADD_FAILURE() << failure;
        std::printf("%s: %d plies, %s:%s\n", game.start.c_str(), game.plies, game.end.c_str(), game.moves.c_str());
    }
}

// Set-up positions, each played on for a few moves or to its end: a
// promotion, pawn endings with either side to move, mates in one for and
// against the side to move, castling and en passant rights, a middlegame.
TEST(StandardSameMove, SetUpPositionsPlayedOn) {
    std::vector<Game> games = {
        {"fen 8/P7/8/8/8/8/8/K6k w - - 0 1", 8},
        {"fen 4k3/8/1p1p1p2/p1p1p1p1/P1P1P1P1/1P1P1P2/8/4K3 b - - 0 1", 8},
        {"fen r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 8},
        {"fen 7k/8/8/8/8/1r6/r7/7K w - - 0 1", 8},
        {"fen 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", 8},
        {"fen r3k2r/ppp2ppp/8/3pP3/8/8/PPP2PPP/R3K2R w KQkq d6 0 1", 4},
        {"fen 2kr3r/ppp2ppp/2n5/4P3/2B5/2N2Q2/PPP2PPP/R3K2R b KQ - 3 12", 4},
        {"startpos", 4},
    };
    play_games(games);
}

// The same games with three lines a search: the first stays zelk's, and
// the searches for the others change no later move. (Each search costs
// about two and a half times as much: the games are the cheap ones; a
// whole game with three lines is among the slow tests.)
TEST(StandardSameMove, SetUpPositionsPlayedOnWithThreeLines) {
    std::vector<Game> games = {
        {"fen 8/P7/8/8/8/8/8/K6k w - - 0 1", 8},
        {"fen 4k3/8/1p1p1p2/p1p1p1p1/P1P1P1P1/1P1P1P2/8/4K3 b - - 0 1", 8},
        {"fen 7k/8/8/8/8/1r6/r7/7K w - - 0 1", 8},
        {"startpos", 2},
    };
    for (Game& game : games) game.multipv = 3;
    play_games(games);
}

// Whole games from the start and from three openings, the last one with
// three lines a search.
TEST(SlowStandardSameMove, WholeGames) {
    std::vector<Game> games = {
        {"startpos", 300},
        {"startpos moves e2e4 c7c5", 300},
        {"startpos moves d2d4 d7d5 c2c4", 300},
        {"startpos moves g1f3 g8f6 c2c4 e7e6", 300},
    };
    games.back().multipv = 3;
    // The openings are part of the start, so the moves chosen follow them.
    for (Game& game : games) {
        const size_t at = game.start.find(" moves");
        if (at == std::string::npos) continue;
        game.moves = game.start.substr(at + 6);
        game.start.erase(at);
    }
    play_games(games);
}

}  // namespace
