// zelk-uci's reports of a search: progress while it runs (the root move
// taken up, the nodes once a second), then the info line of each line asked
// for and the bestmove with the move to ponder on.
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "movegen/movegen.h"
#include "search/search.h"
#include "standard_uci/standard_uci.h"
#include "uci/uci.h"

namespace {

using Clock = std::chrono::steady_clock;

// Short searches stay quiet: nothing is reported before the first second.
constexpr auto QUIET_TIME = std::chrono::seconds(1);
constexpr auto PROGRESS_INTERVAL = std::chrono::seconds(1);

// The worker's own: the search under way.
Clock::time_point search_start;
Clock::time_point next_progress;
RootLine lines[MAX_MOVES];

[[nodiscard]] uint64_t elapsed_micros(Clock::time_point now) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - search_start).count());
}

// The nodes, the speed and the time so far, as an info line ends them.
void format_counts(char* text, size_t size, Clock::time_point now) {
    const uint64_t micros = elapsed_micros(now);
    const uint64_t nodes = search_nodes;
    const uint64_t nps = micros > 0 ? nodes * 1000000 / micros : 0;
    std::snprintf(text, size, "nodes %" PRIu64 " nps %" PRIu64 " time %" PRIu64, nodes, nps, micros / 1000);
}

void on_root_move(const Move& move, int number) {
    const Clock::time_point now = Clock::now();
    if (now - search_start < QUIET_TIME) return;
    char text[MOVE_TEXT_SIZE];
    move_to_text(move, text);
    reply_format("info currmove %s currmovenumber %d\n", text, number);
}

void on_tick() {
    const Clock::time_point now = Clock::now();
    if (now < next_progress) return;
    next_progress = now + PROGRESS_INTERVAL;
    char counts[96];
    format_counts(counts, sizeof counts, now);
    reply_format("info depth %d %s\n", static_cast<int>(search_depth), counts);
}

// The mate distance of a reported score in moves, signed for the side to
// move (2: it mates in two; -1: it is mated after one move), or 0 when the
// score is no mate score.
[[nodiscard]] int mate_in_moves(int16_t score) {
    const int magnitude = score < 0 ? -score : score;
    if (magnitude <= MATE_BAND || magnitude > MATE_SCORE) return 0;
    // The ply at which a side is mated, the root moves being ply 1: odd
    // plies mate the opponent, even ones the side to move.
    const int ply = (MATE_SCORE - magnitude) / MATE_STEP;
    return score > 0 ? (ply + 1) / 2 : -(ply / 2);
}

// "info depth D [multipv K] score ... nodes N nps X time T pv M1 M2 ...".
void report_line(const RootLine& line, int number, bool numbered, const char* counts) {
    // The score for the side to move, negated on 16 bits for Black.
    const bool white = side_to_move(*current_position) == WHITE;
    const int16_t score = white ? line.score : static_cast<int16_t>(-line.score);
    const int mate = mate_in_moves(score);
    char score_text[24];
    if (mate != 0) {
        std::snprintf(score_text, sizeof score_text, "mate %d", mate);
    } else {
        std::snprintf(score_text, sizeof score_text, "cp %d", static_cast<int>(score));
    }
    char number_text[24] = "";
    if (numbered) std::snprintf(number_text, sizeof number_text, "multipv %d ", number);
    char pv[MAX_PLY * MOVE_TEXT_SIZE] = "";
    size_t used = 0;
    for (int k = 0; k < line.length; ++k) {
        if (k > 0) pv[used++] = ' ';
        move_to_text(line.moves[k], pv + used);
        used += std::strlen(pv + used);
    }
    reply_format("info depth %d %sscore %s %s pv %s\n", static_cast<int>(search_depth), number_text, score_text,
                 counts, pv);
}

}  // namespace

void search_and_report(int multipv, char (&bestmove_line)[32]) {
    char move_text[MOVE_TEXT_SIZE];
    search_start = Clock::now();
    next_progress = search_start + QUIET_TIME;
    search_watch = {on_root_move, on_tick};
    think(move_text);
    const int count = search_root_lines(multipv, lines);
    search_watch = {nullptr, nullptr};

    const MoveList& root = ply_moves[0];
    if (root.move_count == 0) {
        reply_text(root.mate_flag ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
        std::snprintf(bestmove_line, sizeof bestmove_line, "bestmove %.7s\n", move_text);
        return;
    }
    char counts[96];
    format_counts(counts, sizeof counts, Clock::now());
    for (int k = 0; k < count; ++k) report_line(lines[k], k + 1, multipv > 1, counts);

    // The reply the line expects is the move to ponder on.
    if (lines[0].length >= 2) {
        char ponder[MOVE_TEXT_SIZE];
        move_to_text(lines[0].moves[1], ponder);
        // A move's text is at most 5 characters ("e7e8q"): the line fits in 32 bytes.
        std::snprintf(bestmove_line, sizeof bestmove_line, "bestmove %.5s ponder %.5s\n", move_text, ponder);
    } else {
        std::snprintf(bestmove_line, sizeof bestmove_line, "bestmove %.7s\n", move_text);
    }
}
