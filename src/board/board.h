// Board and rules: the shared records (Square, Piece, Position, Move, MoveList),
// the square operations, the named squares, the FEN reader, the attack tests
// and making a move.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------- constants

// A square is one byte: file in bits 4-6 (0 = a .. 7 = h), rank in bits 0-2
// (0 = rank 1 .. 7 = rank 8). Bit 3 is never set on a real square, so
// SQ_NONE (0x7F) can never be mistaken for one.
using Square = uint8_t;
// A piece is one byte: kind in bits 0-2, side in bits 4-5; 0 is an empty square.
using Piece = uint8_t;

constexpr Square SQ_NONE = 127;

constexpr uint8_t KING = 1;
constexpr uint8_t QUEEN = 2;
constexpr uint8_t ROOK = 3;
constexpr uint8_t BISHOP = 4;
constexpr uint8_t KNIGHT = 5;
constexpr uint8_t PAWN = 6;
constexpr uint8_t KIND_MASK = 7;

constexpr uint8_t WHITE = 0x10;
constexpr uint8_t BLACK = 0x20;
constexpr uint8_t SIDE_MASK = 0x30;

constexpr uint8_t CASTLE_WK = 1;
constexpr uint8_t CASTLE_WQ = 2;
constexpr uint8_t CASTLE_BK = 4;
constexpr uint8_t CASTLE_BQ = 8;

constexpr int PIECE_SLOTS = 16;
constexpr uint8_t NO_CAPTURE = 16;
constexpr int MAX_MOVES = 100;

// Direction slots, shared by the move tables and the attack tests: 0 the
// knight's jumps, 1 SW, 2 W, 3 NW, 4 N, 5 NE, 6 E, 7 SE, 8 S (d and d + 4
// are opposite). SLOT_DELTA[slot] is the {file, rank} step of slots 1..8;
// KNIGHT_DELTA lists the knight's jumps in their fixed order.
constexpr int KNIGHT_SLOT = 0;
constexpr int SLOT_DELTA[9][2] = {{0, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
constexpr int KNIGHT_DELTA[8][2] = {{-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {2, -1}, {2, 1}};

// The verifying build (ZELK_VERIFY) recomputes every incremental or cached
// figure the slow way and stops the program at the first difference.
#ifdef ZELK_VERIFY
constexpr bool VERIFY_BUILD = true;
#else
constexpr bool VERIFY_BUILD = false;
#endif

// ---------------------------------------------------------------- records

// The board record, copied whole wherever a copy is needed (the game, the
// history, the per-ply stacks, the trial position). Byte layout:
//   0..63  board, indexed file * 8 + rank (a1, a2, .., a8, b1, .., h8)
//   64     side_and_castling: bits 0-3 castling rights, bits 4-5 side to move
//   65     ep_square
//   66..81 white_squares, 82..97 black_squares (slot i = square of piece i)
//   98     white_king_slot, 99 black_king_slot, 100 halfmove_clock
struct Position {
    Piece board[64];
    uint8_t side_and_castling;
    Square ep_square;
    Square white_squares[PIECE_SLOTS];
    Square black_squares[PIECE_SLOTS];
    uint8_t white_king_slot;
    uint8_t black_king_slot;
    uint8_t halfmove_clock;
};
static_assert(sizeof(Position) == 101);
static_assert(offsetof(Position, side_and_castling) == 64);
static_assert(offsetof(Position, white_squares) == 66);
static_assert(offsetof(Position, black_squares) == 82);
static_assert(offsetof(Position, halfmove_clock) == 100);
static_assert(std::is_trivially_copyable_v<Position>);

// One move: 5 bytes of squares and slots, one padding byte kept zero, and a
// signed 16-bit score. Two moves are "the same move" when from, to and
// promotion agree; slots and score are carried along for speed and ordering.
struct Move {
    Square from;
    Square to;
    uint8_t slot;           // mover's piece-list slot
    uint8_t captured_slot;  // opponent's slot of the piece taken, NO_CAPTURE if none
    uint8_t promotion;      // QUEEN, ROOK, BISHOP, KNIGHT or 0
    uint8_t pad;            // always 0
    int16_t score;
};
static_assert(sizeof(Move) == 8);
static_assert(offsetof(Move, score) == 6);
static_assert(std::is_trivially_copyable_v<Move>);

struct MoveList {
    uint16_t move_count;
    uint8_t mate_flag;   // side to move is in check and has no legal move
    uint8_t check_flag;  // side to move is in check
    Move moves[MAX_MOVES];
};
static_assert(sizeof(MoveList) == 804);
static_assert(offsetof(MoveList, moves) == 4);

// ---------------------------------------------------------------- named squares

constexpr Square SQ_E1 = 0x40;
constexpr Square SQ_E8 = 0x47;
constexpr Square SQ_B1 = 0x10;
constexpr Square SQ_C1 = 0x20;
constexpr Square SQ_G1 = 0x60;
constexpr Square SQ_H1 = 0x70;
constexpr Square SQ_B8 = 0x17;
constexpr Square SQ_C8 = 0x27;
constexpr Square SQ_G8 = 0x67;
constexpr Square SQ_H8 = 0x77;

// ---------------------------------------------------------------- square operations

[[nodiscard]] constexpr int square_file(Square sq) { return sq >> 4; }
[[nodiscard]] constexpr int square_rank(Square sq) { return sq & 7; }
[[nodiscard]] constexpr Square make_square(int file, int rank) {
    return static_cast<Square>(((file << 4) | rank) & 0xFF);
}
// board_index by table: one load where the hot paths convert squares.
struct BoardIndexTable {
    uint8_t index[256];
};
constexpr BoardIndexTable build_board_index_table() {
    BoardIndexTable table{};
    for (int sq = 0; sq < 256; ++sq) table.index[sq] = static_cast<uint8_t>((sq >> 4) * 8 + (sq & 7));
    return table;
}
inline constexpr BoardIndexTable BOARD_INDEX = build_board_index_table();
[[nodiscard]] constexpr int board_index(Square sq) { return BOARD_INDEX.index[sq]; }

// The square reached by the two deltas, SQ_NONE off the board; the file is
// tested before the rank.
[[nodiscard]] constexpr Square square_offset(Square sq, int file_delta, int rank_delta) {
    const int file = square_file(sq) + file_delta;
    if (file < 0 || file > 7) return SQ_NONE;
    const int rank = square_rank(sq) + rank_delta;
    if (rank < 0 || rank > 7) return SQ_NONE;
    return make_square(file, rank);
}

[[nodiscard]] constexpr uint8_t piece_kind(Piece p) { return p & KIND_MASK; }
[[nodiscard]] constexpr uint8_t piece_side(Piece p) { return p & SIDE_MASK; }
[[nodiscard]] constexpr uint8_t side_to_move(const Position& pos) { return pos.side_and_castling & SIDE_MASK; }
// Every side value but WHITE counts as Black.
[[nodiscard]] constexpr uint8_t opponent_of(uint8_t side) { return side == WHITE ? BLACK : WHITE; }

[[nodiscard]] constexpr Piece piece_on(const Position& pos, Square sq) { return pos.board[board_index(sq)]; }

[[nodiscard]] constexpr Square king_square(const Position& pos, uint8_t side) {
    return side == WHITE ? pos.white_squares[pos.white_king_slot] : pos.black_squares[pos.black_king_slot];
}
[[nodiscard]] inline Square* own_squares(Position& pos) {
    return side_to_move(pos) == WHITE ? pos.white_squares : pos.black_squares;
}
[[nodiscard]] inline const Square* own_squares(const Position& pos) {
    return side_to_move(pos) == WHITE ? pos.white_squares : pos.black_squares;
}
[[nodiscard]] inline Square* opponent_squares(Position& pos) {
    return side_to_move(pos) == WHITE ? pos.black_squares : pos.white_squares;
}
[[nodiscard]] inline const Square* opponent_squares(const Position& pos) {
    return side_to_move(pos) == WHITE ? pos.black_squares : pos.white_squares;
}

// Number of occupied slots (not SQ_NONE) of a piece list, kings and pawns included.
[[nodiscard]] int count_slots(const Square* squares);

// ---------------------------------------------------------------- FEN reader (fen.cpp)

// The standard start position.
inline constexpr const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Sets up current_position from a zero-terminated FEN text; 1 on success, 0
// when the text is rejected (or current_position does not exist yet). Slots
// follow the order in which the text names the pieces.
[[nodiscard]] int read_fen(const char* text);

// Room for any FEN text write_fen writes, with its terminator.
constexpr size_t FEN_WRITE_SIZE = 96;
// Writes pos as a FEN text with the given fullmove number (the position does
// not keep one). An en passant square off the board is written as "-".
void write_fen(const Position& pos, int fullmove, char (&text)[FEN_WRITE_SIZE]);

// Debug check that board bytes and piece lists agree (every listed square
// holds a piece of its side, every piece is listed once, king slots point at
// kings when present). Always 1 for positions the engine builds.
[[nodiscard]] int position_is_ok(const Position& pos);

// ---------------------------------------------------------------- regular positions (regular.cpp)

// 1 when pos has what every position of a game from the start position has,
// else 0: side bits WHITE or BLACK and lists that agree with the board
// (position_is_ok); exactly one king a side, in its king slot; the side not
// to move not in check (which rules out adjacent kings); no pawn on the
// first or last rank; at most 8 pawns a side and no more promoted pieces
// than pawns gone; an en passant square only on the side's sixth rank,
// empty, behind an enemy pawn, with the square that pawn came from empty;
// each castling right with its king and that corner's rook at home.
// Legal moves keep every one of these: no king can be taken when the side
// not to move is never in check, every pawn that reaches the last rank
// promotes, make_move sets the en passant square only behind a double step
// and clears a right when its king or rook leaves or is taken at home.
[[nodiscard]] int position_is_regular(const Position& pos);

// Whether the tree being searched grows from a regular position, so that
// every node of it is regular too: set at the root of every search
// (regular_tree = position_is_regular(root)) and, below a root that is not
// regular, for each root move's subtree from the position after the move
// (an en passant square or castling right no game leaves can be gone after
// it); the root's value again once the root moves are searched. Every
// shortcut that takes a
// figure from the node above (the check status after a move, kept king
// steps, a legal-move answer shared by siblings, tallies carried from the
// parent) or that relies on a property of the list above is taken only when
// it is set; a position the engine accepts but no game reaches gets the full
// tests. False until the first search.
extern bool regular_tree;

// ---------------------------------------------------------------- attack tests (attacks.cpp)

// A ray or the knight jumps of one square as board indexes, nearest first.
struct IndexRay {
    uint8_t count;
    uint8_t index[8];
};
// squares[board index][slot]: slots 1..8 the queen rays, slot 0 the knight
// jumps, in the order of move_tables' queen and knight entries.
struct AttackRays {
    IndexRay squares[64][9];
};
extern const AttackRays& attack_rays;
// dir[a][b]: the queen-ray slot (1..8) leading from board index a to board
// index b, 0 when they share no file, rank or diagonal or are the same index.
struct LineDirections {
    uint8_t dir[64][64];
};
extern const LineDirections& line_directions;

// AttackInfo bit layout: 0-3 count, 4-7 first direction, 8-15 first square,
// 16-19 second direction (sliders only), 20-27 second square.
using AttackInfo = uint32_t;

// 1 when a piece of the side not to move attacks sq, else 0 (0 for SQ_NONE).
[[nodiscard]] int is_attacked(const Position& pos, Square sq);
// The attackers of sq by the side not to move, at most one knight counted.
[[nodiscard]] AttackInfo attackers_of(const Position& pos, Square sq);
// Sets mask[slot] = 1 for every move-table slot the piece of the side to move
// on sq may not use because it is pinned to its own king; never clears a flag.
void pin_mask(const Position& pos, Square sq, uint16_t mask[9]);
// The board indexes (bit i: index i) of the pieces pin_mask would restrict:
// the first piece on a line from the king of the side to move, with an enemy
// slider of that line behind it. 0 without a king.
[[nodiscard]] uint64_t pinned_pieces(const Position& pos);
// The attacks on sq from the side not to move once defender is to move in a
// position with pos's board: bit d (1..8) when the nearest piece on queen
// ray d attacks sq, bit 0 when a knight does. 0 for SQ_NONE.
[[nodiscard]] uint16_t attack_bits(const Position& pos, Square sq, uint8_t defender);
// What keeps sq's attack status from a position on another board: attacked
// is is_attacked with defender to move; when it is 1, first and second are
// the squares of two attacks (a ray from sq up to its attacker, or a
// knight's square; the same one twice when there is only one), and when it
// is 0 both are every ray from sq up to its nearest piece and the knight
// jumps. On a board that differs from pos on no square of first, or on no
// square of second, is_attacked with defender to move is attacked again.
// bits is attack_bits(pos, sq, defender), for is_attacked_after otherwise.
struct AttackHold {
    uint64_t first;  // bit i: board index i
    uint64_t second;
    uint16_t bits;
    uint8_t attacked;
};
[[nodiscard]] AttackHold attack_hold(const Position& pos, Square sq, uint8_t defender);
// is_attacked(after, sq), where after is before with move played and the
// board changed only on move's two squares (no castling, no en passant) and
// bits is attack_bits(before, sq, side_to_move(after)): only the rays and
// jumps through the two squares are read again.
[[nodiscard]] int is_attacked_after(const Position& after, Square sq, uint16_t bits, const Move& move);
// attackers_of(after, king of the side to move), read from the move before
// it: after = before with last played, the side to move in after not in
// check in before (as after any legal move in a regular tree; with a second
// king outside the king slot a check can outlast a move, so the search
// calls it only when regular_tree is set).
[[nodiscard]] AttackInfo checkers_after(const Position& before, const Position& after, const Move& last);

// ---------------------------------------------------------------- slider reach by table (sliders.cpp)

// A rook's or bishop's reach from a board index on a board whose occupied
// squares are occupied (bit i: board index i): each of its rays up to and
// including the nearest occupied square, the whole ray when it has none. The
// occupancy of the lines' inner squares is hashed by a multiply and a shift
// to an entry of the square's part of one shared table (841 KiB).
struct SliderEntry {
    uint64_t mask;    // the lines without their edge squares
    uint64_t factor;
    uint64_t* reach;  // this square's part of slider_reach_table
    uint8_t shift;
};
constexpr uint32_t SLIDER_REACH_ENTRIES = 102400 + 5248;
extern SliderEntry rook_entries[64];
extern SliderEntry bishop_entries[64];
extern uint64_t slider_reach_table[SLIDER_REACH_ENTRIES];
// True once the tables are filled (before main).
extern const bool slider_tables_ready;

[[nodiscard]] inline uint64_t rook_reach(int index, uint64_t occupied) {
    const SliderEntry& e = rook_entries[index];
    return e.reach[((occupied & e.mask) * e.factor) >> e.shift];
}
[[nodiscard]] inline uint64_t bishop_reach(int index, uint64_t occupied) {
    const SliderEntry& e = bishop_entries[index];
    return e.reach[((occupied & e.mask) * e.factor) >> e.shift];
}
// The same by walking the rays, for the tests and the verifying build.
[[nodiscard]] uint64_t slow_rook_reach(int index, uint64_t occupied);
[[nodiscard]] uint64_t slow_bishop_reach(int index, uint64_t occupied);

// ---------------------------------------------------------------- making a move (make_move.cpp)

// Plays a generated move on pos in place. There is no unmake: callers copy.
void make_move(Position& pos, const Move& move);
