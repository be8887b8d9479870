// Search: the search functions by ply, the root move ordering and the choice
// of the move to play (think).
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

// ---------------------------------------------------------------- constants

constexpr int16_t ROOT_WINDOW = 32000;
constexpr int16_t MATE_BAND = 13999;
constexpr int FRONTIER_PLY = 5;
constexpr int LEAF_SEARCH_PLY = 6;

// ---------------------------------------------------------------- globals

extern uint32_t ply_bucket_cursor[9];  // the bucket of the move being searched at each leaf-search ply
extern uint32_t ply_move_cursor[9];    // its index inside that bucket
extern uint64_t search_nodes;          // calls of the search functions since think began

// The line each node vouches for: pv_moves[p] holds, from index p up to
// pv_end[p] (exclusive), the moves from the node being searched at ply p.
// A node starts with an empty line; a move that improves its bound takes the
// head of it, followed by the child's line. The line ends early where a
// stored score stands for a search (ply 2) or a repetition for the root
// move's search. Filling it never changes what is searched.
extern Move pv_moves[MAX_PLY][MAX_PLY];
extern uint8_t pv_end[MAX_PLY];

// Root moves to search instead of all (a front end's "searchmoves"), or
// nullptr for every legal move. The depth still follows from all of them.
extern const MoveList* root_move_filter;

// Lets a front end follow a search under way. Both are called on the
// search's thread, never below ply 2, so they cost the search nothing
// measurable; nullptr: not called.
struct SearchWatch {
    void (*root_move)(const Move& move, int number);  // each root move as it is taken up, numbered from 1
    void (*tick)();                                   // at every node of plies 1 and 2
};
extern SearchWatch search_watch;

// ---------------------------------------------------------------- search functions

// The score of a side to move with no legal move at a ply: mated nearer the
// root is worth more to the winner; a stalemate is 0.
[[nodiscard]] inline int16_t no_move_score(const Position& pos, const MoveList& list, int ply) {
    if (!list.mate_flag) return 0;
    const int mated = MATE_STEP * ply - MATE_SCORE;
    return static_cast<int16_t>(side_to_move(pos) == WHITE ? mated : -mated);
}

[[nodiscard]] inline int16_t cut_bound(bool white, int16_t alpha, int16_t beta) { return white ? beta : alpha; }

inline void pv_clear(int ply) { pv_end[ply] = static_cast<uint8_t>(ply); }
// The node's line is move alone: nothing below it is known (a leaf, a
// stored score).
inline void pv_set(int ply, const Move& move) {
    pv_moves[ply][ply] = move;
    pv_end[ply] = static_cast<uint8_t>(ply + 1);
}
// The node's line is move followed by the line of its child at ply + 1.
inline void pv_extend(int ply, const Move& move) {
    pv_moves[ply][ply] = move;
    const int end = pv_end[ply + 1];
    for (int k = ply + 1; k < end; ++k) pv_moves[ply][k] = pv_moves[ply + 1][k];
    pv_end[ply] = static_cast<uint8_t>(end);
}

// The fail-hard step every node takes after a child's score: 1 on a cut-off
// (a score equal to the bound cuts off too), after which the node returns
// cut_bound; otherwise the side to move's bound is narrowed. A score that
// narrows it lies inside the window and is exact, so the node's line becomes
// move followed by the child's; LINE_ENDS: the score comes with no line
// below the move (a leaf, a stored score).
template <bool LINE_ENDS = false>
[[nodiscard]] inline int narrow_window(bool white, int16_t score, int16_t& alpha, int16_t& beta, int ply,
                                       const Move& move) {
    if (white) {
        if (score >= beta) return 1;
        if (score <= alpha) return 0;
        alpha = score;
    } else {
        if (score <= alpha) return 1;
        if (score >= beta) return 0;
        beta = score;
    }
    if constexpr (LINE_ENDS) {
        pv_set(ply, move);
    } else {
        pv_extend(ply, move);
    }
    return 0;
}

// The first steps of every node below the root: the depth limit, the moves
// (with the mate or stalemate score when there are none), the ply's working
// copy and its ordering. 1 when there are moves to search; 0 with the node's
// score in result.
[[nodiscard]] inline int prepare_node(const Position& pos, int ply, void (*order)(int), int16_t& result) {
    pv_clear(ply);
    if (ply >= search_depth) {
        result = evaluate(pos);
        return 0;
    }
    MoveList& list = ply_moves[ply];
    generate_moves(pos, list);
    if (list.move_count == 0) {
        result = no_move_score(pos, list, ply);
        return 0;
    }
    ply_positions[ply] = pos;
    order(ply);
    return 1;
}

// The node above the nodes whose children are leaves, while one of its
// children is searched: the node, the move to the child, the lists' part of
// the node's opening tally and its general tally, each counted when its
// first child needs it and followed through the move by each child. parent
// is null elsewhere; only a regular tree sets it, as the children's figures
// rest on it.
struct LeafGrandparent {
    const Position* parent;
    const Move* move;
    bool lists_tallied;
    bool general_tallied;
    OpeningTally lists;
    GeneralTally general;
    // The node above parent and the move from it when that node carries its
    // tallies (leaf_great_grandparent), so that parent's follow from them;
    // null otherwise. Set when parent starts its children.
    const Position* above;
    const Move* above_move;
};
extern LeafGrandparent leaf_grandparent;
// The same one ply higher: the node whose children are the nodes above the
// leaf parents, while one of them is searched, with its tallies counted
// once, when a child first needs its own (only parent, move, the flags and
// the tallies are used).
extern LeafGrandparent leaf_great_grandparent;
// Whether the children of a node at ply have only leaves below them.
[[nodiscard]] inline bool above_leaf_parents(int ply) {
    return regular_tree && (ply + 2 >= search_depth || ply + 2 >= MAX_PLY - 1);
}
// Whether the children of a node at ply are the nodes above the leaf parents.
[[nodiscard]] inline bool above_leaf_grandparents(int ply) { return regular_tree && ply + 3 == search_depth; }
// Called by a node above the leaf parents as it starts its children: no
// tally counted yet, and where the node was reached from one that carries
// its tallies, which node and move that was.
inline void start_leaf_grandparent() {
    leaf_grandparent.lists_tallied = leaf_grandparent.general_tallied = false;
    leaf_grandparent.above = leaf_great_grandparent.parent;
    leaf_grandparent.above_move = leaf_great_grandparent.move;
}

// Each takes the position at its ply, the ply and the window; fail-hard,
// White maximises. The position is a ply_positions entry or the root copy.
[[nodiscard]] int16_t leaf_search(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t frontier_search(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t alpha_beta(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t ply1_search(Position& pos, int ply, int16_t alpha, int16_t beta);
[[nodiscard]] int16_t ply2_search(Position& pos, int ply, int16_t alpha, int16_t beta);

// Orders ply_moves[ply] for the root: the threat ordering, with the quiet
// moves evaluated and sorted for the side to move when no minor is in play.
void order_root_moves(int ply);

// The depth of a search from a root with move_count legal moves and
// piece_count pieces of both sides (kings included): 8 plies in quiet
// endgames, else 7.
[[nodiscard]] constexpr int16_t root_search_depth(int move_count, int piece_count) {
    return move_count <= 24 && piece_count <= 16 ? 8 : 7;
}

// Plays the pending move, searches, leaves ply_moves[0] best first with each
// move's score and writes the chosen move (or "0000") into move_text. The
// chosen move's line is pv_moves[0] up to pv_end[0] (0 with no move).
void think(char* move_text);

// ---------------------------------------------------------------- more root lines (lines.cpp)

// A root move with its White-based score and its line from the root.
struct RootLine {
    Move moves[MAX_PLY];
    int length;
    int16_t score;
};

// After think: lines[0] is the chosen move with its score and line, and
// lines[1..] the next best root moves by their own exact scores, each found
// by a search of that move alone as the first root move is searched (the
// whole window, an empty score store), best first, ties in root-list order.
// Up to wanted lines (at most the number of root moves); returns how many.
// Leaves the root list, the chosen move and every later search unchanged.
[[nodiscard]] int search_root_lines(int wanted, RootLine* lines);
