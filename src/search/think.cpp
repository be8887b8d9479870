// Choosing the move to play: the pending move played, the depth chosen, the
// root moves ordered and searched with a window closed on the best score so
// far, a repetition of the recent board scored as a draw, the list sorted.
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "store/store.h"
#include "uci/uci.h"

int16_t search_depth = 0;
int white_piece_count = 0;
int black_piece_count = 0;
uint64_t search_nodes = 0;

namespace {

// The board four plies back, the same side to move: a root move that
// recreates it is a repetition.
constexpr int REPETITION_SLOT = 1;

[[nodiscard]] bool is_empty_move(const Move& move) {
    static constexpr Move none{};
    return std::memcmp(&move, &none, sizeof(Move)) == 0;
}

// The root list best first for the side to move; among equal scores the
// one searched first stays first (the candidate changes only on a strictly
// better score).
void sort_root_moves(MoveList& list, bool white) {
    const int count = list.move_count;
    for (int i = 0; i + 1 < count; ++i) {
        int best = i;
        for (int j = i + 1; j < count; ++j) {
            const int16_t score = list.moves[j].score;
            if (white ? score > list.moves[best].score : score < list.moves[best].score) best = j;
        }
        if (best != i) {
            const Move swap = list.moves[i];
            list.moves[i] = list.moves[best];
            list.moves[best] = swap;
        }
    }
}

}  // namespace

// Steps, as numbered below.
void think(char* move_text) {
    search_nodes = 0;

    // 1. Bring the game up to date with its last listed move.
    if (!is_empty_move(pending_move)) play_pending_move();

    // 2-3. The side to move and its legal moves; none: no move to play.
    const Position& game = *current_position;
    // Once per search: whether the fast paths' assumptions hold in the whole tree.
    regular_tree = position_is_regular(game) != 0;
    const bool white = side_to_move(game) == WHITE;
    MoveList& root = ply_moves[0];
    generate_moves(game, root);
    if (root.move_count == 0) {
        std::memcpy(move_text, NULL_MOVE_TEXT, sizeof NULL_MOVE_TEXT);
        return;
    }

    // 4-5. Piece counts and depth: 8 plies in quiet endgames, else 7.
    white_piece_count = count_slots(game.white_squares);
    black_piece_count = count_slots(game.black_squares);
    search_depth = root_search_depth(root.move_count, white_piece_count + black_piece_count);

    // 6-8. The root copy, the root order, empty score trees.
    Position& work = ply_positions[0];
    work = game;
    order_root_moves(0);
    reset_score_trees();

    // 9. Search every root move, the window closed on the best so far.
    int16_t best = white ? -ROOT_WINDOW : ROOT_WINDOW;
    const int count = root.move_count;
    for (int i = 0; i < count; ++i) {
        Move& move = root.moves[i];
        move.score = 0;
        path_key.key.moves[0] = move;
        reverse_path_key.moves[2] = move;
        make_move(work, move);
        if (std::memcmp(work.board, position_history[REPETITION_SLOT].board, sizeof work.board) != 0) {
            move.score = white ? ply1_search(work, 1, best, ROOT_WINDOW) : ply1_search(work, 1, -ROOT_WINDOW, best);
        }
        if (white ? move.score > best : move.score < best) best = move.score;
        work = game;
    }

    // 10-11. Best first; the first move's text.
    sort_root_moves(root, white);
    move_to_text(root.moves[0], move_text);
}
