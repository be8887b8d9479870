// More root lines after a search: the next best root moves by their own
// exact scores, for analysis. The move chosen, its score and every later
// search are left as they are.
#include <cstring>

#include "movegen/movegen.h"
#include "search/search.h"
#include "store/store.h"
#include "uci/uci.h"

namespace {

constexpr int REPETITION_SLOT = 1;

// The line of a root move whose search just returned score with the window
// (alpha, beta): the reply's line when the score lies inside the window
// (then the reply's node improved its bound and its line is fresh), else
// the move alone.
void fill_line(RootLine& line, const Move& move, int16_t score, bool searched, int16_t alpha, int16_t beta) {
    line.moves[0] = move;
    line.length = 1;
    line.score = score;
    if (!searched || score <= alpha || score >= beta) return;
    for (int k = 1; k < pv_end[1]; ++k) line.moves[line.length++] = pv_moves[1][k];
}

}  // namespace

// Each other root move, in root-list order, is searched as think searches
// its first root move: from an empty score store, so that no line of
// another root move stands in for a search, and with the whole window until
// wanted - 1 of them are held; after that with the window closed on the
// worst one held, so that a move that cannot enter fails low at once. A move
// enters only with a strictly better score: of equal scores the earlier
// stays.
int search_root_lines(int wanted, RootLine* lines) {
    const MoveList& root = ply_moves[0];
    if (root.move_count == 0 || wanted < 1) return 0;
    lines[0].length = 0;
    for (int k = 0; k < pv_end[0]; ++k) lines[0].moves[lines[0].length++] = pv_moves[0][k];
    lines[0].score = root.moves[0].score;
    const int count = wanted < root.move_count ? wanted : root.move_count;
    if (count == 1) return 1;

    // What the searches below change that think leaves behind.
    const int kept_white_count = white_piece_count;
    const int kept_black_count = black_piece_count;
    const bool root_regular = regular_tree;
    const PathKey kept_path_key = path_key;
    const ScoreKey kept_reverse_key = reverse_path_key;

    const Position& game = *current_position;
    const bool white = side_to_move(game) == WHITE;
    const int root_white_count = count_slots(game.white_squares);
    const int root_black_count = count_slots(game.black_squares);
    Position& work = ply_positions[0];
    int held = 1;
    for (int i = 1; i < root.move_count; ++i) {
        Move move = root.moves[i];
        int16_t alpha = -ROOT_WINDOW;
        int16_t beta = ROOT_WINDOW;
        if (held == count) (white ? alpha : beta) = lines[held - 1].score;

        move.score = 0;
        path_key.key.moves[0] = move;
        reverse_path_key.moves[2] = move;
        reset_score_trees();
        white_piece_count = root_white_count;
        black_piece_count = root_black_count;
        work = game;
        make_move(work, move);
        const bool repeats = std::memcmp(work.board, position_history[REPETITION_SLOT].board, sizeof work.board) == 0;
        regular_tree = root_regular || position_is_regular(work) != 0;
        const int16_t score = repeats ? 0 : ply1_search(work, 1, alpha, beta);
        work = game;
        move.score = score;

        // A new place while there is one; else the worst held line, which
        // the move beats, drops out. The move goes behind every held line
        // at least as good.
        int at = held;
        if (held < count) {
            ++held;
        } else if (white ? score > alpha : score < beta) {
            at = count - 1;
        } else {
            continue;
        }
        while (at > 1 && (white ? score > lines[at - 1].score : score < lines[at - 1].score)) {
            lines[at] = lines[at - 1];
            --at;
        }
        fill_line(lines[at], move, score, !repeats, alpha, beta);
    }

    white_piece_count = kept_white_count;
    black_piece_count = kept_black_count;
    path_key = kept_path_key;
    reverse_path_key = kept_reverse_key;
    regular_tree = root_regular;
    return held;
}
