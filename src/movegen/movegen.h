// Move generation and ordering: the engine tables allocated at the first
// "isready", the precomputed move tables, the legal move generator, the
// legal-move test and the capture / threat orderings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------- constants

constexpr int MAX_PLY = 9;
constexpr int HISTORY_SLOTS = 6;
constexpr int NEWEST_SLOT = 4;
constexpr int PLY_BUCKETS = 19;
constexpr int ORDER_BUCKET_COUNT = 26;
constexpr int QUIET_BUCKET = 18;

// ---------------------------------------------------------------- move tables

// The targets of one piece kind from one square in one direction slot, on an
// empty board, nearest first. Rays stop at the edge, so walkers never test it.
struct MoveRay {
    uint8_t count;       // 0..8
    Square squares[8];   // only the first count entries are meaningful
};
static_assert(sizeof(MoveRay) == 9);

// move_tables->rays[kind - 1][file][rank][slot]. Slots: 0 knight jumps,
// 1 SW, 2 W, 3 NW, 4 N, 5 NE, 6 E, 7 SE, 8 S (d and d + 4 are opposite).
// King: one neighbour per direction, plus the castling destination as a
// second square of slots 2 and 6 on e1 and e8. Knight: slot 0 in the order
// (-1,-2) (-1,+2) (+1,-2) (+1,+2) (-2,-1) (-2,+1) (+2,-1) (+2,+1).
// Pawn (both colours): slot 4 up (two squares from rank 2), 3 / 5 up-west /
// up-east, slot 8 down (two squares from rank 7), 1 / 7 down-west / down-east;
// a pawn on rank 1 has only slot 4, one on rank 8 only slot 8.
// Example: the queen on d4 has slot 1 = [c3, b2, a1], slot 4 = [d5, d6, d7, d8].
struct MoveTables {
    MoveRay rays[6][8][8][9];
};

[[nodiscard]] inline const MoveRay& move_ray(const MoveTables& tables, int kind, Square sq, int slot) {
    return tables.rays[kind - 1][square_file(sq)][square_rank(sq)][slot];
}

// A set of ordering buckets: PLY_BUCKETS per ply in ply_buckets.
struct BucketSet {
    MoveList lists[PLY_BUCKETS];
};

// ---------------------------------------------------------------- engine tables (tables.cpp)

// All absent (null) until init_engine has run at the first "isready".
extern MoveTables* move_tables;
extern Position* current_position;   // the game position
extern Position* position_history;   // HISTORY_SLOTS positions, slot 4 newest
extern MoveList* root_moves;         // legal moves while a position line is read
extern MoveList* probe_moves;        // scratch of has_legal_move for the evaluations
extern Position* ply_positions;      // MAX_PLY working positions, one per ply
extern MoveList* ply_moves;          // MAX_PLY move lists, one per ply
extern BucketSet* ply_buckets;       // MAX_PLY bucket sets of the leaf search
extern MoveList* order_buckets;      // ORDER_BUCKET_COUNT lists shared by the orderings

// Allocates every engine table in its fixed order and builds move_tables;
// 1 on success, 0 at the first failed allocation (what was allocated stays).
[[nodiscard]] int init_engine();
[[nodiscard]] int alloc_search_tables();
// Fills the 9 slots of move_tables->rays[kind_index][file][rank]; returns 1.
[[nodiscard]] int build_move_table(int kind_index, int file, int rank);

// Zero-filled allocation used for every engine table. For tests:
// alloc_fail_at = n makes the n-th call after it was set fail (0: never).
[[nodiscard]] void* engine_alloc(size_t size);
extern int alloc_fail_at;

// Frees every engine table and sets the pointers back to absent. The engine
// never calls it; tests and fuzz targets use it to start a session afresh.
void free_engine();

// ---------------------------------------------------------------- generator (generate.cpp)

// Fills list with every legal move of the side to move in generation order
// (piece-list slot, then table slot, then distance) and sets the flags.
void generate_moves(const Position& pos, MoveList& list);
// generate_moves(pos, list).move_count, without storing the moves.
[[nodiscard]] int count_moves(const Position& pos);

// The rank test of an en passant capture by the pawn on from onto the en
// passant square: 1 when taking would expose the mover's king along the rank.
[[nodiscard]] int ep_rank_exposed(const Position& pos, Square from);

// Staged generation at the nodes whose children are leaves: the captures
// and promotions first, straight into their buckets, the quiet moves only
// when the node is still searching after them. Each stage gives exactly the
// moves generate_moves and bucket_list would put into those buckets, in the
// same order.
struct QuietStage {
    uint64_t pinned;  // pinned_pieces of the position, found by the first stage
    uint64_t own;     // the squares of the mover's pieces (bit i: board index i)
    uint64_t all;     // the squares of every piece
    uint64_t theirs;  // the squares of the other side's pieces
    uint8_t kinds[16];  // the kind of the mover's piece in each slot, 0 for an empty slot
};
// Fills buckets 0..QUIET_BUCKET - 1 of buckets (every promotion into bucket
// 2) and returns their number of moves, or -1 (the buckets then undefined)
// when the position needs the full generation: the side to move in check, a
// list entry on an empty square, a pawn on the first or last rank, a pawn
// within reach of an en passant square that is occupied, off its rank or
// straight ahead of it, a capture that would be ordered as quiet, or more
// moves possible than the list holds (its cap and cut of promotions would act).
// With promotions_by_kind, the promotions go to their buckets by kind as
// order_moves puts them (queen promotions into 2, the others into 10), and
// the buckets are those order_moves fills.
[[nodiscard]] int generate_capture_stage(const Position& pos, BucketSet& buckets, QuietStage& next,
                                         bool promotions_by_kind = false);
// After generate_capture_stage succeeded on pos: fills quiet with the moves
// of bucket QUIET_BUCKET, flags 0, and returns their number.
int generate_quiet_stage(const Position& pos, const QuietStage& state, MoveList& quiet);
// The quiet stage one piece at a time: the quiet moves of the mover's piece
// in slot (none for an empty slot) stored from quiet.moves[count] on, in
// generate_quiet_stage's order; returns the new count. Only the moves are
// written, not the header. Called for slots 0..15 in turn, it stores exactly
// what generate_quiet_stage stores.
int generate_piece_quiets(const Position& pos, const QuietStage& state, int slot, MoveList& quiet, int count);

// ---------------------------------------------------------------- perft (perft.cpp)

// The leaves of the legal move tree depth plies below pos (1 at depth 0);
// each move is played on a copy.
[[nodiscard]] uint64_t perft(const Position& pos, int depth);

// ---------------------------------------------------------------- legal-move test (generate.cpp)

// Header only: move_count 1 when the side to move has a legal move, else 0;
// mate_flag and check_flag as generate_moves would set them.
void has_legal_move(const Position& pos, MoveList& list);
// has_legal_move on probe_moves for the evaluations, which call it at every
// leaf: its records are zero from allocation and nothing ever writes them,
// so only the header is written and the clear of 800 bytes is skipped.
void probe_legal_move(const Position& pos);
// probe_legal_move(after), where after is before with last played and the
// side that did not move in before was not in check there, and checkers is
// checkers_after(before, after, last), the king's attackers in after. The
// search asks it only below a regular root (regular_tree), where that always
// holds.
void probe_legal_move_after(const Position& before, const Position& after, const Move& last, AttackInfo checkers);
inline void probe_legal_move_after(const Position& before, const Position& after, const Move& last) {
    probe_legal_move_after(before, after, last, checkers_after(before, after, last));
}
// 1 when the answer the children of the node named by set_probe_parent
// share says that after (before with last played, its side to move not in
// check) has a legal move; 0 when it cannot tell.
[[nodiscard]] bool child_keeps_move(const Position& before, const Position& after, const Move& last);
// The same for a move last that takes nothing, without the child.
[[nodiscard]] bool quiet_child_keeps_move(const Position& before, const Move& last);
// Names the node whose children are scored next (null: none), so that
// probe_legal_move_after(*parent, child, move) can answer from a piece of
// the children's mover that no move of the node takes its move from. The
// node must stay unchanged while it is named.
void set_probe_parent(const Position* parent);

// ---------------------------------------------------------------- capture buckets (order.cpp)

extern const int32_t PROMOTION_ORDER[8];
extern const int32_t CAPTURE_ORDER[7][7];

// The kind of the opponent's piece in captured_slot of pos (the side not to
// move), 0 when there is none: no capture, an empty slot or an empty square.
[[nodiscard]] int victim_kind(const Position& pos, uint8_t captured_slot);
// Copies order_buckets, bucket 0 first, back into list until its move_count
// moves are written.
void copy_back_buckets(MoveList& list);

// Reorders ply_moves[ply] in place by capture and promotion buckets through
// order_buckets 0..18; stable within a bucket.
void order_moves(int ply);
// Distributes ply_moves[ply] into ply_buckets[ply] (every promotion into
// bucket 2) and copies nothing back.
void bucket_moves(int ply);
// bucket_moves on any position, list and bucket set.
void bucket_list(const Position& pos, const MoveList& list, BucketSet& buckets);

// ---------------------------------------------------------------- threat ordering (threat.cpp)

// Scratch position the orderings play moves on: the root ordering every
// move, the threat ordering castling, en passant and promotions.
extern Position trial_position;

// The last threat bucket: quiet moves that meet or make no threat.
constexpr int THREAT_REST_BUCKET = 24;

// The classification shared by the threat and the root ordering: builds the
// threat records of ply_positions[ply], clears the 26 order_buckets and
// appends each move of ply_moves[ply], in list order, to its bucket 0..24.
// The attacks after a move are read from square sets of the position; a
// castling, en passant or promotion move is played on trial_position. When
// quiet_score is given and the opponent has no bishop or knight and none of
// the mover's is attacked, every move is played there and every move of
// bucket 24 first gets quiet_score(position after the move) as its score.
void distribute_threat_moves(int ply, int16_t (*quiet_score)(const Position&));
// Reorders ply_moves[ply] in place by checks, captures and threats.
void order_ply_moves(int ply);
