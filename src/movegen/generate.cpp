// The legal move generator: one walk over the mover's piece list, the move
// table slots and their targets, settling legality as it goes (pins, check
// evasions, king safety, castling, en passant), and the legal-move test,
// which is the same walk stopped at the first legal move.
#include <bit>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "movegen/movegen.h"

namespace {

// Promotions are stored in this order.
constexpr uint8_t PROMOTIONS[4] = {QUEEN, ROOK, BISHOP, KNIGHT};

// The move-table slots a kind can use, in ascending order; the others are
// empty for that kind (or, for a pawn, belong to the other colour), so the
// walk need not look at them.
struct KindSlots {
    uint8_t count;
    uint8_t slots[8];
};
constexpr KindSlots KIND_SLOTS[8] = {
    {0, {}},
    {8, {1, 2, 3, 4, 5, 6, 7, 8}},  // king
    {8, {1, 2, 3, 4, 5, 6, 7, 8}},  // queen
    {4, {2, 4, 6, 8}},              // rook
    {4, {1, 3, 5, 7}},              // bishop
    {1, {0}},                       // knight
    {3, {3, 4, 5}},                 // White pawn
    {3, {1, 7, 8}},                 // Black pawn
};

// The first slot of a piece list that holds sq, NO_CAPTURE when none does
// (with SSE2 all 16 slots compared at once).
[[nodiscard]] inline uint8_t slot_of(const Square* squares, Square sq) {
    static_assert(PIECE_SLOTS == 16);
    if (sq == SQ_NONE) return NO_CAPTURE;
#if defined(__SSE2__)
    const __m128i list = _mm_loadu_si128(reinterpret_cast<const __m128i*>(squares));
    const unsigned hits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(list, _mm_set1_epi8(static_cast<char>(sq)))));
    return hits != 0 ? static_cast<uint8_t>(std::countr_zero(hits)) : NO_CAPTURE;
#else
    for (int i = 0; i < PIECE_SLOTS; ++i)
        if (squares[i] == sq) return static_cast<uint8_t>(i);
    return NO_CAPTURE;
#endif
}

// Square sets, bit i for board index i. RAY_BITS[index][slot] holds the
// squares of attack_rays' entry: the queen rays of slots 1..8, the knight's
// jumps in slot 0.
struct RayBits {
    uint64_t bits[64][9];
};
constexpr RayBits build_ray_bits() {
    RayBits rays{};
    for (int index = 0; index < 64; ++index) {
        const int file = index >> 3;
        const int rank = index & 7;
        for (int slot = 1; slot <= 8; ++slot)
            for (int f = file + SLOT_DELTA[slot][0], r = rank + SLOT_DELTA[slot][1];
                 f >= 0 && f <= 7 && r >= 0 && r <= 7; f += SLOT_DELTA[slot][0], r += SLOT_DELTA[slot][1])
                rays.bits[index][slot] |= uint64_t{1} << (f * 8 + r);
        for (const auto& d : KNIGHT_DELTA) {
            const int f = file + d[0];
            const int r = rank + d[1];
            if (f >= 0 && f <= 7 && r >= 0 && r <= 7) rays.bits[index][KNIGHT_SLOT] |= uint64_t{1} << (f * 8 + r);
        }
    }
    return rays;
}
constexpr RayBits RAY_BITS = build_ray_bits();
static_assert(RAY_BITS.bits[27][1] == ((uint64_t{1} << 18) | (uint64_t{1} << 9) | 1));

// The union of a slider's rays from each board index, [kind - QUEEN]: the
// squares it reaches on an empty board.
struct LineBits {
    uint64_t bits[3][64];
};
constexpr LineBits build_line_bits() {
    LineBits lines{};
    for (int index = 0; index < 64; ++index)
        for (int slot = 1; slot <= 8; ++slot) {
            lines.bits[0][index] |= RAY_BITS.bits[index][slot];
            lines.bits[slot % 2 == 0 ? 1 : 2][index] |= RAY_BITS.bits[index][slot];
        }
    return lines;
}
constexpr LineBits LINE_BITS = build_line_bits();
static_assert(QUEEN + 1 == ROOK && ROOK + 1 == BISHOP);

// Whether playing the en passant capture would leave the mover's king
// attacked (a line through the taken pawn along the rank or a diagonal, or a
// check the capture does not answer): the capture is played on a copy with
// the mover kept to move, so the attack test asks about the opponent.
[[nodiscard]] bool ep_leaves_king_attacked(const Position& pos, const Move& move, uint8_t mover) {
    Position after = pos;
    make_move(after, move);
    after.side_and_castling = static_cast<uint8_t>((after.side_and_castling & ~SIDE_MASK) | mover);
    return is_attacked(after, king_square(after, mover)) != 0;
}

// Writes all 8 bytes of a list record, pad and score 0, since the list is
// not cleared first.
inline void store_move(Move& move, Square from, Square to, int slot, uint8_t captured, uint8_t promotion) {
    move = Move{from, to, static_cast<uint8_t>(slot), captured, promotion, 0, 0};
}

}  // namespace

int ep_rank_exposed(const Position& pos, Square from) {
    const Square ep = pos.ep_square;
    const Square taken = make_square(square_file(ep), square_rank(ep) == 2 ? 3 : 4);
    const uint8_t mover = side_to_move(pos);
    const Square king = king_square(pos, mover);
    if (king == SQ_NONE || square_rank(king) != square_rank(taken)) return 0;
    const int dir = square_file(king) < square_file(taken) ? 6 : 2;
    const MoveRay& ray = move_ray(*move_tables, QUEEN, king, dir);
    bool passed = false;
    for (int k = 0; k < ray.count; ++k) {
        const Square at = ray.squares[k];
        const Piece piece = pos.board[board_index(at)];
        if (piece == 0) continue;
        if (at == from || at == taken) {
            passed = true;
            continue;
        }
        if (!passed) return 0;
        const uint8_t kind = piece_kind(piece);
        return piece_side(piece) == opponent_of(mover) && (kind == ROOK || kind == QUEEN);
    }
    return 0;
}

namespace {

// What a walk does with the legal moves it finds.
enum class Walk { STORE, COUNT, FIRST };

// What the walk knows before it looks at a piece: the mover, its lists, its
// king and the checkers of that king.
struct WalkSetup {
    uint8_t mover;
    uint8_t opponent;
    const Square* own;
    const Square* theirs;
    Square king;
    Square ep;
    bool in_check;
    int checkers;
    int dir1;          // direction of the first checker from the king, 0 for a jump or a pawn
    int dir2;          // of the second checker
    bool pawn_checker;
    // The squares on which a piece other than the king ends a single check:
    // the checker's square and, for a slider, the squares between it and the king.
    uint64_t evasion;
};

// Step 1: the set-up, from the checkers of the king (attackers_of, or 0 when
// the caller knows the king is not attacked).
[[nodiscard]] inline WalkSetup set_up_walk(const Position& pos, const MoveTables& tables, AttackInfo info) {
    WalkSetup w{};
    w.mover = side_to_move(pos) == WHITE ? WHITE : BLACK;
    w.opponent = opponent_of(w.mover);
    w.own = w.mover == WHITE ? pos.white_squares : pos.black_squares;
    w.theirs = w.mover == WHITE ? pos.black_squares : pos.white_squares;
    w.king = king_square(pos, w.mover);
    w.ep = pos.ep_square;
    w.in_check = info != 0;
    w.checkers = static_cast<int>(info & 15);
    w.dir1 = static_cast<int>((info >> 4) & 15);
    w.dir2 = static_cast<int>((info >> 16) & 15);
    if (w.in_check) {
        const Square sq1 = static_cast<Square>((info >> 8) & 0xFF);
        w.evasion = uint64_t{1} << board_index(sq1);
        if (w.dir1 != 0) {
            const MoveRay& ray = move_ray(tables, QUEEN, w.king, w.dir1);
            for (int k = 0; k < ray.count && ray.squares[k] != sq1; ++k)
                w.evasion |= uint64_t{1} << board_index(ray.squares[k]);
        } else {
            w.pawn_checker = piece_kind(pos.board[board_index(sq1)]) == PAWN;
        }
    }
    return w;
}

// Step 2: the slots a pawn may not use: the other colour's, and a capture
// slot that reaches neither an enemy piece nor the en passant square.
inline void mask_pawn_slots(const Position& pos, const MoveTables& tables, const WalkSetup& w, Square from,
                            uint16_t slot_mask[9]) {
    const int west = w.mover == WHITE ? 3 : 1;
    const int east = w.mover == WHITE ? 5 : 7;
    if (w.mover == WHITE) slot_mask[8] = slot_mask[1] = slot_mask[7] = 1;
    else slot_mask[3] = slot_mask[4] = slot_mask[5] = 1;
    const int captures[2] = {west, east};
    for (const int capture : captures) {
        const MoveRay& ray = move_ray(tables, PAWN, from, capture);
        if (ray.count == 0) continue;
        const Square target = ray.squares[0];
        if (piece_side(pos.board[board_index(target)]) != w.opponent && target != w.ep) slot_mask[capture] = 1;
    }
}

// The attacks on the squares next to the king of the children's mover in
// the node named by set_probe_parent, read (attack_hold) for every such
// square its side does not hold there when a second child's legal-move test
// asks: many nodes cut off after their first child, and a node that does not
// has some forty on the positions where the king's steps decide. A child
// whose move touches no square of one of a step's two holds keeps the node's
// answer for that step. touch_first[i] and touch_second[i] name, as bits of
// king slots, the steps whose first or second hold holds board index i, so a
// child finds the steps its move's two squares touch in four loads.
struct StepAttacks {
    const Position* parent;  // null: no node named
    Square king;             // the children's mover's king in parent
    uint8_t asked;           // children that have asked: 0, 1, or 2 once the holds are read
    uint16_t steps;          // bit j: king slot j has a first square
    uint16_t held;           // bit j: a piece of the children's mover stands on it in parent
    uint16_t attacked;       // bit j: the square is attacked in parent (holds read for the others)
    uint8_t step_index[9];   // board index of slot j's first square
    uint16_t bits[9];        // attack_bits of each step square with holds
    uint16_t touch_first[64];
    uint16_t touch_second[64];
};
StepAttacks step_attacks{};

// Step 3 (rule 3): whether the king's step to the k-th square of slot j ends
// the slot: the square is attacked (king_step_refused; step_rules_refuse
// leaves that test to the caller), the step leads straight away from a
// sliding checker, or it is a castling destination (the second square of
// slot 2 or 6 on e1 / e8) whose rights, emptiness or safety fail. The rights
// stand for the rook.
[[nodiscard]] inline bool step_rules_refuse(const Position& pos, const WalkSetup& w, Square from, int j, int k) {
    if (w.in_check) {
        if (w.dir1 != 0 && (j == w.dir1 + 4 || w.dir1 == j + 4)) return true;
        if (w.dir2 != 0 && (j == w.dir2 + 4 || w.dir2 == j + 4)) return true;
    }
    if (k != 1) return false;
    const bool white = w.mover == WHITE;
    if (square_rank(from) != (white ? 0 : 7)) return true;
    const int rank = white ? 0 : 7;
    if (j == 2) {
        if (w.in_check || !(pos.side_and_castling & (white ? CASTLE_WQ : CASTLE_BQ))) return true;
        if (pos.board[board_index(make_square(3, rank))] != 0) return true;
        return pos.board[board_index(make_square(2, rank))] != 0 || pos.board[board_index(make_square(1, rank))] != 0;
    }
    if (!(pos.side_and_castling & (white ? CASTLE_WK : CASTLE_BK)) || w.in_check) return true;
    return pos.board[board_index(make_square(5, rank))] != 0 || pos.board[board_index(make_square(6, rank))] != 0;
}
[[nodiscard]] inline bool king_step_refused(const Position& pos, const WalkSetup& w, Square from, int j, int k,
                                            Square to) {
    return is_attacked(pos, to) || step_rules_refuse(pos, w, from, j, k);
}

// The occupancy a walk's king step tests read, filled at the first step
// that needs an attack test (most of a king's steps in the middlegame meet
// its own pieces first).
struct StepOccupancy {
    bool ready;
    uint64_t white;
    uint64_t black;
    uint64_t all;
};
// is_attacked(pos, to), from the occupancy by the slider tables where the
// side to move is White or Black.
[[nodiscard]] bool step_attacked(const Position& pos, Square to, StepOccupancy& occ);

// Step 4 (rule 4), in check: whether a piece other than the king answers the
// check on to, by taking the checker, blocking, or taking a checking pawn en passant.
[[nodiscard]] inline bool evades_check(const WalkSetup& w, uint8_t kind, Square to) {
    return ((w.evasion >> board_index(to)) & 1) != 0 || (w.dir1 == 0 && kind == PAWN && w.pawn_checker && to == w.ep);
}

// Step 5: whether an en passant capture by the pawn on from would expose
// the mover's king; sets captured to the taken pawn's slot.
[[nodiscard]] inline bool en_passant_refused(const Position& pos, const WalkSetup& w, Square from, Square to,
                                             int slot, uint8_t& captured) {
    const Square victim = make_square(square_file(to), square_rank(to) + (w.mover == WHITE ? -1 : 1));
    captured = slot_of(w.theirs, victim);
    const Move move{from, to, static_cast<uint8_t>(slot), captured, 0, 0, 0};
    return ep_rank_exposed(pos, from) || ep_leaves_king_attacked(pos, move, w.mover);
}

// Step 6, for a knight or a slider of a side not in check, where only rule 1
// and the pins decide: its moves appended from count on (returns the new
// count; Walk::COUNT counts without storing), or 1 at its first move
// (Walk::FIRST, else 0). The rays are the attack tests' (board indexes, the
// same squares in the same order as the move tables' entries for these
// kinds), so a square is converted only when a move is stored.
template <Walk MODE>
[[nodiscard]] inline int walk_piece_unchecked(const Position& pos, const WalkSetup& w, const KindSlots& usable,
                                              const uint16_t slot_mask[9], Square from, int slot, bool knight,
                                              MoveList& list, int count) {
    const IndexRay* rays = attack_rays.squares[board_index(from)];
    for (int u = 0; u < usable.count; ++u) {
        const int j = usable.slots[u];
        const IndexRay& ray = rays[j];
        if (slot_mask[j]) continue;
        for (int k = 0; k < ray.count; ++k) {
            const int index = ray.index[k];
            const uint8_t side = piece_side(pos.board[index]);
            if (side == w.mover) {
                if (knight) continue;
                break;
            }
            if constexpr (MODE == Walk::FIRST) {
                return 1;
            } else if constexpr (MODE == Walk::COUNT) {
                if (count < MAX_MOVES) ++count;
                if (side != 0 && !knight) break;
            } else {
                const Square to = make_square(index >> 3, index & 7);
                if (side == 0) {
                    if (count < MAX_MOVES) store_move(list.moves[count++], from, to, slot, NO_CAPTURE, 0);
                    continue;
                }
                if (count < MAX_MOVES) store_move(list.moves[count++], from, to, slot, slot_of(w.theirs, to), 0);
                if (!knight) break;
            }
        }
    }
    return MODE == Walk::FIRST ? 0 : count;
}

// Stores (Walk::STORE) or counts one move at count, which is below
// MAX_MOVES, and returns the new count; a pawn reaching the last rank makes
// four promotions while they fit, else the queen alone.
template <Walk MODE>
[[nodiscard]] inline int add_move(MoveList& list, int count, Square from, Square to, int slot, uint8_t captured,
                                  bool promotes) {
    const int stored = !promotes ? 1 : count <= MAX_MOVES - 4 ? 4 : 1;
    if constexpr (MODE == Walk::STORE) {
        if (!promotes) {
            store_move(list.moves[count], from, to, slot, captured, 0);
        } else {
            for (int p = 0; p < stored; ++p) store_move(list.moves[count + p], from, to, slot, captured, PROMOTIONS[p]);
        }
    }
    return count + stored;
}

// Whether the en passant square is within a pawn's reach from from (one
// file aside, two ranks at most): only then does the pawn need the full walk.
[[nodiscard]] inline bool near_en_passant(const WalkSetup& w, Square from) {
    if (w.ep == SQ_NONE) return false;
    const int files = square_file(w.ep) - square_file(from);
    const int ranks = square_rank(w.ep) - square_rank(from);
    return files >= -1 && files <= 1 && ranks >= -2 && ranks <= 2;
}

// Step 6 for a pawn of a side not in check, out of reach of en passant:
// captures onto enemy pieces and steps onto empty squares (two from the
// home rank), in the usual slot order, each slot only when the pins leave
// it open; a move onto the last rank is four promotions (the queen alone
// when they no longer fit). Returns as walk_piece_unchecked.
template <Walk MODE>
[[nodiscard]] inline int walk_pawn_unchecked(const Position& pos, const MoveTables& tables, const WalkSetup& w,
                                             const uint16_t slot_mask[9], Square from, int slot, MoveList& list,
                                             int count) {
    const bool white = w.mover == WHITE;
    const KindSlots& usable = KIND_SLOTS[white ? PAWN : PAWN + 1];
    const int ahead = white ? 4 : 8;
    const MoveRay* const rays = tables.rays[PAWN - 1][square_file(from)][square_rank(from)];
    for (int u = 0; u < usable.count; ++u) {
        const int j = usable.slots[u];
        const MoveRay& ray = rays[j];
        if (ray.count == 0 || slot_mask[j]) continue;
        for (int k = 0; k < ray.count; ++k) {
            const Square to = ray.squares[k];
            const uint8_t side = piece_side(pos.board[board_index(to)]);
            if (j == ahead ? side != 0 : side != w.opponent) break;
            if constexpr (MODE == Walk::FIRST) {
                return 1;
            } else {
                if (count >= MAX_MOVES) {
                    if (j != ahead) break;
                    continue;
                }
                const uint8_t captured = MODE == Walk::STORE && j != ahead ? slot_of(w.theirs, to) : NO_CAPTURE;
                const bool promotes = square_rank(to) == 0 || square_rank(to) == 7;
                count = add_move<MODE>(list, count, from, to, slot, captured, promotes);
                if (promotes || j != ahead) break;
            }
        }
    }
    return MODE == Walk::FIRST ? 0 : count;
}

// The walk behind generate_moves (Walk::STORE: store every move), perft's
// last ply (Walk::COUNT: the same count, nothing stored) and the legal-move
// test (Walk::FIRST: stop at the first move that would be stored and write
// only the header). Order: piece-list slot, table slot,
// distance. Only the header is cleared: records past move_count are never
// read, and every stored record is written whole. pinned is pinned_pieces(pos)
// (unused by Walk::FIRST); Walk::COUNT passes over the pieces whose board
// indexes are set in skip, which count_unchecked has counted, and
// Walk::FIRST over the king whose steps the legal-move test has tried.
template <Walk MODE>
void walk_moves(const Position& pos, MoveList& list, AttackInfo info, uint64_t pinned = 0, uint64_t skip = 0) {
    list.move_count = 0;
    list.mate_flag = 0;
    list.check_flag = 0;
    // Read once: stores into the list could otherwise make the compiler reload the pointer.
    const MoveTables& tables = *move_tables;
    const WalkSetup w = set_up_walk(pos, tables, info);
    StepOccupancy step_occupancy;
    step_occupancy.ready = false;

    uint16_t count = 0;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const Square from = w.own[slot];
        if (from == SQ_NONE) continue;
        const uint8_t kind = piece_kind(pos.board[board_index(from)]);
        // A list entry on an empty square ends the generation, flags 0.
        if (kind < KING || kind > PAWN) {
            if constexpr (MODE != Walk::FIRST) list.move_count = count;
            return;
        }
        // In double check only the king moves; in single check a knight or
        // slider whose lines miss every square that ends the check has none.
        if (w.checkers >= 2 && kind != KING) continue;
        if (w.in_check && kind >= QUEEN && kind <= KNIGHT) {
            const int index = board_index(from);
            const uint64_t reach = kind == KNIGHT ? RAY_BITS.bits[index][KNIGHT_SLOT] : LINE_BITS.bits[kind - QUEEN][index];
            if ((reach & w.evasion) == 0) continue;
        }
        if constexpr (MODE != Walk::STORE) {
            if ((skip >> board_index(from)) & 1) continue;
        }

        uint16_t slot_mask[9] = {};
        if (kind == PAWN && (w.in_check || near_en_passant(w, from))) mask_pawn_slots(pos, tables, w, from, slot_mask);
        if (kind != KING) {
            // The full walk finds the pins once; the test, which mostly
            // stops at its first piece, asks piece by piece.
            if constexpr (MODE == Walk::FIRST) {
                pin_mask(pos, from, slot_mask);
            } else if ((pinned >> board_index(from)) & 1) {
                pin_mask(pos, from, slot_mask);
            } else if constexpr (VERIFY_BUILD) {
                uint16_t unpinned[9] = {};
                pin_mask(pos, from, unpinned);
                for (const uint16_t flag : unpinned)
                    if (flag) std::abort();
            }
        }

        const KindSlots& usable = KIND_SLOTS[kind == PAWN && w.mover == BLACK ? PAWN + 1 : kind];
        if (!w.in_check && kind != KING && (kind != PAWN || !near_en_passant(w, from))) {
            const bool knight = kind == KNIGHT;
            const int found =
                kind == PAWN ? walk_pawn_unchecked<MODE>(pos, tables, w, slot_mask, from, slot, list, count)
                             : walk_piece_unchecked<MODE>(pos, w, usable, slot_mask, from, slot, knight, list, count);
            if constexpr (MODE == Walk::FIRST) {
                if (found) {
                    list.move_count = 1;
                    return;
                }
            } else {
                count = static_cast<uint16_t>(found);
            }
            continue;
        }

        const MoveRay* const rays = tables.rays[kind - 1][square_file(from)][square_rank(from)];
        for (int u = 0; u < usable.count; ++u) {
            const int j = usable.slots[u];
            const MoveRay& ray = rays[j];
            if (ray.count == 0 || slot_mask[j]) continue;
            for (int k = 0; k < ray.count; ++k) {
                const Square to = ray.squares[k];
                const Piece target = pos.board[board_index(to)];
                const bool occupied = piece_side(target) != 0;

                // Rule 1: an own piece blocks (a knight jumps on).
                if (piece_side(target) == w.mover) {
                    if (kind == KNIGHT) continue;
                    break;
                }
                // Rule 2: a pawn takes only diagonally.
                if (kind == PAWN && occupied && (j == 4 || j == 8)) break;

                if (kind == KING) {
                    if (step_attacked(pos, to, step_occupancy) || step_rules_refuse(pos, w, from, j, k)) break;
                } else if (w.in_check && !evades_check(w, kind, to)) {
                    if (kind == KNIGHT || !occupied) continue;
                    break;
                }

                uint8_t captured = NO_CAPTURE;
                const bool en_passant = kind == PAWN && to == w.ep;
                if (en_passant && en_passant_refused(pos, w, from, to, slot, captured)) break;
                if constexpr (MODE == Walk::FIRST) {
                    list.move_count = 1;
                    list.check_flag = w.in_check;
                    return;
                } else {
                    if (count < MAX_MOVES) {
                        if (MODE == Walk::STORE && occupied && !en_passant) captured = slot_of(w.theirs, to);
                        const bool promotes = kind == PAWN && (square_rank(to) == 0 || square_rank(to) == 7);
                        count = static_cast<uint16_t>(add_move<MODE>(list, count, from, to, slot, captured, promotes));
                        if (promotes) break;
                    }
                }
                if (occupied && kind != KNIGHT) break;
            }
        }
    }

    list.move_count = count;
    list.mate_flag = w.in_check && count == 0;
    list.check_flag = w.in_check;
}

[[nodiscard]] inline AttackInfo king_attackers(const Position& pos) {
    return attackers_of(pos, king_square(pos, side_to_move(pos)));
}

// perft's last ply, for a side not in check, counts the moves of its
// knights, sliders and most pawns set-wise from occupancy bitboards instead
// of walking them.
struct KingSteps {
    uint64_t bits[64];
};
constexpr KingSteps build_king_steps() {
    KingSteps steps{};
    for (int index = 0; index < 64; ++index)
        for (int slot = 1; slot <= 8; ++slot) {
            const int f = (index >> 3) + SLOT_DELTA[slot][0];
            const int r = (index & 7) + SLOT_DELTA[slot][1];
            if (f >= 0 && f <= 7 && r >= 0 && r <= 7) steps.bits[index] |= uint64_t{1} << (f * 8 + r);
        }
    return steps;
}
// The king's steps from each board index.
constexpr KingSteps KING_STEPS_TABLE = build_king_steps();
constexpr const uint64_t (&KING_STEPS)[64] = KING_STEPS_TABLE.bits;

// The generic build has no population-count instruction.
[[nodiscard]] constexpr int bit_count(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// The board's White and Black pieces (side bit 4 or 5 alone) and every
// occupied square. With SSE2 each 16 bytes give their side bits by a shift
// that brings bit 4 or 5 to the top of each byte and one byte mask; without
// it each 8-byte file is packed to one byte of bits by a multiply.
struct Occupancy {
    uint64_t white;
    uint64_t black;
    uint64_t all;
};
// The multiply-pack: the reading of targets without SSE2, and the verifying
// build's check of the SSE2 one.
[[nodiscard]] [[maybe_unused]] inline Occupancy packed_occupancy(const Position& pos) {
    constexpr uint64_t LOW = 0x0101010101010101;
    constexpr uint64_t PACK = 0x0102040810204080;
    Occupancy occ{0, 0, 0};
    for (int file = 0; file < 8; ++file) {
        uint64_t word = 0;
        std::memcpy(&word, pos.board + file * 8, 8);
        const int shift = file * 8;
        occ.white |= ((((word >> 4) & LOW) * PACK) >> 56) << shift;
        occ.black |= ((((word >> 5) & LOW) * PACK) >> 56) << shift;
    }
    return occ;
}
[[nodiscard]] inline Occupancy occupancy(const Position& pos) {
#if defined(__SSE2__)
    Occupancy occ{0, 0, 0};
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos.board + 16 * part));
        const unsigned white = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 3)));
        const unsigned black = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 2)));
        occ.white |= uint64_t{white} << (16 * part);
        occ.black |= uint64_t{black} << (16 * part);
    }
    if constexpr (VERIFY_BUILD) {
        const Occupancy packed = packed_occupancy(pos);
        if (packed.white != occ.white || packed.black != occ.black) std::abort();
    }
#else
    Occupancy occ = packed_occupancy(pos);
#endif
    occ.all = occ.white | occ.black;
    const uint64_t both = occ.white & occ.black;
    occ.white &= ~both;
    occ.black &= ~both;
    return occ;
}

// The squares of KING_STEPS [0] and of a knight's jumps [1], and of the
// slider lines of LINE_BITS, counted: a piece's moves on an empty board.
struct StepCounts {
    uint8_t counts[3][64];
};
constexpr StepCounts build_step_counts() {
    StepCounts c{};
    for (int index = 0; index < 64; ++index) {
        c.counts[0][index] = static_cast<uint8_t>(bit_count(KING_STEPS[index]));
        c.counts[1][index] = static_cast<uint8_t>(bit_count(RAY_BITS.bits[index][KNIGHT_SLOT]));
    }
    return c;
}
constexpr StepCounts STEP_COUNTS = build_step_counts();
constexpr StepCounts build_line_counts() {
    StepCounts c{};
    for (int kind = 0; kind < 3; ++kind)
        for (int index = 0; index < 64; ++index)
            c.counts[kind][index] = static_cast<uint8_t>(bit_count(LINE_BITS.bits[kind][index]));
    return c;
}
constexpr StepCounts LINE_COUNTS = build_line_counts();
static_assert(LINE_COUNTS.counts[0][27] == 27 && LINE_COUNTS.counts[1][0] == 14 && STEP_COUNTS.counts[1][0] == 2);

// The squares a pawn takes on from each board index, [0] White, [1] Black.
struct PawnTakes {
    uint64_t bits[2][64];
};
constexpr PawnTakes build_pawn_takes() {
    PawnTakes takes{};
    for (int index = 0; index < 64; ++index) {
        const int file = index >> 3;
        const int rank = index & 7;
        for (int side = 0; side < 2; ++side) {
            const int to_rank = side == 0 ? rank + 1 : rank - 1;
            if (to_rank < 0 || to_rank > 7) continue;
            if (file > 0) takes.bits[side][index] |= uint64_t{1} << ((file - 1) * 8 + to_rank);
            if (file < 7) takes.bits[side][index] |= uint64_t{1} << ((file + 1) * 8 + to_rank);
        }
    }
    return takes;
}
constexpr PawnTakes PAWN_TAKES = build_pawn_takes();

// The squares of the side not to move attack index, decided as is_attacked
// decides it but from the occupancy: the nearest piece of each line by the
// slider tables, then the jumps and steps, each found piece's kind read from
// the board. Assumes what every position the engine builds holds: the side
// to move is White or Black (pawn attacks depend on it) and every occupied
// byte is a piece of exactly one side.
[[nodiscard]] inline bool attacked_from(const Position& pos, int index, const Occupancy& occ, bool white) {
    const uint64_t theirs = white ? occ.black : occ.white;
    const auto any_kind = [&](uint64_t found, uint8_t a, uint8_t b) {
        for (; found != 0; found &= found - 1) {
            const uint8_t kind = piece_kind(pos.board[std::countr_zero(found)]);
            if (kind == a || kind == b) return true;
        }
        return false;
    };
    return any_kind(rook_reach(index, occ.all) & theirs, ROOK, QUEEN) ||
           any_kind(bishop_reach(index, occ.all) & theirs, BISHOP, QUEEN) ||
           any_kind(RAY_BITS.bits[index][KNIGHT_SLOT] & theirs, KNIGHT, KNIGHT) ||
           any_kind(KING_STEPS[index] & theirs, KING, KING) ||
           any_kind(PAWN_TAKES.bits[white ? 0 : 1][index] & theirs, PAWN, PAWN);
}

// The walk's king steps read attacked_from: a side to move of White or
// Black, which attacked_from's pawn attacks assume, and every occupied byte a
// piece of one side, which every position the engine builds has.
bool step_attacked(const Position& pos, Square to, StepOccupancy& occ) {
    const uint8_t side = side_to_move(pos);
    if (side != WHITE && side != BLACK) return is_attacked(pos, to) != 0;
    if (!occ.ready) {
        const Occupancy read = occupancy(pos);
        occ = StepOccupancy{true, read.white, read.black, read.all};
    }
    const bool attacked = attacked_from(pos, board_index(to), Occupancy{occ.white, occ.black, occ.all}, side == WHITE);
    if constexpr (VERIFY_BUILD) {
        if (attacked != (is_attacked(pos, to) != 0)) std::abort();
    }
    return attacked;
}

// pinned_pieces from the occupancy, under attacked_from's assumptions: the
// first piece of each line from the king whose next piece is an enemy slider
// of that line. The lines are looked up twice, the second time with the
// first pieces taken off, which leaves the next pieces.
[[nodiscard]] inline uint64_t pinned_from(const Position& pos, const Occupancy& occ, bool white) {
    const Square king = king_square(pos, white ? WHITE : BLACK);
    if (king == SQ_NONE || (king & 0x88)) return 0;
    const int k = board_index(king);
    const uint64_t theirs = white ? occ.black : occ.white;
    uint64_t pinned = 0;
    const auto pins = [&](uint64_t first, uint64_t next, uint8_t kind_a) {
        for (next &= theirs; next != 0; next &= next - 1) {
            const int at = std::countr_zero(next);
            const uint8_t kind = piece_kind(pos.board[at]);
            if (kind == kind_a || kind == QUEEN) pinned |= first & RAY_BITS.bits[k][line_directions.dir[k][at]];
        }
    };
    const uint64_t rook_first = rook_reach(k, occ.all) & occ.all;
    pins(rook_first, rook_reach(k, occ.all & ~rook_first) & occ.all & ~rook_first, ROOK);
    const uint64_t bishop_first = bishop_reach(k, occ.all) & occ.all;
    pins(bishop_first, bishop_reach(k, occ.all & ~bishop_first) & occ.all & ~bishop_first, BISHOP);
    return pinned;
}

// The castling moves of a king on its own e1 or e8, not in check: the rights,
// the squares between king and rook empty, and the two squares the king
// crosses not attacked. (A king on the other side's e-square has none.)
[[nodiscard]] inline int count_castling(const Position& pos, const Occupancy& occ, bool white) {
    const int rank = white ? 0 : 7;
    const auto empty = [&](int file) { return pos.board[file * 8 + rank] == 0; };
    const auto safe = [&](int file) { return !attacked_from(pos, file * 8 + rank, occ, white); };
    int found = 0;
    if ((pos.side_and_castling & (white ? CASTLE_WQ : CASTLE_BQ)) && empty(3) && empty(2) && empty(1) && safe(3) &&
        safe(2))
        ++found;
    if ((pos.side_and_castling & (white ? CASTLE_WK : CASTLE_BK)) && empty(5) && empty(6) && safe(5) && safe(6))
        ++found;
    return found;
}

// The moves of a side not in check that need no pin and no walk: its
// unpinned knights and sliders, its unpinned pawns on ranks 2 to 7 out of
// reach of en passant, and its king, each step onto a square not attacked,
// and castling. Their board indexes go
// to counted; pending is set when a piece is left to the walk. -1 when the
// walk must count everything: a list entry on an empty square, or a pawn
// listed twice.
[[nodiscard]] int count_unchecked(const Position& pos, const Occupancy& occ, const WalkSetup& w, uint64_t pinned,
                                  uint64_t& counted, bool& pending) {
    const bool white = w.mover == WHITE;
    const uint64_t own = white ? occ.white : occ.black;
    const uint64_t theirs = white ? occ.black : occ.white;
    uint64_t pawns = 0;
    int found = 0;
    counted = 0;
    pending = false;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const Square from = w.own[slot];
        if (from == SQ_NONE) continue;
        const int index = board_index(from);
        const uint8_t kind = piece_kind(pos.board[index]);
        if (kind < KING || kind > PAWN) return -1;
        const uint64_t bit = uint64_t{1} << index;
        if (kind == KING) {
            for (uint64_t steps = KING_STEPS[index] & ~own; steps != 0; steps &= steps - 1) {
                found += !attacked_from(pos, std::countr_zero(steps), occ, white);
            }
            if (from == (white ? SQ_E1 : SQ_E8)) found += count_castling(pos, occ, white);
            counted |= bit;
            continue;
        }
        if ((pinned & bit) != 0) {
            pending = true;
            continue;
        }
        if (kind == PAWN) {
            if (square_rank(from) == 0 || square_rank(from) == 7 || near_en_passant(w, from)) {
                pending = true;
                continue;
            }
            if (pawns & bit) return -1;
            pawns |= bit;
        } else if (kind == KNIGHT) {
            found += bit_count(RAY_BITS.bits[index][KNIGHT_SLOT] & ~own);
        } else {
            const uint64_t reach = kind == ROOK     ? rook_reach(index, occ.all)
                                   : kind == BISHOP ? bishop_reach(index, occ.all)
                                                    : rook_reach(index, occ.all) | bishop_reach(index, occ.all);
            found += bit_count(reach & ~own);
        }
        counted |= bit;
    }

    // Rank 8 (White) or rank 1 (Black) is the last; pushes and captures onto
    // it are four promotions each.
    constexpr uint64_t RANK_1 = 0x0101010101010101;
    constexpr uint64_t RANK_8 = RANK_1 << 7;
    const uint64_t empty = ~occ.all;
    const uint64_t last = white ? RANK_8 : RANK_1;
    const uint64_t single = (white ? pawns << 1 : pawns >> 1) & empty;
    const uint64_t twice = (white ? (single & (RANK_1 << 2)) << 1 : (single & (RANK_1 << 5)) >> 1) & empty;
    const uint64_t west = (white ? pawns >> 7 : pawns >> 9) & theirs;
    const uint64_t east = (white ? pawns << 9 : pawns << 7) & theirs;
    // A double step lands where no single step does: that one needs the square before it empty.
    found += bit_count(single | twice) + bit_count(west) + bit_count(east);
    if (((single | west | east) & last) != 0)
        found += 3 * (bit_count(single & last) + bit_count(west & last) + bit_count(east & last));
    return found;
}

// ---------------------------------------------------------------- staged generation


// The leaf search puts every promotion into this bucket.
constexpr int STAGED_PROMOTION_BUCKET = 2;

// The slot mask of a piece nothing pins.
constexpr uint16_t OPEN_SLOTS[9] = {};

// What both stages read: the mover's side and lists and the occupancy.
struct StageSetup {
    uint8_t mover;
    uint8_t opponent;
    const Square* own_list;
    const Square* their_list;
    uint64_t own;   // the mover's pieces
    uint64_t all;   // every piece of either side
    bool promotions_by_kind;  // the frontier's order: under-promotions apart from queen promotions
};

[[nodiscard]] inline StageSetup set_up_stage(const Position& pos, uint64_t own, uint64_t all) {
    const bool white = side_to_move(pos) == WHITE;
    return StageSetup{white ? WHITE : BLACK, white ? BLACK : WHITE, white ? pos.white_squares : pos.black_squares,
                      white ? pos.black_squares : pos.white_squares, own, all, false};
}

// A move record as one word: the stages store a piece's moves by filling in
// the target square of its first word.
[[nodiscard]] inline uint64_t move_word(Square from, Square to, int slot, uint8_t captured, uint8_t promotion) {
    return std::bit_cast<uint64_t>(Move{from, to, static_cast<uint8_t>(slot), captured, promotion, 0, 0});
}
inline void store_word(Move& move, uint64_t base, int index) {
    if constexpr (std::endian::native == std::endian::little) {
        // Board index file * 8 + rank to square file * 16 + rank.
        const uint64_t to = static_cast<uint64_t>(index + (index & 0x38));
        const uint64_t word = base | to << (8 * offsetof(Move, to));
        std::memcpy(&move, &word, sizeof move);
    } else {
        move = std::bit_cast<Move>(base);
        move.to = make_square(index >> 3, index & 7);
    }
}

// Appends the capture on to to the bucket of its attacker and victim; false
// when the victim cannot be named (no slot holds to, or its square is
// empty), which the ordering would send to the quiet bucket.
[[nodiscard]] inline bool stage_capture(const Position& pos, const StageSetup& s, BucketSet& buckets, Square from,
                                        Square to, int slot, uint8_t kind, uint8_t captured) {
    if (captured == NO_CAPTURE) return false;
    const uint8_t victim = piece_kind(pos.board[board_index(s.their_list[captured])]);
    if (victim == 0 || victim > PAWN) return false;
    MoveList& bucket = buckets.lists[CAPTURE_ORDER[kind][victim]];
    store_move(bucket.moves[bucket.move_count++], from, to, slot, captured, 0);
    return true;
}

inline void stage_promotions(const StageSetup& s, BucketSet& buckets, Square from, Square to, int slot,
                             uint8_t captured) {
    for (const uint8_t promotion : PROMOTIONS) {
        MoveList& bucket =
            buckets.lists[s.promotions_by_kind ? PROMOTION_ORDER[promotion & KIND_MASK] : STAGED_PROMOTION_BUCKET];
        store_move(bucket.moves[bucket.move_count++], from, to, slot, captured, promotion);
    }
}

// The king's captures: steps onto a piece not the mover's, on a square not
// attacked. Returns the moves added, -1 for a capture the ordering would
// call quiet.
[[nodiscard]] int king_captures(const Position& pos, const StageSetup& s, BucketSet& buckets, Square from, int slot) {
    int found = 0;
    const MoveRay* const rays = move_tables->rays[KING - 1][square_file(from)][square_rank(from)];
    for (int j = 1; j <= 8; ++j) {
        const MoveRay& ray = rays[j];
        if (ray.count == 0) continue;
        const Square to = ray.squares[0];
        const int index = board_index(to);
        if (((s.all & ~s.own) >> index & 1) == 0 || is_attacked(pos, to)) continue;
        if (!stage_capture(pos, s, buckets, from, to, slot, KING, slot_of(s.their_list, to))) return -1;
        ++found;
    }
    return found;
}

// A knight's or slider's captures: the nearest piece of each open slot when
// it is not the mover's. Returns as king_captures.
[[nodiscard]] int piece_captures(const Position& pos, const StageSetup& s, const uint16_t slot_mask[9],
                                 BucketSet& buckets, Square from, int slot, uint8_t kind) {
    const int index = board_index(from);
    int found = 0;
    if (kind == KNIGHT) {
        if (slot_mask[KNIGHT_SLOT]) return 0;
        const IndexRay& jumps = attack_rays.squares[index][KNIGHT_SLOT];
        for (int k = 0; k < jumps.count; ++k) {
            const int to = jumps.index[k];
            if (((s.all & ~s.own) >> to & 1) == 0) continue;
            const Square target = make_square(to >> 3, to & 7);
            if (!stage_capture(pos, s, buckets, from, target, slot, kind, slot_of(s.their_list, target))) return -1;
            ++found;
        }
        return found;
    }
    const KindSlots& usable = KIND_SLOTS[kind];
    for (int u = 0; u < usable.count; ++u) {
        const int j = usable.slots[u];
        const uint64_t ray = RAY_BITS.bits[index][j];
        if ((ray & s.all & ~s.own) == 0 || slot_mask[j]) continue;
        const uint64_t blockers = ray & s.all;
        const int nearest = j >= 4 && j <= 7 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
        if ((s.own >> nearest) & 1) continue;
        const Square target = make_square(nearest >> 3, nearest & 7);
        if (!stage_capture(pos, s, buckets, from, target, slot, kind, slot_of(s.their_list, target))) return -1;
        ++found;
    }
    return found;
}

// A pawn's captures and promotions, in the walk's slot order (for White
// west, ahead, east; for Black west, east, ahead), and its en passant
// capture onto ep (SQ_NONE when the pawn is out of its reach) unless it
// would expose the king. Returns as king_captures.
[[nodiscard]] int pawn_captures(const Position& pos, const StageSetup& s, const uint16_t slot_mask[9],
                                BucketSet& buckets, Square from, int slot, Square ep) {
    const bool white = s.mover == WHITE;
    const KindSlots& usable = KIND_SLOTS[white ? PAWN : PAWN + 1];
    const int ahead = white ? 4 : 8;
    const int last = white ? 7 : 0;
    const MoveRay* const rays = move_tables->rays[PAWN - 1][square_file(from)][square_rank(from)];
    int found = 0;
    for (int u = 0; u < usable.count; ++u) {
        const int j = usable.slots[u];
        const MoveRay& ray = rays[j];
        if (ray.count == 0 || slot_mask[j]) continue;
        const Square to = ray.squares[0];
        const uint8_t side = piece_side(pos.board[board_index(to)]);
        const bool promotes = square_rank(to) == last;
        if (j == ahead) {
            if (side != 0 || !promotes) continue;
            stage_promotions(s, buckets, from, to, slot, NO_CAPTURE);
            found += 4;
            continue;
        }
        if (to == ep) {
            WalkSetup w{};
            w.mover = s.mover;
            w.theirs = s.their_list;
            uint8_t captured = NO_CAPTURE;
            if (en_passant_refused(pos, w, from, to, slot, captured)) continue;
            if (!stage_capture(pos, s, buckets, from, to, slot, PAWN, captured)) return -1;
            ++found;
            continue;
        }
        if (side != s.opponent) continue;
        if (promotes) {
            stage_promotions(s, buckets, from, to, slot, slot_of(s.their_list, to));
            found += 4;
            continue;
        }
        if (!stage_capture(pos, s, buckets, from, to, slot, PAWN, slot_of(s.their_list, to))) return -1;
        ++found;
    }
    return found;
}

// The king's quiet moves: steps onto empty squares not attacked, then
// castling as the second square of slots 2 and 6 (rank, rights, emptiness
// and safety as king_step_refused tests them). A step's attack test reads
// the occupancy (theirs: the other side's pieces) when the side to move is
// White or Black, as attacked_from needs.
[[gnu::noinline]] [[nodiscard]] int king_quiets(const Position& pos, uint8_t mover, uint64_t all, uint64_t theirs,
                                                Square from, int slot, MoveList& list, int count) {
    WalkSetup w{};
    w.mover = mover;
    const bool white = mover == WHITE;
    const bool by_sets = side_to_move(pos) == WHITE || side_to_move(pos) == BLACK;
    const Occupancy occ{white ? all & ~theirs : theirs, white ? theirs : all & ~theirs, all};
    const MoveRay* const rays = move_tables->rays[KING - 1][square_file(from)][square_rank(from)];
    for (int j = 1; j <= 8; ++j) {
        const MoveRay& ray = rays[j];
        if (ray.count == 0) continue;
        const Square to = ray.squares[0];
        const int index = board_index(to);
        if ((all >> index & 1) != 0) continue;
        if (by_sets ? attacked_from(pos, index, occ, white) : is_attacked(pos, to) != 0) continue;
        if constexpr (VERIFY_BUILD) {
            if (king_step_refused(pos, w, from, j, 0, to)) std::abort();
        }
        store_move(list.moves[count++], from, to, slot, NO_CAPTURE, 0);
        if (ray.count == 1) continue;
        const Square castle = ray.squares[1];
        if ((all >> board_index(castle) & 1) != 0 || king_step_refused(pos, w, from, j, 1, castle)) continue;
        store_move(list.moves[count++], from, castle, slot, NO_CAPTURE, 0);
    }
    return count;
}

// A knight's jumps split in two groups, [0] one file aside and [1] two
// files aside: within each group the table order (-1,-2) (-1,+2) (+1,-2)
// (+1,+2), then (-2,-1) (-2,+1) (+2,-1) (+2,+1), is ascending board index,
// so a group's bits are met in table order from the lowest.
struct KnightGroups {
    uint64_t bits[64][2];
};
constexpr KnightGroups build_knight_groups() {
    KnightGroups groups{};
    for (int index = 0; index < 64; ++index)
        for (int d = 0; d < 8; ++d) {
            const int f = (index >> 3) + KNIGHT_DELTA[d][0];
            const int r = (index & 7) + KNIGHT_DELTA[d][1];
            if (f >= 0 && f <= 7 && r >= 0 && r <= 7) groups.bits[index][d / 4] |= uint64_t{1} << (f * 8 + r);
        }
    return groups;
}
constexpr KnightGroups KNIGHT_GROUPS = build_knight_groups();
static_assert(KNIGHT_DELTA[0][0] == -1 && KNIGHT_DELTA[3][0] == 1 && KNIGHT_DELTA[4][0] == -2 &&
              KNIGHT_DELTA[7][0] == 2 && KNIGHT_DELTA[0][1] < KNIGHT_DELTA[1][1]);

// The moves of base to the squares of run, one slot's part of a slider's
// quiet squares, nearest first: slots 4 to 7 run up the board index, the
// others down. Returns the new count.
[[nodiscard]] inline int store_ray_run(uint64_t run, int j, uint64_t base, MoveList& list, int count) {
    if (j >= 4 && j <= 7) {
        for (; run != 0; run &= run - 1) store_word(list.moves[count++], base, std::countr_zero(run));
    } else {
        for (; run != 0; run &= ~(uint64_t{1} << (63 - std::countl_zero(run))))
            store_word(list.moves[count++], base, 63 - std::countl_zero(run));
    }
    return count;
}

// A knight's or slider's steps onto empty squares, each slot up to its
// nearest piece, nearest first: a slider's from its reach on the board,
// split by direction (slots 4 to 7 run up the board index, the others down).
[[nodiscard]] inline int piece_quiets(const StageSetup& s, const uint16_t slot_mask[9], Square from, int slot,
                                      uint8_t kind, MoveList& list, int count) {
    const int index = board_index(from);
    const uint64_t base = move_word(from, 0, slot, NO_CAPTURE, 0);
    const uint64_t empty = ~s.all;
    if (kind == KNIGHT) {
        if (slot_mask[KNIGHT_SLOT]) return count;
        for (const uint64_t group : KNIGHT_GROUPS.bits[index])
            for (uint64_t run = group & empty; run != 0; run &= run - 1)
                store_word(list.moves[count++], base, std::countr_zero(run));
        return count;
    }
    const uint64_t reach = (kind == BISHOP ? 0 : rook_reach(index, s.all)) |
                           (kind == ROOK ? 0 : bishop_reach(index, s.all));
    const uint64_t quiet = reach & empty;
    const KindSlots& usable = KIND_SLOTS[kind];
    for (int u = 0; u < usable.count; ++u) {
        const int j = usable.slots[u];
        if (!slot_mask[j]) count = store_ray_run(quiet & RAY_BITS.bits[index][j], j, base, list, count);
    }
    return count;
}

// The quiet moves of an unpinned slider along the slots DIRS, in that
// order: each slot's part of quiet (the slider's reach on empty squares),
// nearest first (slots 4 to 7 run up the board index, the others down).
template <int... DIRS>
[[nodiscard]] inline int slider_quiets(uint64_t quiet, int index, uint64_t base, MoveList& list, int count) {
    ((count = store_ray_run(quiet & RAY_BITS.bits[index][DIRS], DIRS, base, list, count)), ...);
    return count;
}

// A pawn's steps that do not promote: one square, two from its home rank.
[[nodiscard]] inline int pawn_quiets(const StageSetup& s, const uint16_t slot_mask[9], Square from, int slot,
                                     MoveList& list, int count) {
    const bool white = s.mover == WHITE;
    if (slot_mask[white ? 4 : 8]) return count;
    const int index = board_index(from);
    const int rank = square_rank(from);
    if (rank == (white ? 6 : 1)) return count;
    const int step = white ? 1 : -1;
    const uint64_t base = move_word(from, 0, slot, NO_CAPTURE, 0);
    if ((s.all >> (index + step) & 1) != 0) return count;
    store_word(list.moves[count++], base, index + step);
    if (rank == (white ? 1 : 6) && (s.all >> (index + 2 * step) & 1) == 0)
        store_word(list.moves[count++], base, index + 2 * step);
    return count;
}

// The slot mask of a piece: a pinned one other than the king gets the
// walk's mask, filled in mask, every other piece the open one.
[[nodiscard]] inline const uint16_t* stage_slot_mask(const Position& pos, uint64_t pinned, Square from, uint8_t kind,
                                                     uint16_t mask[9]) {
    if (kind == KING || ((pinned >> board_index(from)) & 1) == 0) return OPEN_SLOTS;
    std::memset(mask, 0, 9 * sizeof mask[0]);
    pin_mask(pos, from, mask);
    return mask;
}

// pinned_pieces(pos), looked for only when an enemy queen, a rook on one of
// the king's files and ranks or a bishop on one of its diagonals stands on
// the king's lines: only such a piece can pin.
[[nodiscard]] inline uint64_t stage_pinned(const Position& pos, uint64_t their_pieces) {
    const Square king = king_square(pos, side_to_move(pos));
    uint64_t pinned = 0;
    if (king != SQ_NONE && (king & 0x88) == 0) {
        const int k = board_index(king);
        for (uint64_t line = LINE_BITS.bits[0][k] & their_pieces; line != 0; line &= line - 1) {
            const int at = std::countr_zero(line);
            const uint8_t kind = piece_kind(pos.board[at]);
            if (kind == QUEEN || (kind == ROOK && ((LINE_BITS.bits[ROOK - QUEEN][k] >> at) & 1)) ||
                (kind == BISHOP && ((LINE_BITS.bits[BISHOP - QUEEN][k] >> at) & 1))) {
                pinned = pinned_pieces(pos);
                break;
            }
        }
    }
    if constexpr (VERIFY_BUILD) {
        if (pinned != pinned_pieces(pos)) std::abort();
    }
    return pinned;
}

}  // namespace

// The captures are exact; every other move is a step onto an empty square,
// so the empty squares a piece could reach on an empty board bound them
// (a king two more for castling, a pawn two pushes). Below MAX_MOVES + 1 in
// all, the full list is neither capped nor cut, and its capture and quiet
// buckets are exactly what the two stages give.
//
// The list is read once into square sets by kind; the bound and the pieces
// that have a capture, a promotion or an en passant square in reach are
// found from the sets, and only those pieces are walked again, in slot
// order. The sets stand for the list only when every entry is a real square
// of a piece of the mover, no two alike: anything else takes the full
// generation.
int generate_capture_stage(const Position& pos, BucketSet& buckets, QuietStage& next, bool promotions_by_kind) {
    const Occupancy occ = occupancy(pos);
    const bool white = side_to_move(pos) == WHITE;
    // In check: the full generation. The set-wise test needs a side to move
    // of White or Black; a king slot that names no square is never attacked.
    const Square king = king_square(pos, side_to_move(pos));
    if (side_to_move(pos) != WHITE && side_to_move(pos) != BLACK) {
        if (king_attackers(pos) != 0) return -1;
    } else if (king != SQ_NONE && (king & 0x80) == 0 && attacked_from(pos, board_index(king), occ, white)) {
        return -1;
    }
    if constexpr (VERIFY_BUILD) {
        if (king_attackers(pos) != 0) std::abort();
    }
    StageSetup s = set_up_stage(pos, white ? occ.white : occ.black, occ.all);
    s.promotions_by_kind = promotions_by_kind;

    // The list by kind: kinds[kind] holds the squares of the mover's listed
    // pieces of that kind (0 and 7: bytes that are no piece).
    uint64_t kinds[8] = {};
    int entries = 0;
    // Read through locals: a store into next.kinds could otherwise alias the position.
    const Square* const list = s.own_list;
    const Piece* const board = pos.board;
    uint8_t slot_kinds[PIECE_SLOTS];
    uint8_t square_slots[64];  // the slot of each listed square
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const Square from = list[slot];
        // SQ_NONE and every byte that is no square have bit 3 or 7 set.
        if (from & 0x88) {
            if (from != SQ_NONE) return -1;
            slot_kinds[slot] = 0;
            continue;
        }
        const int index = board_index(from);
        const uint8_t kind = piece_kind(board[index]);
        kinds[kind] |= uint64_t{1} << index;
        slot_kinds[slot] = kind;
        square_slots[index] = static_cast<uint8_t>(slot);
        ++entries;
    }
    std::memcpy(next.kinds, slot_kinds, sizeof slot_kinds);
    // Two entries on one square leave fewer squares than entries.
    const uint64_t listed = kinds[0] | kinds[1] | kinds[2] | kinds[3] | kinds[4] | kinds[5] | kinds[6] | kinds[7];
    if ((listed & ~s.own) != 0 || (kinds[0] | kinds[7]) != 0 || bit_count(listed) != entries) return -1;

    const uint64_t empty = ~occ.all;
    const uint64_t targets = occ.all & ~s.own;
    const uint64_t their_pieces = white ? occ.black : occ.white;
    const uint64_t pinned = stage_pinned(pos, their_pieces);

    // Pawns: none on the first or last rank; one within reach of the en
    // passant square (one file aside, two ranks at most) is walked with it,
    // which needs the square on the board, on its own rank, empty and not
    // straight ahead (the walk takes a push onto it for en passant). A FEN
    // may leave any byte there.
    constexpr uint64_t RANK_1 = 0x0101010101010101;
    constexpr uint64_t RANK_8 = RANK_1 << 7;
    constexpr uint64_t FILE_A = 0xFF;
    const uint64_t pawns = kinds[PAWN];
    if ((pawns & (RANK_1 | RANK_8)) != 0) return -1;
    const Square ep = pos.ep_square;
    uint64_t near = 0;
    if (ep != SQ_NONE) {
        const int ep_file = square_file(ep);
        const int ep_rank = square_rank(ep);
        uint64_t files = 0;
        for (int f = ep_file - 1; f <= ep_file + 1; ++f)
            if (f >= 0 && f <= 7) files |= FILE_A << (8 * f);
        const uint64_t ranks = ((0x1Full << ep_rank) >> 2 & 0xFF) * RANK_1;
        near = pawns & files & ranks;
        if (near != 0) {
            if ((ep & 0x88) != 0 || ep_rank != (white ? 5 : 2) || pos.board[board_index(ep)] != 0) return -1;
            if ((near & FILE_A << (8 * ep_file)) != 0) return -1;
        }
    }
    // Pawns that take (White: up a file at +9, down a file at -7; Black the
    // mirror) or stand a step from the last rank. No pawn is on rank 1 or 8,
    // so no shift wraps into a pawn's square.
    const uint64_t taking = white ? (their_pieces >> 9) | (their_pieces << 7) : (their_pieces << 9) | (their_pieces >> 7);
    uint64_t walked = pawns & (taking | near | (white ? RANK_1 << 6 : RANK_1 << 1));
    // The bound: a pawn's quiet moves are two pushes from its home rank and
    // one elsewhere, none a step from the last rank, where its push is four
    // promotions, counted with the captures. Its home-rank pawns are counted
    // again from the first or last rank, where no pawn stands.
    const uint64_t home = pawns & (white ? RANK_1 << 1 : RANK_1 << 6);
    const int pawn_bound = bit_count((pawns & ~(white ? RANK_1 << 6 : RANK_1 << 1)) | (white ? home >> 1 : home << 1));
    // The other pieces' first from the reach on an empty board (a table
    // entry a piece), then the sliders' counted from the empty squares, and
    // all counted only when that is still too loose.
    int loose_bound = pawn_bound;
    int slider_lines = 0;
    for (uint64_t kings = kinds[KING]; kings != 0; kings &= kings - 1) {
        const int index = std::countr_zero(kings);
        loose_bound += STEP_COUNTS.counts[0][index] + 2;
        if ((KING_STEPS[index] & targets) != 0) walked |= uint64_t{1} << index;
    }
    for (uint64_t knights = kinds[KNIGHT]; knights != 0; knights &= knights - 1) {
        const int index = std::countr_zero(knights);
        loose_bound += STEP_COUNTS.counts[1][index];
        if ((RAY_BITS.bits[index][KNIGHT_SLOT] & targets) != 0) walked |= uint64_t{1} << index;
    }
    // A slider none of whose lines ends on a piece it may take has no
    // capture, whatever its pin.
    for (uint8_t kind = QUEEN; kind <= BISHOP; ++kind) {
        for (uint64_t sliders = kinds[kind]; sliders != 0; sliders &= sliders - 1) {
            const int index = std::countr_zero(sliders);
            slider_lines += LINE_COUNTS.counts[kind - QUEEN][index];
            if ((LINE_BITS.bits[kind - QUEEN][index] & targets) == 0) continue;
            const uint64_t lines = kind == ROOK     ? rook_reach(index, occ.all)
                                   : kind == BISHOP ? bishop_reach(index, occ.all)
                                                    : rook_reach(index, occ.all) | bishop_reach(index, occ.all);
            if ((lines & targets) != 0) walked |= uint64_t{1} << index;
        }
    }
    loose_bound += slider_lines;
    const auto slider_bound = [&] {
        int bound = 0;
        for (uint8_t kind = QUEEN; kind <= BISHOP; ++kind)
            for (uint64_t sliders = kinds[kind]; sliders != 0; sliders &= sliders - 1)
                bound += bit_count(LINE_BITS.bits[kind - QUEEN][std::countr_zero(sliders)] & empty);
        return bound;
    };
    const auto counted_bound = [&](int sliders) {
        int bound = pawn_bound + sliders;
        for (uint64_t kings = kinds[KING]; kings != 0; kings &= kings - 1)
            bound += bit_count(KING_STEPS[std::countr_zero(kings)] & empty) + 2;
        for (uint64_t knights = kinds[KNIGHT]; knights != 0; knights &= knights - 1)
            bound += bit_count(RAY_BITS.bits[std::countr_zero(knights)][KNIGHT_SLOT] & empty);
        return bound;
    };

    // Each bucket's header (count and the two flags, which no bucket reader
    // uses) is cleared as one 4-byte word.
    static_assert(offsetof(MoveList, check_flag) == 3 && offsetof(MoveList, moves) == 4);
#pragma GCC unroll 18
    for (int b = 0; b < QUIET_BUCKET; ++b) {
        constexpr uint32_t cleared = 0;
        std::memcpy(&buckets.lists[b], &cleared, sizeof cleared);
    }
    // The walked pieces in slot order (every walked square is a listed one).
    unsigned walked_slots = 0;
    for (; walked != 0; walked &= walked - 1) walked_slots |= 1u << square_slots[std::countr_zero(walked)];
    int found = 0;
    for (; walked_slots != 0; walked_slots &= walked_slots - 1) {
        const int slot = std::countr_zero(walked_slots);
        const Square from = list[slot];
        const uint64_t bit = uint64_t{1} << board_index(from);
        const uint8_t kind = slot_kinds[slot];
        uint16_t mask[9];
        const uint16_t* slot_mask = stage_slot_mask(pos, pinned, from, kind, mask);
        const int added = kind == PAWN   ? pawn_captures(pos, s, slot_mask, buckets, from, slot, near & bit ? ep : SQ_NONE)
                          : kind == KING ? king_captures(pos, s, buckets, from, slot)
                                         : piece_captures(pos, s, slot_mask, buckets, from, slot, kind);
        if (added < 0) return -1;
        found += added;
    }
    if (found + loose_bound > MAX_MOVES) {
        const int sliders = slider_bound();
        if (found + loose_bound - slider_lines + sliders > MAX_MOVES && found + counted_bound(sliders) > MAX_MOVES)
            return -1;
    }
    next.pinned = pinned;
    next.own = s.own;
    next.all = s.all;
    next.theirs = their_pieces;
    return found;
}

namespace {

// The pinned pieces and the king, apart from the common path.
[[gnu::noinline]] int pinned_or_king_quiets(const Position& pos, const QuietStage& state, Square from, int slot,
                                            uint8_t kind, MoveList& quiet, int count) {
    const StageSetup s = set_up_stage(pos, state.own, state.all);
    if (kind == KING) return king_quiets(pos, s.mover, state.all, state.theirs, from, slot, quiet, count);
    uint16_t mask[9];
    const uint16_t* slot_mask = stage_slot_mask(pos, state.pinned, from, kind, mask);
    if (kind == PAWN) return pawn_quiets(s, slot_mask, from, slot, quiet, count);
    return piece_quiets(s, slot_mask, from, slot, kind, quiet, count);
}

}  // namespace

int generate_piece_quiets(const Position& pos, const QuietStage& state, int slot, MoveList& quiet, int count) {
    const uint8_t kind = state.kinds[slot];
    if (kind == 0) return count;
    const bool white = side_to_move(pos) == WHITE;
    const Square from = (white ? pos.white_squares : pos.black_squares)[slot];
    if (kind == KING || ((state.pinned >> board_index(from)) & 1) != 0)
        return pinned_or_king_quiets(pos, state, from, slot, kind, quiet, count);
    const StageSetup s{white ? WHITE : BLACK, white ? BLACK : WHITE, nullptr, nullptr, state.own, state.all, false};
    if (kind == PAWN) return pawn_quiets(s, OPEN_SLOTS, from, slot, quiet, count);
    if (kind == KNIGHT) return piece_quiets(s, OPEN_SLOTS, from, slot, kind, quiet, count);
    // The slots of KIND_SLOTS, in its order.
    const int index = board_index(from);
    const uint64_t base = move_word(from, 0, slot, NO_CAPTURE, 0);
    const uint64_t empty = ~state.all;
    if (kind == ROOK) return slider_quiets<2, 4, 6, 8>(rook_reach(index, state.all) & empty, index, base, quiet, count);
    if (kind == BISHOP) return slider_quiets<1, 3, 5, 7>(bishop_reach(index, state.all) & empty, index, base, quiet, count);
    const uint64_t reach = rook_reach(index, state.all) | bishop_reach(index, state.all);
    return slider_quiets<1, 2, 3, 4, 5, 6, 7, 8>(reach & empty, index, base, quiet, count);
}

int generate_quiet_stage(const Position& pos, const QuietStage& state, MoveList& quiet) {
    int count = 0;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) count = generate_piece_quiets(pos, state, slot, quiet, count);
    quiet.move_count = static_cast<uint16_t>(count);
    quiet.mate_flag = 0;
    quiet.check_flag = 0;
    return count;
}

void generate_moves(const Position& pos, MoveList& list) {
    walk_moves<Walk::STORE>(pos, list, king_attackers(pos), pinned_pieces(pos));
}

// The count walk writes only the header: the records stay as they are. The
// walk caps the count at MAX_MOVES and stores a promotion alone once four no
// longer fit; below MAX_MOVES in all neither happens, so the set-wise count
// and the walk over the other pieces simply add up.
int count_moves(const Position& pos) {
    MoveList header;
    const uint8_t side = side_to_move(pos);
    const Square king = king_square(pos, side);
    // The set-wise tests (attacked_from, pinned_from) need a side to move of
    // White or Black and a king slot on a square; anything else is walked.
    if ((side != WHITE && side != BLACK) || king == SQ_NONE || (king & 0x88) != 0) {
        walk_moves<Walk::COUNT>(pos, header, king_attackers(pos), pinned_pieces(pos));
        return header.move_count;
    }
    const bool white = side == WHITE;
    const Occupancy occ = occupancy(pos);
    const uint64_t pinned = pinned_from(pos, occ, white);
    const bool in_check = attacked_from(pos, board_index(king), occ, white);
    if constexpr (VERIFY_BUILD) {
        uint64_t occupied = 0;
        for (int i = 0; i < 64; ++i)
            if (pos.board[i] != 0) occupied |= uint64_t{1} << i;
        if (occupied != (occ.white | occ.black) || occupied != occ.all) std::abort();
        if (pinned != pinned_pieces(pos) || in_check != (king_attackers(pos) != 0)) std::abort();
    }
    if (!in_check) {
        uint64_t counted = 0;
        bool pending = false;
        const int found = count_unchecked(pos, occ, set_up_walk(pos, *move_tables, 0), pinned, counted, pending);
        if (found >= 0) {
            header.move_count = 0;
            if (pending) walk_moves<Walk::COUNT>(pos, header, 0, pinned, counted);
            const int total = found + header.move_count;
            if (total < MAX_MOVES) {
                if constexpr (VERIFY_BUILD) {
                    walk_moves<Walk::COUNT>(pos, header, 0, pinned);
                    if (header.move_count != total) std::abort();
                }
                return total;
            }
        }
    }
    walk_moves<Walk::COUNT>(pos, header, in_check ? king_attackers(pos) : 0, pinned);
    return header.move_count;
}

// ---------------------------------------------------------------- the legal-move test

// The records are cleared and stay zero; the walk writes only the header.
void has_legal_move(const Position& pos, MoveList& list) {
    std::memset(list.moves, 0, sizeof list.moves);
    walk_moves<Walk::FIRST>(pos, list, king_attackers(pos));
}

namespace {

// The board indexes on a file, rank or diagonal through index, index itself included.
[[nodiscard]] inline uint64_t lines_through(int index) { return LINE_BITS.bits[0][index] | uint64_t{1} << index; }
static_assert((LINE_BITS.bits[0][0] | 1) == 0x80402010080402FFull + 0x0101010101010100ull);

// A first target of the knight or slider on index not held by side.
[[nodiscard]] bool has_free_target(const Position& pos, int index, uint8_t kind, uint8_t side) {
    const IndexRay* rays = attack_rays.squares[index];
    if (kind == KNIGHT) {
        const IndexRay& jumps = rays[KNIGHT_SLOT];
        for (int k = 0; k < jumps.count; ++k)
            if (piece_side(pos.board[jumps.index[k]]) != side) return true;
        return false;
    }
    const KindSlots& usable = KIND_SLOTS[kind];
    for (int u = 0; u < usable.count; ++u) {
        const IndexRay& ray = rays[usable.slots[u]];
        if (ray.count != 0 && piece_side(pos.board[ray.index[0]]) != side) return true;
    }
    return false;
}

// The test's header for a side not in check found to have a legal move
// without the walk; the verifying build walks as well.
void answer_has_move(const Position& pos) {
    if constexpr (VERIFY_BUILD) {
        MoveList header;
        walk_moves<Walk::FIRST>(pos, header, 0);
        if (header.move_count != 1 || header.mate_flag != 0 || header.check_flag != 0) std::abort();
    }
    probe_moves->move_count = 1;
    probe_moves->mate_flag = 0;
    probe_moves->check_flag = 0;
}

// The test's quick answer for a side not in check. A knight, slider or pawn
// on no line through its own king cannot be pinned, so its first free target
// is a legal move, whatever its slot: the walk, which stops at its first
// legal move, finds one too, unless a list entry on an empty square stops it
// first. So the list is read in slot order and the answer is given up at
// such an entry, and for the king, the pieces on a line with it and the
// pawns near en passant, which the walk decides. 1 when a move was found.
[[nodiscard]] inline bool unpinned_piece_moves(const Position& pos) {
    const uint8_t mover = side_to_move(pos) == WHITE ? WHITE : BLACK;
    const uint8_t opponent = opponent_of(mover);
    const Square king = king_square(pos, mover);
    if (king & 0x88) return false;  // no king (SQ_NONE), or a byte that is no square
    const uint64_t lines = lines_through(board_index(king));
    const Square* own = mover == WHITE ? pos.white_squares : pos.black_squares;
    const MoveTables& tables = *move_tables;
    const int ahead = mover == WHITE ? 4 : 8;
    const int west = mover == WHITE ? 3 : 1;
    const int east = mover == WHITE ? 5 : 7;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const Square from = own[slot];
        if (from == SQ_NONE) continue;
        const int index = board_index(from);
        const uint8_t kind = piece_kind(pos.board[index]);
        if (kind < KING || kind > PAWN) return false;
        // The king's own square is on its lines, so the king is passed over
        // here; so is a second king of the side, whose steps need the attack
        // test (a set-up no game reaches).
        if (kind == KING || ((lines >> (index & 63)) & 1)) continue;

        if (kind == PAWN) {
            if (pos.ep_square != SQ_NONE && std::abs(square_file(pos.ep_square) - square_file(from)) <= 1 &&
                std::abs(square_rank(pos.ep_square) - square_rank(from)) <= 2)
                continue;
            const MoveRay* const rays = tables.rays[PAWN - 1][square_file(from)][square_rank(from)];
            if (rays[ahead].count != 0 && pos.board[board_index(rays[ahead].squares[0])] == 0) return true;
            const int captures[2] = {west, east};
            for (const int j : captures)
                if (rays[j].count != 0 && piece_side(pos.board[board_index(rays[j].squares[0])]) == opponent)
                    return true;
            continue;
        }
        if (has_free_target(pos, index, kind, mover)) return true;
    }
    return false;
}

// The legal-move test on probe_moves for a king whose attackers are info.
void probe_with_attackers(const Position& pos, AttackInfo info) {
    if (info == 0 && unpinned_piece_moves(pos)) {
        answer_has_move(pos);
        return;
    }
    walk_moves<Walk::FIRST>(pos, *probe_moves, info);
}

// The answer the children of one node share. In the node, the side not to
// move (the children's mover) has a knight or slider that keeps a legal
// move whatever the one move before the child is: it stands on no line
// through its king, or has a piece of its own between; it has a first
// target its own side does not hold; and every list slot before it names a
// piece of its side. The move before the child can take the piece, which
// the child's list shows, but it cannot pin it (a piece of the side always
// stays between, or is replaced by the capturing piece), fill its target
// with an own piece, or empty one of the earlier slots' squares; only an
// en passant capture removes a piece from a square nothing moves onto, and
// those children are left to the test.
struct ChildHint {
    const Position* parent;  // null: no hint
    Square square;           // SQ_NONE: the node has no such piece
    Piece piece;
    uint8_t slot;
    Square king;
};
ChildHint child_hint{nullptr, SQ_NONE, 0, 0, SQ_NONE};

// Whether a piece of side stands on a square strictly between the board
// indexes king and at, which share a line.
[[nodiscard]] bool own_piece_between(const Position& pos, int king, int at, uint8_t side) {
    const IndexRay& ray = attack_rays.squares[king][line_directions.dir[king][at]];
    for (int k = 0; k < ray.count && ray.index[k] != at; ++k)
        if (piece_side(pos.board[ray.index[k]]) == side) return true;
    return false;
}

// The hint's piece, SQ_NONE in child_hint.square when there is none.
void find_child_hint(const Position& pos) {
    child_hint.square = SQ_NONE;
    const uint8_t side = side_to_move(pos) == WHITE ? BLACK : WHITE;
    const Square king = king_square(pos, side);
    if (king & 0x88) return;
    const int king_index = board_index(king);
    const uint64_t lines = lines_through(king_index);
    const Square* own = side == WHITE ? pos.white_squares : pos.black_squares;
    for (int slot = 0; slot < PIECE_SLOTS; ++slot) {
        const Square from = own[slot];
        if (from == SQ_NONE) continue;
        if (from & 0x88) return;
        const int index = board_index(from);
        const Piece piece = pos.board[index];
        if (piece_side(piece) != side) return;
        const uint8_t kind = piece_kind(piece);
        if (kind < QUEEN || kind > KNIGHT) continue;
        if (((lines >> index) & 1) && !own_piece_between(pos, king_index, index, side)) continue;
        if (!has_free_target(pos, index, kind, side)) continue;
        child_hint.square = from;
        child_hint.piece = piece;
        child_hint.slot = static_cast<uint8_t>(slot);
        child_hint.king = king;
        return;
    }
}

// 1 when the hint answers for after = before with last played.
[[nodiscard]] inline bool hint_answers(const Position& before, const Position& after, const Move& last) {
    if (&before != child_hint.parent || child_hint.square == SQ_NONE) return false;
    if (piece_kind(before.board[board_index(last.from)]) == PAWN && last.to == before.ep_square) return false;
    const uint8_t side = side_to_move(after) == WHITE ? WHITE : BLACK;
    const Square* own = side == WHITE ? after.white_squares : after.black_squares;
    return own[child_hint.slot] == child_hint.square && after.board[board_index(child_hint.square)] == child_hint.piece &&
           king_square(after, side) == child_hint.king;
}

// The king slots leading straight away from the sliding checkers of info:
// the king's own square hides those squares from the attack test.
[[nodiscard]] inline unsigned away_from_checkers(AttackInfo info) {
    const int dir1 = static_cast<int>((info >> 4) & 15);
    const int dir2 = static_cast<int>((info >> 16) & 15);
    unsigned away = 0;
    if (dir1 != 0) away |= 1u << (dir1 > 4 ? dir1 - 4 : dir1 + 4);
    if (dir2 != 0) away |= 1u << (dir2 > 4 ? dir2 - 4 : dir2 + 4);
    return away;
}

// Whether the king of mover on king_index has a legal step, square by
// square: the walk's rule 3 for a slot's first square (castling, on the
// second, is never reached when the first is refused).
[[nodiscard]] bool king_steps_on_board(const Position& pos, int king_index, uint8_t mover, unsigned away) {
    const IndexRay* rays = attack_rays.squares[king_index];
    for (int j = 1; j <= 8; ++j) {
        if (rays[j].count == 0 || ((away >> j) & 1)) continue;
        const int index = rays[j].index[0];
        if (piece_side(pos.board[index]) == mover) continue;
        if (!is_attacked(pos, make_square(index >> 3, index & 7))) return true;
    }
    return false;
}

// Reads the holds of the king's step squares in the named node, for the
// children's mover, and indexes their squares by king slot.
void read_step_holds(const Position& parent, uint8_t mover) {
    StepAttacks& s = step_attacks;
    std::memset(s.touch_first, 0, sizeof s.touch_first);
    std::memset(s.touch_second, 0, sizeof s.touch_second);
    s.steps = s.held = s.attacked = 0;
    const IndexRay* rays = attack_rays.squares[board_index(s.king)];
    for (int j = 1; j <= 8; ++j) {
        if (rays[j].count == 0) continue;
        const uint16_t bit = static_cast<uint16_t>(1u << j);
        const int index = rays[j].index[0];
        s.steps |= bit;
        s.step_index[j] = static_cast<uint8_t>(index);
        if (piece_side(parent.board[index]) == mover) {
            s.held |= bit;
            continue;
        }
        const AttackHold hold = attack_hold(parent, make_square(index >> 3, index & 7), mover);
        s.bits[j] = hold.bits;
        if (hold.attacked) s.attacked |= bit;
        for (uint64_t b = hold.first; b != 0; b &= b - 1) s.touch_first[std::countr_zero(b)] |= bit;
        for (uint64_t b = hold.second; b != 0; b &= b - 1) s.touch_second[std::countr_zero(b)] |= bit;
    }
    s.asked = 2;
}

// Whether the king on king_index of the side to move in after, a child of
// the named node with last played before it and info its king's attackers,
// has a legal step. The node's holds answer for a child whose move changed
// only its two squares and left the king where the node has it; castling,
// en passant and a king elsewhere (no regular tree has one) ask the board.
// The mover's pieces on the step squares are the node's, less one taken by
// the move; a step whose two holds both lie on the move's squares reads
// again only the rays through them.
[[nodiscard]] bool king_has_step(const Position& after, const Move& last, int king_index, AttackInfo info) {
    const Position& parent = *step_attacks.parent;
    const uint8_t mover = side_to_move(after) == WHITE ? WHITE : BLACK;
    const unsigned away = away_from_checkers(info);
    const int from = board_index(last.from);
    const int to = board_index(last.to);
    const uint8_t moved = piece_kind(parent.board[from]);
    const bool kept = king_index == board_index(step_attacks.king) &&
                      !(moved == KING && std::abs(square_file(last.to) - square_file(last.from)) == 2) &&
                      !(moved == PAWN && last.to == parent.ep_square);
    if (!kept || step_attacks.asked == 0) {
        if (kept) step_attacks.asked = 1;
        return king_steps_on_board(after, king_index, mover, away);
    }
    if (step_attacks.asked == 1) read_step_holds(parent, mover);
    const StepAttacks& s = step_attacks;
    const unsigned open = s.steps & ~s.held & ~away;
    const unsigned touched = (s.touch_first[from] | s.touch_first[to]) & (s.touch_second[from] | s.touch_second[to]);
    bool found = (open & ~s.attacked & ~touched) != 0;
    for (unsigned pending = open & touched; !found && pending != 0; pending &= pending - 1) {
        const int j = std::countr_zero(pending);
        const int index = s.step_index[j];
        found = !is_attacked_after(after, make_square(index >> 3, index & 7), s.bits[j], last);
    }
    // A piece of the mover next to its king, taken by the move.
    const int to_dir = line_directions.dir[king_index][to];
    if (!found && to_dir != 0 && ((s.held & ~away) >> to_dir & 1) && s.step_index[to_dir] == to)
        found = !is_attacked(after, last.to);
    if constexpr (VERIFY_BUILD) {
        if (found != king_steps_on_board(after, king_index, mover, away)) std::abort();
    }
    return found;
}

// The legal-move test of a child of the named node, after with last played
// and info its king's attackers. The answer is whether any legal move
// exists, so the king's steps, which the node's holds answer cheaply, are
// tried first and the walk then passes over the king: in a regular tree
// every list entry names a piece, so the walk's order cannot stop it before
// the king. A king slot that names no king of the mover leaves it to the
// walk. Kept out of line, so that the quick answers above it stay light.
[[gnu::noinline]] void probe_named_child(const Position& after, const Move& last, AttackInfo info) {
    if (info == 0 && unpinned_piece_moves(after)) {
        answer_has_move(after);
        return;
    }
    const uint8_t mover = side_to_move(after) == WHITE ? WHITE : BLACK;
    const Square king = king_square(after, mover);
    if ((king & 0x88) || after.board[board_index(king)] != (mover | KING)) {
        walk_moves<Walk::FIRST>(after, *probe_moves, info);
    } else if (king_has_step(after, last, board_index(king), info)) {
        probe_moves->move_count = 1;
        probe_moves->mate_flag = 0;
        probe_moves->check_flag = info != 0;
    } else {
        walk_moves<Walk::FIRST>(after, *probe_moves, info, 0, uint64_t{1} << board_index(king));
    }
}

}  // namespace

void set_probe_parent(const Position* parent) {
    child_hint.parent = parent;
    step_attacks.parent = parent;
    step_attacks.asked = 0;
    if (parent == nullptr) return;
    find_child_hint(*parent);
    step_attacks.king = king_square(*parent, side_to_move(*parent) == WHITE ? BLACK : WHITE);
}

void probe_legal_move(const Position& pos) { probe_with_attackers(pos, king_attackers(pos)); }

bool child_keeps_move(const Position& before, const Position& after, const Move& last) {
    const bool keeps = hint_answers(before, after, last);
    if constexpr (VERIFY_BUILD) {
        if (keeps && king_attackers(after) == 0 && count_moves(after) == 0) std::abort();
    }
    return keeps;
}

// A move that takes nothing leaves the hint's piece and king where they
// were: the node alone decides.
bool quiet_child_keeps_move(const Position& before, const Move& last) {
    const bool keeps = &before == child_hint.parent && child_hint.square != SQ_NONE;
    if constexpr (VERIFY_BUILD) {
        Position after = before;
        make_move(after, last);
        if (last.captured_slot < PIECE_SLOTS || keeps != hint_answers(before, after, last)) std::abort();
    }
    return keeps;
}

void probe_legal_move_after(const Position& before, const Position& after, const Move& last, AttackInfo info) {
    if constexpr (VERIFY_BUILD) {
        if (info != king_attackers(after)) std::abort();
    }
    if (info == 0 && hint_answers(before, after, last)) {
        answer_has_move(after);
        return;
    }
    if (&before != step_attacks.parent) probe_with_attackers(after, info);
    else probe_named_child(after, last, info);
    if constexpr (VERIFY_BUILD) {
        MoveList header;
        walk_moves<Walk::FIRST>(after, header, info);
        if (header.move_count != probe_moves->move_count || header.mate_flag != probe_moves->mate_flag ||
            header.check_flag != probe_moves->check_flag)
            std::abort();
    }
}
