// Attack tests: is_attacked, attackers_of and pin_mask. All three walk the
// queen rays and knight jumps of move_tables outwards from the square
// examined; the attackers are always the side not to move.
#include "board/board.h"
#include "movegen/movegen.h"

namespace {

constexpr int QUEEN_KIND = QUEEN;

// Whether an enemy piece of kind `kind` met at distance `distance` on
// direction `dir` attacks the examined square. Pawns attack towards the
// defender: a Black pawn from one rank above (3, 5) when White defends, a
// White pawn from one rank below (1, 7) when Black defends.
[[nodiscard]] inline bool ray_attacks(uint8_t kind, int dir, int distance, uint8_t own) {
    switch (kind) {
        case QUEEN: return true;
        case ROOK: return (dir & 1) == 0;
        case BISHOP: return (dir & 1) != 0;
        case KING: return distance == 0;
        case PAWN:
            if (distance != 0) return false;
            if (own == WHITE) return dir == 3 || dir == 5;
            if (own == BLACK) return dir == 1 || dir == 7;
            return false;
        default: return false;
    }
}

[[nodiscard]] inline uint8_t enemy_of(uint8_t own) { return own == WHITE ? BLACK : WHITE; }

}  // namespace

int is_attacked(const Position& pos, Square sq) {
    if (sq == SQ_NONE) return 0;
    const uint8_t own = side_to_move(pos);
    const uint8_t enemy = enemy_of(own);
    for (int dir = 1; dir <= 8; ++dir) {
        const MoveRay& ray = move_ray(*move_tables, QUEEN_KIND, sq, dir);
        for (int k = 0; k < ray.count; ++k) {
            const Piece piece = pos.board[board_index(ray.squares[k])];
            if (piece == 0) continue;
            if (piece_side(piece) == enemy && ray_attacks(piece_kind(piece), dir, k, own)) return 1;
            break;
        }
    }
    const MoveRay& jumps = move_ray(*move_tables, KNIGHT, sq, KNIGHT_SLOT);
    for (int k = 0; k < jumps.count; ++k)
        if (pos.board[board_index(jumps.squares[k])] == (enemy | KNIGHT)) return 1;
    return 0;
}

AttackInfo attackers_of(const Position& pos, Square sq) {
    if (sq == SQ_NONE) return 0;
    const uint8_t own = side_to_move(pos);
    const uint8_t enemy = enemy_of(own);
    AttackInfo result = 0;
    for (int dir = 1; dir <= 8; ++dir) {
        const MoveRay& ray = move_ray(*move_tables, QUEEN_KIND, sq, dir);
        for (int k = 0; k < ray.count; ++k) {
            const Square at = ray.squares[k];
            const Piece piece = pos.board[board_index(at)];
            if (piece == 0) continue;
            const uint8_t kind = piece_kind(piece);
            if (piece_side(piece) == enemy && ray_attacks(kind, dir, k, own)) {
                const AttackInfo d = static_cast<AttackInfo>(dir);
                const AttackInfo s = at;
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
            break;
        }
    }
    // At most one knight is counted: the first in table order.
    const MoveRay& jumps = move_ray(*move_tables, KNIGHT, sq, KNIGHT_SLOT);
    for (int k = 0; k < jumps.count; ++k) {
        const Square at = jumps.squares[k];
        if (pos.board[board_index(at)] != (enemy | KNIGHT)) continue;
        const AttackInfo s = at;
        if (result == 0) result = s << 8;
        else if ((result & 15) == 1) result |= s << 20;
        ++result;
        break;
    }
    return result;
}

void pin_mask(const Position& pos, Square sq, uint16_t mask[9]) {
    const uint8_t own = side_to_move(pos);
    const Square king = king_square(pos, own);
    // Without a king, or for the piece in the king's slot itself, there is no line.
    if (king == SQ_NONE || sq == SQ_NONE || king == sq) return;
    const SquareDelta delta = square_delta(sq, king);
    int dir;
    if (delta.file == 0) dir = delta.rank > 0 ? 4 : 8;
    else if (delta.rank == 0) dir = delta.file > 0 ? 6 : 2;
    else if (delta.file == delta.rank) dir = delta.file > 0 ? 5 : 1;
    else if (delta.file == -delta.rank) dir = delta.file > 0 ? 7 : 3;
    else return;

    const MoveRay& ray = move_ray(*move_tables, QUEEN_KIND, king, dir);
    int k = 0;
    for (; k < ray.count && ray.squares[k] != sq; ++k)
        if (pos.board[board_index(ray.squares[k])] != 0) return;
    for (++k; k < ray.count; ++k) {
        const Piece piece = pos.board[board_index(ray.squares[k])];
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
