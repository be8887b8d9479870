// Attack tests: is_attacked, attackers_of and pin_mask walk the queen rays
// and knight jumps outwards from the square examined, the attackers always
// the side not to move; the *_after tests read again only what a move changed.
#include <cstdlib>

#include "board/board.h"

// The attack tests' rays: for every board index, slots 1..8 hold the queen
// rays and slot 0 the knight jumps, as board indexes in move_tables' order
// (nearest first; the knight's jumps in its fixed order), so the walks read
// the board without converting squares. Built at compile time.
// Example: attack_rays[3 * 8 + 3][1] (d4, south-west) = {3, {18, 9, 0}} (c3, b2, a1).
constexpr AttackRays build_attack_rays() {
    AttackRays rays{};
    for (int index = 0; index < 64; ++index) {
        const int file = index >> 3;
        const int rank = index & 7;
        for (int slot = 1; slot <= 8; ++slot) {
            IndexRay& ray = rays.squares[index][slot];
            for (int f = file + SLOT_DELTA[slot][0], r = rank + SLOT_DELTA[slot][1];
                 f >= 0 && f <= 7 && r >= 0 && r <= 7; f += SLOT_DELTA[slot][0], r += SLOT_DELTA[slot][1])
                ray.index[ray.count++] = static_cast<uint8_t>(f * 8 + r);
        }
        IndexRay& jumps = rays.squares[index][KNIGHT_SLOT];
        for (const auto& d : KNIGHT_DELTA) {
            const int f = file + d[0];
            const int r = rank + d[1];
            if (f >= 0 && f <= 7 && r >= 0 && r <= 7) jumps.index[jumps.count++] = static_cast<uint8_t>(f * 8 + r);
        }
    }
    return rays;
}
constexpr AttackRays ATTACK_RAYS = build_attack_rays();
static_assert(ATTACK_RAYS.squares[27][1].count == 3 && ATTACK_RAYS.squares[27][1].index[0] == 18 &&
              ATTACK_RAYS.squares[27][1].index[2] == 0);
const AttackRays& attack_rays = ATTACK_RAYS;

namespace {

// The direction slot from one board index towards another on the same file,
// rank or diagonal, 0 when they share no line (or are the same square).
constexpr int line_direction(int from, int to) {
    const int df = (to >> 3) - (from >> 3);
    const int dr = (to & 7) - (from & 7);
    if (df == 0 && dr == 0) return 0;
    if (df == 0) return dr > 0 ? 4 : 8;
    if (dr == 0) return df > 0 ? 6 : 2;
    if (df == dr) return df > 0 ? 5 : 1;
    if (df == -dr) return df > 0 ? 7 : 3;
    return 0;
}
constexpr LineDirections build_line_directions() {
    LineDirections table{};
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to) table.dir[from][to] = static_cast<uint8_t>(line_direction(from, to));
    return table;
}
constexpr LineDirections LINE_DIRECTIONS = build_line_directions();
static_assert(LINE_DIRECTIONS.dir[0][63] == 5 && LINE_DIRECTIONS.dir[9][1] == 2 && LINE_DIRECTIONS.dir[0][10] == 0);

}  // namespace

const LineDirections& line_directions = LINE_DIRECTIONS;

namespace {

// Which enemy kinds attack along a ray, as bits 1 << kind, by the defender
// (0 White, 1 Black, 2 any other side value), the direction and whether the
// piece is the ray's nearest square. Queens always, rooks on 2, 4, 6, 8,
// bishops on 1, 3, 5, 7; kings and pawns only from the nearest square, and
// pawns towards the defender: a Black pawn from one rank above (3, 5) when
// White defends, a White pawn from one rank below (1, 7) when Black defends,
// none for any other side value. A table lookup in place of a switch per
// piece met.
constexpr uint8_t ray_attackers(int defender, int dir, bool nearest) {
    uint8_t kinds = static_cast<uint8_t>((1u << QUEEN) | (1u << ((dir & 1) == 0 ? ROOK : BISHOP)));
    if (nearest) {
        kinds = static_cast<uint8_t>(kinds | (1u << KING));
        const bool pawn = defender == 0 ? (dir == 3 || dir == 5) : defender == 1 ? (dir == 1 || dir == 7) : false;
        if (pawn) kinds = static_cast<uint8_t>(kinds | (1u << PAWN));
    }
    return kinds;
}
struct RayAttackers {
    uint8_t far[3][9];      // any square but the nearest
    uint8_t nearest[3][9];  // the nearest square of the ray
};
constexpr RayAttackers build_ray_attackers() {
    RayAttackers table{};
    for (int defender = 0; defender < 3; ++defender)
        for (int dir = 1; dir <= 8; ++dir) {
            table.far[defender][dir] = ray_attackers(defender, dir, false);
            table.nearest[defender][dir] = ray_attackers(defender, dir, true);
        }
    return table;
}
constexpr RayAttackers RAY_ATTACKERS = build_ray_attackers();

[[nodiscard]] constexpr int defender_row(uint8_t own) { return own == WHITE ? 0 : own == BLACK ? 1 : 2; }
[[nodiscard]] constexpr uint8_t enemy_of(uint8_t own) { return own == WHITE ? BLACK : WHITE; }
[[nodiscard]] constexpr Square square_of_index(int index) { return make_square(index >> 3, index & 7); }

}  // namespace

// Hot at every node (the king's safety in the generator and the legal-move
// test, the orderings' threats), so the walks read board indexes from
// attack_rays and decide attacks by table. SQ_NONE, and any byte with the
// high bit set, names no board square and is never attacked.
int is_attacked(const Position& pos, Square sq) {
    if (sq == SQ_NONE || (sq & 0x80)) return 0;
    const uint8_t own = side_to_move(pos);
    const uint8_t enemy = enemy_of(own);
    const int row = defender_row(own);
    const IndexRay* rays = attack_rays.squares[board_index(sq)];
    for (int dir = 1; dir <= 8; ++dir) {
        const IndexRay& ray = rays[dir];
        for (int k = 0; k < ray.count; ++k) {
            const Piece piece = pos.board[ray.index[k]];
            if (piece == 0) continue;
            const uint8_t kinds = k == 0 ? RAY_ATTACKERS.nearest[row][dir] : RAY_ATTACKERS.far[row][dir];
            if (piece_side(piece) == enemy && ((kinds >> piece_kind(piece)) & 1)) return 1;
            break;
        }
    }
    const IndexRay& jumps = rays[KNIGHT_SLOT];
    const Piece knight = enemy | KNIGHT;
    for (int k = 0; k < jumps.count; ++k)
        if (pos.board[jumps.index[k]] == knight) return 1;
    return 0;
}

namespace {

// The board indexes a knight reaches from each board index.
struct JumpBits {
    uint64_t bits[64];
};
constexpr JumpBits build_jump_bits() {
    JumpBits jumps{};
    for (int index = 0; index < 64; ++index) {
        const IndexRay& ray = ATTACK_RAYS.squares[index][KNIGHT_SLOT];
        for (int k = 0; k < ray.count; ++k) jumps.bits[index] |= uint64_t{1} << ray.index[k];
    }
    return jumps;
}
constexpr JumpBits KNIGHT_JUMPS = build_jump_bits();

// Ray dir of sq as is_attacked reads it: its nearest piece attacks sq.
[[nodiscard]] inline bool ray_attacks(const Position& pos, const IndexRay& ray, int dir, uint8_t enemy, int row) {
    for (int k = 0; k < ray.count; ++k) {
        const Piece piece = pos.board[ray.index[k]];
        if (piece == 0) continue;
        const uint8_t kinds = k == 0 ? RAY_ATTACKERS.nearest[row][dir] : RAY_ATTACKERS.far[row][dir];
        return piece_side(piece) == enemy && ((kinds >> piece_kind(piece)) & 1);
    }
    return false;
}

[[nodiscard]] inline bool knight_attacks(const Position& pos, const IndexRay& jumps, uint8_t enemy) {
    const Piece knight = enemy | KNIGHT;
    for (int k = 0; k < jumps.count; ++k)
        if (pos.board[jumps.index[k]] == knight) return true;
    return false;
}

}  // namespace

uint16_t attack_bits(const Position& pos, Square sq, uint8_t defender) {
    if (sq == SQ_NONE || (sq & 0x80)) return 0;
    const uint8_t enemy = enemy_of(defender);
    const int row = defender_row(defender);
    const IndexRay* rays = attack_rays.squares[board_index(sq)];
    uint16_t bits = knight_attacks(pos, rays[KNIGHT_SLOT], enemy) ? 1 : 0;
    for (int dir = 1; dir <= 8; ++dir)
        if (ray_attacks(pos, rays[dir], dir, enemy, row)) bits = static_cast<uint16_t>(bits | (1u << dir));
    return bits;
}

AttackHold attack_hold(const Position& pos, Square sq, uint8_t defender) {
    AttackHold hold{0, 0, 0, 0};
    if (sq == SQ_NONE || (sq & 0x80)) return hold;
    const uint8_t enemy = enemy_of(defender);
    const int row = defender_row(defender);
    const IndexRay* rays = attack_rays.squares[board_index(sq)];
    uint64_t lines = 0;  // every ray up to its nearest piece, and the jumps
    int found = 0;
    for (int dir = 1; dir <= 8; ++dir) {
        const IndexRay& ray = rays[dir];
        uint64_t segment = 0;
        for (int k = 0; k < ray.count; ++k) {
            segment |= uint64_t{1} << ray.index[k];
            const Piece piece = pos.board[ray.index[k]];
            if (piece == 0) continue;
            const uint8_t kinds = k == 0 ? RAY_ATTACKERS.nearest[row][dir] : RAY_ATTACKERS.far[row][dir];
            if (piece_side(piece) == enemy && ((kinds >> piece_kind(piece)) & 1)) {
                hold.bits = static_cast<uint16_t>(hold.bits | (1u << dir));
                if (found < 2) (found++ == 0 ? hold.first : hold.second) = segment;
            }
            break;
        }
        lines |= segment;
    }
    const IndexRay& jumps = rays[KNIGHT_SLOT];
    const Piece knight = enemy | KNIGHT;
    for (int k = 0; k < jumps.count; ++k) {
        const uint64_t bit = uint64_t{1} << jumps.index[k];
        lines |= bit;
        if (pos.board[jumps.index[k]] != knight) continue;
        hold.bits |= 1;
        if (found < 2) (found++ == 0 ? hold.first : hold.second) = bit;
    }
    hold.attacked = found != 0;
    if (found == 0) hold.first = lines;
    if (found < 2) hold.second = hold.first;
    return hold;
}

// A ray that holds neither square of the move reads as before; the rays
// through them, and the jumps when one of them is a jump away, are read
// again on the new board.
int is_attacked_after(const Position& after, Square sq, uint16_t bits, const Move& move) {
    if (sq == SQ_NONE || (sq & 0x80)) return 0;
    const int index = board_index(sq);
    const int from = board_index(move.from);
    const int to = board_index(move.to);
    if (from == index || to == index) return is_attacked(after, sq);
    const int from_dir = LINE_DIRECTIONS.dir[index][from];
    const int to_dir = LINE_DIRECTIONS.dir[index][to];
    const bool jumps = ((KNIGHT_JUMPS.bits[index] >> from) & 1) || ((KNIGHT_JUMPS.bits[index] >> to) & 1);
    // Direction 0 is no line; bit 0 stands for the knights.
    unsigned changed = jumps ? 1u : 0u;
    if (from_dir != 0) changed |= 1u << from_dir;
    if (to_dir != 0) changed |= 1u << to_dir;
    if ((bits & ~changed) != 0) return 1;

    const uint8_t own = side_to_move(after);
    const uint8_t enemy = enemy_of(own);
    const int row = defender_row(own);
    const IndexRay* rays = attack_rays.squares[index];
    if (from_dir != 0 && ray_attacks(after, rays[from_dir], from_dir, enemy, row)) return 1;
    if (to_dir != 0 && to_dir != from_dir && ray_attacks(after, rays[to_dir], to_dir, enemy, row)) return 1;
    return jumps && knight_attacks(after, rays[KNIGHT_SLOT], enemy);
}

namespace {

// Adds an attacker found on ray dir (kind, board index) to result, as
// attackers_of records it.
inline void add_ray_attacker(AttackInfo& result, int dir, int index, uint8_t kind) {
    const AttackInfo d = static_cast<AttackInfo>(dir);
    const AttackInfo s = square_of_index(index);
    if (kind == PAWN) {
        // A pawn is recorded without a direction.
        if (result == 0) result = s << 8;
        else if ((result & 15) == 1) result |= s << 20;
    } else if (kind == KING) {
        // A king as second attacker is only counted.
        if (result == 0) result = (d << 4) | (s << 8);
    } else {
        if (result == 0) result = (d << 4) | (s << 8);
        else if ((result & 15) == 1) result |= (d << 16) | (s << 20);
    }
    ++result;
}

// Adds a knight on board index index, after the rays.
inline void add_knight_attacker(AttackInfo& result, int index) {
    const AttackInfo s = square_of_index(index);
    if (result == 0) result = s << 8;
    else if ((result & 15) == 1) result |= s << 20;
    ++result;
}

// The attacker of the king on king_index along ray dir: its nearest piece
// when that is an enemy that attacks along dir; 0 when none.
inline void ray_attacker(const Position& pos, int king_index, int dir, uint8_t enemy, int row, AttackInfo& result) {
    const IndexRay& ray = attack_rays.squares[king_index][dir];
    for (int k = 0; k < ray.count; ++k) {
        const Piece piece = pos.board[ray.index[k]];
        if (piece == 0) continue;
        const uint8_t kinds = k == 0 ? RAY_ATTACKERS.nearest[row][dir] : RAY_ATTACKERS.far[row][dir];
        if (piece_side(piece) == enemy && ((kinds >> piece_kind(piece)) & 1))
            add_ray_attacker(result, dir, ray.index[k], piece_kind(piece));
        return;
    }
}

}  // namespace

AttackInfo attackers_of(const Position& pos, Square sq) {
    if (sq == SQ_NONE || (sq & 0x80)) return 0;
    const uint8_t own = side_to_move(pos);
    const uint8_t enemy = enemy_of(own);
    const int row = defender_row(own);
    const IndexRay* rays = attack_rays.squares[board_index(sq)];
    AttackInfo result = 0;
    for (int dir = 1; dir <= 8; ++dir) {
        const IndexRay& ray = rays[dir];
        for (int k = 0; k < ray.count; ++k) {
            const Piece piece = pos.board[ray.index[k]];
            if (piece == 0) continue;
            const uint8_t kind = piece_kind(piece);
            const uint8_t kinds = k == 0 ? RAY_ATTACKERS.nearest[row][dir] : RAY_ATTACKERS.far[row][dir];
            if (piece_side(piece) == enemy && ((kinds >> kind) & 1)) add_ray_attacker(result, dir, ray.index[k], kind);
            break;
        }
    }
    // At most one knight is counted: the first in table order.
    const IndexRay& jumps = rays[KNIGHT_SLOT];
    const Piece knight = enemy | KNIGHT;
    for (int k = 0; k < jumps.count; ++k) {
        if (pos.board[jumps.index[k]] != knight) continue;
        add_knight_attacker(result, jumps.index[k]);
        break;
    }
    return result;
}

void pin_mask(const Position& pos, Square sq, uint16_t mask[9]) {
    const uint8_t own = side_to_move(pos);
    const Square king = king_square(pos, own);
    // Without a king, or for the piece in the king's slot itself, there is no
    // line; nor for a byte that is no square (bit 3 or 7 set), which no ray
    // from the king can reach.
    if (king == SQ_NONE || (king & 0x80) || (sq & 0x88) || king == sq) return;
    const int king_index = board_index(king);
    const int index = board_index(sq);
    const int dir = LINE_DIRECTIONS.dir[king_index][index];
    if (dir == 0) return;

    const IndexRay& ray = attack_rays.squares[king_index][dir];
    int k = 0;
    for (; k < ray.count && ray.index[k] != index; ++k)
        if (pos.board[ray.index[k]] != 0) return;
    for (++k; k < ray.count; ++k) {
        const Piece piece = pos.board[ray.index[k]];
        if (piece == 0) continue;
        if (piece_side(piece) != enemy_of(own)) return;
        const uint8_t kind = piece_kind(piece);
        const bool diagonal = (dir & 1) != 0;
        if (kind == QUEEN || (kind == ROOK && !diagonal) || (kind == BISHOP && diagonal)) {
            // The piece keeps only the two slots along the line.
            const int keep = dir > 4 ? dir - 4 : dir;
            for (int slot = 0; slot < 9; ++slot)
                if (slot != keep && slot != keep + 4) mask[slot] = 1;
        }
        return;
    }
}

uint64_t pinned_pieces(const Position& pos) {
    const uint8_t own = side_to_move(pos);
    const Square king = king_square(pos, own);
    if (king == SQ_NONE || (king & 0x88)) return 0;
    const uint8_t enemy = enemy_of(own);
    const IndexRay* rays = attack_rays.squares[board_index(king)];
    uint64_t pinned = 0;
    for (int dir = 1; dir <= 8; ++dir) {
        const IndexRay& ray = rays[dir];
        int k = 0;
        while (k < ray.count && pos.board[ray.index[k]] == 0) ++k;
        if (k == ray.count) continue;
        const int candidate = ray.index[k];
        for (++k; k < ray.count; ++k) {
            const Piece piece = pos.board[ray.index[k]];
            if (piece == 0) continue;
            const uint8_t kind = piece_kind(piece);
            const bool diagonal = (dir & 1) != 0;
            if (piece_side(piece) == enemy &&
                (kind == QUEEN || (kind == ROOK && !diagonal) || (kind == BISHOP && diagonal)))
                pinned |= uint64_t{1} << candidate;
            break;
        }
    }
    return pinned;
}

// The side to move was not in check before the move, so only the piece that
// moved can give check: it attacks the king from its new square, or it
// uncovers a slider of its side on the line from the king through the
// square it left. The two rays are read in attackers_of's order (ascending
// direction, the knight last), so the record is the same.
AttackInfo checkers_after(const Position& before, const Position& after, const Move& last) {
    const uint8_t own = side_to_move(after);
    const Square king = king_square(after, own);
    const uint8_t kind = piece_kind(before.board[board_index(last.from)]);
    // Castling and promotion change a second piece or the kind, en passant a
    // third square; a side whose king slot holds no king has no history to
    // rely on. These get the full test.
    if (last.promotion != 0 || (kind == PAWN && last.to == before.ep_square) || (king & 0x88) ||
        piece_kind(after.board[board_index(king)]) != KING)
        return attackers_of(after, king);
    if (kind == KING) {
        // A king gives no check from its new square, unless a stand-in
        // stepped next to the other king.
        const int files = square_file(last.to) - square_file(king);
        const int ranks = square_rank(last.to) - square_rank(king);
        if (std::abs(square_file(last.to) - square_file(last.from)) == 2 || (std::abs(files) <= 1 && std::abs(ranks) <= 1))
            return attackers_of(after, king);
    }
    const uint8_t enemy = enemy_of(own);
    const int row = defender_row(own);
    const int king_index = board_index(king);
    const int to_index = board_index(last.to);
    const int to_dir = kind == KNIGHT || kind == KING ? 0 : LINE_DIRECTIONS.dir[king_index][to_index];
    const int from_dir = LINE_DIRECTIONS.dir[king_index][board_index(last.from)];
    AttackInfo direct = 0;
    AttackInfo discovered = 0;
    if (to_dir != 0) ray_attacker(after, king_index, to_dir, enemy, row, direct);
    if (from_dir != 0 && from_dir != to_dir) ray_attacker(after, king_index, from_dir, enemy, row, discovered);
    const bool jump = kind == KNIGHT && ((KNIGHT_JUMPS.bits[king_index] >> to_index) & 1);
    if (direct == 0 && discovered == 0 && !jump) return 0;
    AttackInfo result = direct | discovered;
    if (direct != 0 && discovered != 0) {
        // Double check: the lower direction first.
        result = 0;
        ray_attacker(after, king_index, to_dir < from_dir ? to_dir : from_dir, enemy, row, result);
        ray_attacker(after, king_index, to_dir < from_dir ? from_dir : to_dir, enemy, row, result);
    }
    if (jump) add_knight_attacker(result, to_index);
    return result;
}
