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
Move pv_moves[MAX_PLY][MAX_PLY];
uint8_t pv_end[MAX_PLY];
const MoveList* root_move_filter = nullptr;
SearchWatch search_watch = {nullptr, nullptr};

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

[[nodiscard]] bool same_move(const Move& a, const Move& b) {
    return a.from == b.from && a.to == b.to && a.promotion == b.promotion;
}

// Keeps, in generation order, the moves of list that filter names.
void keep_listed_moves(MoveList& list, const MoveList& filter) {
    int kept = 0;
    for (int i = 0; i < list.move_count; ++i) {
        for (int j = 0; j < filter.move_count; ++j) {
            if (same_move(list.moves[i], filter.moves[j])) {
                list.moves[kept++] = list.moves[i];
                break;
            }
        }
    }
    list.move_count = static_cast<uint16_t>(kept);
}

}  // namespace

// Steps, as numbered below.
void think(char* move_text) {
    search_nodes = 0;
    pv_clear(0);

    // 1. Bring the game up to date with its last listed move.
    if (!is_empty_move(pending_move)) play_pending_move();

    // 2-3. The side to move and its legal moves; none: no move to play.
    const Position& game = *current_position;
    // Whether the fast paths' assumptions hold in the whole tree; a root no
    // game reaches may still have regular children (set per root move).
    const bool root_regular = position_is_regular(game) != 0;
    regular_tree = root_regular;
    const bool white = side_to_move(game) == WHITE;
    MoveList& root = ply_moves[0];
    generate_moves(game, root);
    // A front end's list of root moves leaves the others out; the depth
    // still follows from every legal move. The root ordering puts each
    // move by itself, so ordering the kept moves keeps their order in it.
    const int legal_count = root.move_count;
    if (root_move_filter != nullptr) keep_listed_moves(root, *root_move_filter);
    if (root.move_count == 0) {
        std::memcpy(move_text, NULL_MOVE_TEXT, sizeof NULL_MOVE_TEXT);
        return;
    }

    // 4-5. Piece counts and depth: 8 plies in quiet endgames, else 7.
    white_piece_count = count_slots(game.white_squares);
    black_piece_count = count_slots(game.black_squares);
    search_depth = root_search_depth(legal_count, white_piece_count + black_piece_count);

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
        if (search_watch.root_move != nullptr) search_watch.root_move(move, i + 1);
        move.score = 0;
        path_key.key.moves[0] = move;
        reverse_path_key.moves[2] = move;
        make_move(work, move);
        const bool repeats = std::memcmp(work.board, position_history[REPETITION_SLOT].board, sizeof work.board) == 0;
        regular_tree = root_regular || position_is_regular(work) != 0;
        if (!repeats) {
            move.score = white ? ply1_search(work, 1, best, ROOT_WINDOW) : ply1_search(work, 1, -ROOT_WINDOW, best);
        }
        if (white ? move.score > best : move.score < best) {
            best = move.score;
            // Better than every move before it: the score is exact and the
            // reply's line is this move's (a repetition has none).
            if (repeats) {
                pv_set(0, move);
            } else {
                pv_extend(0, move);
            }
        }
        work = game;
    }
    regular_tree = root_regular;

    // 10-11. Best first; the first move's text.
    sort_root_moves(root, white);
    move_to_text(root.moves[0], move_text);
    // A first move whose score only met the root window improved on
    // nothing: its line is the move alone.
    if (pv_end[0] == 0 || !same_move(pv_moves[0][0], root.moves[0])) pv_set(0, root.moves[0]);
}
