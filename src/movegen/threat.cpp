// Threat-based move ordering: each move is dropped into one of 25 buckets
// (checks, captures and promotions, then quiet moves by the threat they meet
// or make) by what it does to the attacks, read back in bucket order.
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "movegen/movegen.h"

Position trial_position;

namespace {

constexpr int CHECK_BUCKET = 0;
constexpr int QUEEN_ESCAPE_BUCKET = 18;
constexpr int QUEEN_ATTACK_BUCKET = 19;
constexpr int ROOK_ESCAPE_BUCKET = 20;
constexpr int ROOK_ATTACK_BUCKET = 21;
constexpr int MINOR_ESCAPE_BUCKET = 22;
constexpr int MINOR_ATTACK_BUCKET = 23;

constexpr int MAX_OPPONENT_MINORS = 4;
constexpr int MAX_OPPONENT_ROOKS = 2;
constexpr int MAX_THREATENED_MINORS = 4;

// The opponent's pieces the threat rules ask about, in the set-wise test.
constexpr int KING_TARGET = 0;
constexpr int QUEEN_TARGET = 1;
constexpr int ROOK_TARGETS = 2;
constexpr int MINOR_TARGETS = ROOK_TARGETS + MAX_OPPONENT_ROOKS;
constexpr int TARGET_COUNT = MINOR_TARGETS + MAX_OPPONENT_MINORS;

// What the mover's pieces face and what the opponent has to lose, gathered
// once per call from the position before any move.
struct ThreatRecords {
    Square opponent_minors[MAX_OPPONENT_MINORS];
    Square opponent_rooks[MAX_OPPONENT_ROOKS];
    Square threatened_minors[MAX_THREATENED_MINORS];
    Square opponent_queen;   // SQ_NONE when none
    Square threatened_rook;  // SQ_NONE when none; kept when a later rook is safe
    Square opponent_king;
    uint8_t opponent_minor_count;
    uint8_t opponent_rook_count;
    uint8_t threatened_minor_count;
    uint8_t rook_flag;   // the last rook of the mover in slot order is attacked
    uint8_t queen_flag;  // the last queen of the mover in slot order is attacked
};

[[nodiscard]] constexpr bool is_minor(int kind) { return kind == BISHOP || kind == KNIGHT; }

// Walks slot i of the opponent, then slot i of the mover, for i = 0..15. The
// caps keep the first minors and rooks in slot order; the flags follow the
// last rook and queen, so a safe later rook clears the rook flag while the
// square of an earlier attacked one stays.
template <typename AttackedNow>
void build_threat_records(const Position& pos, ThreatRecords& records, AttackedNow attacked_now) {
    records.opponent_minor_count = 0;
    records.opponent_rook_count = 0;
    records.threatened_minor_count = 0;
    records.opponent_queen = SQ_NONE;
    records.threatened_rook = SQ_NONE;
    records.rook_flag = 0;
    records.queen_flag = 0;
    records.opponent_king = king_square(pos, opponent_of(side_to_move(pos)));

    const Square* own = own_squares(pos);
    const Square* theirs = opponent_squares(pos);
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        if (theirs[i] != SQ_NONE) {
            const int kind = piece_kind(piece_on(pos, theirs[i]));
            if (is_minor(kind) && records.opponent_minor_count < MAX_OPPONENT_MINORS)
                records.opponent_minors[records.opponent_minor_count++] = theirs[i];
            else if (kind == ROOK && records.opponent_rook_count < MAX_OPPONENT_ROOKS)
                records.opponent_rooks[records.opponent_rook_count++] = theirs[i];
            else if (kind == QUEEN)
                records.opponent_queen = theirs[i];
        }
        if (own[i] != SQ_NONE) {
            const int kind = piece_kind(piece_on(pos, own[i]));
            if (is_minor(kind) && records.threatened_minor_count < MAX_THREATENED_MINORS) {
                if (attacked_now(own[i])) records.threatened_minors[records.threatened_minor_count++] = own[i];
            } else if (kind == ROOK) {
                records.rook_flag = static_cast<uint8_t>(attacked_now(own[i]));
                if (records.rook_flag) records.threatened_rook = own[i];
            } else if (kind == QUEEN) {
                records.queen_flag = static_cast<uint8_t>(attacked_now(own[i]));
            }
        }
    }
}

// The bucket of move by the first rule that applies. attacked_after(sq,
// which) tells whether the mover attacks sq once the move is played (which:
// the record sq comes from, for the set-wise test); attacked_now(sq) whether
// the opponent attacks sq before it. The minor-attack rule ends the choice
// whenever the opponent has a minor, so the minor escape is seen only
// without one.
template <typename AttackedAfter, typename AttackedNow>
int threat_bucket(const Position& pos, const ThreatRecords& records, const Move& move, AttackedAfter attacked_after,
                  AttackedNow attacked_now) {
    const int mover = piece_kind(piece_on(pos, move.from));
    if (attacked_after(records.opponent_king, KING_TARGET)) return CHECK_BUCKET;
    if (move.promotion != 0) return PROMOTION_ORDER[move.promotion & KIND_MASK];
    if (move.captured_slot != NO_CAPTURE) {
        const int victim = victim_kind(pos, move.captured_slot);
        if (victim == 0) return THREAT_REST_BUCKET;
        assert(mover <= PAWN && victim <= PAWN);
        return CAPTURE_ORDER[mover][victim];
    }
    if (records.opponent_queen != SQ_NONE && attacked_after(records.opponent_queen, QUEEN_TARGET))
        return QUEEN_ATTACK_BUCKET;
    if (records.queen_flag && mover == QUEEN && !attacked_now(move.to)) return QUEEN_ESCAPE_BUCKET;
    for (int r = 0; r < records.opponent_rook_count; ++r)
        if (attacked_after(records.opponent_rooks[r], ROOK_TARGETS + r)) return ROOK_ATTACK_BUCKET;
    if (records.threatened_rook != SQ_NONE && move.from == records.threatened_rook && records.rook_flag &&
        !attacked_now(move.to))
        return ROOK_ESCAPE_BUCKET;
    if (records.opponent_minor_count > 0) {
        for (int m = 0; m < records.opponent_minor_count; ++m)
            if (attacked_after(records.opponent_minors[m], MINOR_TARGETS + m)) return MINOR_ATTACK_BUCKET;
        return THREAT_REST_BUCKET;
    }
    if (records.threatened_minor_count > 0 &&
        move.from == records.threatened_minors[records.threatened_minor_count - 1] && !attacked_now(move.to))
        return MINOR_ESCAPE_BUCKET;
    return THREAT_REST_BUCKET;
}

// The bucket as the rules state it: move played on a fresh copy of pos in
// trial_position, every attack test a walk of the board. trial_position
// keeps the position after the move. "Attacked" after the move means
// attacked by the mover, since the opponent is then to move.
int played_threat_bucket(const Position& pos, const ThreatRecords& records, const Move& move) {
    std::memcpy(&trial_position, &pos, sizeof(Position));
    make_move(trial_position, move);
    return threat_bucket(
        pos, records, move, [](Square sq, int) { return is_attacked(trial_position, sq) != 0; },
        [&pos](Square sq) { return is_attacked(pos, sq) != 0; });
}

// ---------------------------------------------------------------- the same from square sets

// Square sets, bit i for board index i: a knight's jumps, a king's steps,
// and the squares from which a pawn attacks a square, [0] when White is to
// move there (Black pawns, from the rank above), [1] when Black is.
struct StepSets {
    uint64_t jumps[64];
    uint64_t steps[64];
    uint64_t pawns[2][64];
};
constexpr StepSets build_step_sets() {
    StepSets sets{};
    for (int index = 0; index < 64; ++index) {
        const int file = index >> 3;
        const int rank = index & 7;
        const auto add = [](uint64_t& set, int f, int r) {
            if (f >= 0 && f <= 7 && r >= 0 && r <= 7) set |= uint64_t{1} << (f * 8 + r);
        };
        for (const auto& d : KNIGHT_DELTA) add(sets.jumps[index], file + d[0], rank + d[1]);
        for (int slot = 1; slot <= 8; ++slot) add(sets.steps[index], file + SLOT_DELTA[slot][0], rank + SLOT_DELTA[slot][1]);
        for (int df = -1; df <= 1; df += 2) {
            add(sets.pawns[0][index], file + df, rank + 1);
            add(sets.pawns[1][index], file + df, rank - 1);
        }
    }
    return sets;
}
constexpr StepSets STEP_SETS = build_step_sets();
static_assert(STEP_SETS.pawns[0][3 * 8 + 3] == ((uint64_t{1} << (2 * 8 + 4)) | (uint64_t{1} << (4 * 8 + 4))));

// One side's pieces as attackers, by how they attack.
struct AttackerSets {
    uint64_t knights;
    uint64_t kings;
    uint64_t pawns;
    uint64_t straight;  // rooks and queens
    uint64_t diagonal;  // bishops and queens
};

// Whether a piece of attackers attacks board index on a board with the
// pieces all; pawn_row 0 when White is to move there, 1 when Black is.
[[nodiscard]] inline bool attacked_by(const AttackerSets& attackers, uint64_t all, int pawn_row, int index) {
    return ((STEP_SETS.jumps[index] & attackers.knights) | (STEP_SETS.steps[index] & attackers.kings) |
            (STEP_SETS.pawns[pawn_row][index] & attackers.pawns) | (rook_reach(index, all) & attackers.straight) |
            (bishop_reach(index, all) & attackers.diagonal)) != 0;
}

inline void add_attacker(AttackerSets& sets, uint8_t kind, uint64_t bit) {
    switch (kind) {
        case KING: sets.kings |= bit; break;
        case QUEEN: sets.straight |= bit; sets.diagonal |= bit; break;
        case ROOK: sets.straight |= bit; break;
        case BISHOP: sets.diagonal |= bit; break;
        case KNIGHT: sets.knights |= bit; break;
        case PAWN: sets.pawns |= bit; break;
        default: break;
    }
}

// The position before the moves as square sets, and each record's square
// with what its attack status rests on: the squares is_attacked reads from
// it (each ray up to its nearest piece, the knight's jumps) and the answer
// for the mover's attack on it. A move that changes none of those squares
// leaves the answer as it is. A target of no square is never attacked.
struct Target {
    uint64_t read;
    int index;
    bool attacked;
};

struct ThreatSets {
    uint64_t all;
    AttackerSets mover;
    AttackerSets opponent;
    uint8_t mover_side;
    int mover_row;     // pawn row of squares the mover defends (before the move)
    int opponent_row;  // and of those the opponent defends (after it)
    Target targets[TARGET_COUNT];
};

// The board's pieces by side and kind. Assumes what every position the
// engine builds holds: the side to move is White or Black and every
// occupied byte is a piece of exactly one side.
void build_threat_sets(const Position& pos, ThreatSets& sets) {
    constexpr uint64_t LOW = 0x0101010101010101;
    constexpr uint64_t PACK = 0x0102040810204080;
    uint64_t all = 0;
    for (int file = 0; file < 8; ++file) {
        uint64_t word = 0;
        std::memcpy(&word, pos.board + file * 8, 8);
        all |= (((((word >> 4) | (word >> 5)) & LOW) * PACK) >> 56) << (file * 8);
    }
    sets.all = all;
    sets.mover_side = side_to_move(pos) == WHITE ? WHITE : BLACK;
    sets.mover_row = sets.mover_side == WHITE ? 0 : 1;
    sets.opponent_row = 1 - sets.mover_row;
    sets.mover = AttackerSets{0, 0, 0, 0, 0};
    sets.opponent = AttackerSets{0, 0, 0, 0, 0};
    for (uint64_t rest = all; rest != 0; rest &= rest - 1) {
        const int index = std::countr_zero(rest);
        const Piece piece = pos.board[index];
        add_attacker(piece_side(piece) == sets.mover_side ? sets.mover : sets.opponent, piece_kind(piece),
                     uint64_t{1} << index);
    }
}

void set_target(ThreatSets& sets, int which, Square sq) {
    Target& target = sets.targets[which];
    if (sq == SQ_NONE || (sq & 0x80)) {
        target = Target{0, 0, false};
        return;
    }
    target.index = board_index(sq);
    target.read = rook_reach(target.index, sets.all) | bishop_reach(target.index, sets.all) |
                  STEP_SETS.jumps[target.index];
    target.attacked = attacked_by(sets.mover, sets.all, sets.opponent_row, target.index);
}

void set_targets(ThreatSets& sets, const ThreatRecords& records) {
    set_target(sets, KING_TARGET, records.opponent_king);
    set_target(sets, QUEEN_TARGET, records.opponent_queen);
    for (int r = 0; r < records.opponent_rook_count; ++r) set_target(sets, ROOK_TARGETS + r, records.opponent_rooks[r]);
    for (int m = 0; m < records.opponent_minor_count; ++m)
        set_target(sets, MINOR_TARGETS + m, records.opponent_minors[m]);
}

// What the board looks like to the attack tests after a move that changes
// only its own two squares (no castling, no en passant, no promotion): the
// piece of from stands on to.
struct MovedSets {
    uint64_t changed;
    uint64_t all;
    AttackerSets mover;
};

[[nodiscard]] inline MovedSets moved_sets(const Position& pos, const ThreatSets& sets, const Move& move) {
    const int from = board_index(move.from);
    const int to = board_index(move.to);
    const uint64_t changed = (uint64_t{1} << from) | (uint64_t{1} << to);
    MovedSets moved{changed, (sets.all & ~changed) | (uint64_t{1} << to), sets.mover};
    moved.mover.knights &= ~changed;
    moved.mover.kings &= ~changed;
    moved.mover.pawns &= ~changed;
    moved.mover.straight &= ~changed;
    moved.mover.diagonal &= ~changed;
    const Piece piece = pos.board[from];
    if (piece_side(piece) == sets.mover_side) add_attacker(moved.mover, piece_kind(piece), uint64_t{1} << to);
    return moved;
}

// Castling, en passant and promotions change more than the piece's two
// squares or its kind; they are played on the trial position.
[[nodiscard]] inline bool plays_on_two_squares(const Position& pos, const Move& move) {
    const int mover = piece_kind(piece_on(pos, move.from));
    const int files = square_file(move.to) - square_file(move.from);
    return move.promotion == 0 && !(mover == KING && (files == 2 || files == -2)) &&
           !(mover == PAWN && move.to == pos.ep_square);
}

// The bucket from the square sets: the rules' attack tests answered by the
// targets' records where the move leaves what they read alone, else from
// the board after the move as square sets; the opponent's attacks before
// the move from the sets of the position.
int set_threat_bucket(const Position& pos, const ThreatSets& sets, const ThreatRecords& records, const Move& move) {
    const MovedSets moved = moved_sets(pos, sets, move);
    return threat_bucket(
        pos, records, move,
        [&](Square, int which) {
            const Target& target = sets.targets[which];
            if ((target.read & moved.changed) == 0) return target.attacked;
            return attacked_by(moved.mover, moved.all, sets.opponent_row, target.index);
        },
        [&](Square sq) { return attacked_by(sets.opponent, sets.all, sets.mover_row, board_index(sq)); });
}

}  // namespace

void distribute_threat_moves(int ply, int16_t (*quiet_score)(const Position&)) {
    assert(ply >= 0 && ply < MAX_PLY);
    const Position& pos = ply_positions[ply];
    const MoveList& list = ply_moves[ply];

    // The square sets stand in for the trial position except where a move
    // needs its board: the root's scores of quiet moves, castling, en
    // passant and promotions.
    ThreatSets sets;
    build_threat_sets(pos, sets);
    ThreatRecords records{};
    build_threat_records(pos, records, [&sets](Square sq) {
        return attacked_by(sets.opponent, sets.all, sets.mover_row, board_index(sq));
    });
    set_targets(sets, records);
    if constexpr (VERIFY_BUILD) {
        ThreatRecords walked{};
        build_threat_records(pos, walked, [&pos](Square sq) { return is_attacked(pos, sq) != 0; });
        if (std::memcmp(&walked, &records, sizeof records) != 0) std::abort();
    }
    for (int b = 0; b < ORDER_BUCKET_COUNT; ++b) order_buckets[b].move_count = 0;

    // Scores only without minor-piece tension; the condition rests on the
    // records alone, so bucket 24 is either scored whole or not at all.
    if (records.opponent_minor_count != 0 || records.threatened_minor_count != 0) quiet_score = nullptr;

    const int count = list.move_count;
    assert(count <= MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        const Move& move = list.moves[i];
        const bool played = quiet_score != nullptr || !plays_on_two_squares(pos, move);
        const int b = played ? played_threat_bucket(pos, records, move) : set_threat_bucket(pos, sets, records, move);
        if constexpr (VERIFY_BUILD) {
            if (!played && b != played_threat_bucket(pos, records, move)) std::abort();
        }
        MoveList& bucket = order_buckets[b];
        Move& slot = bucket.moves[bucket.move_count++];
        slot = move;
        if (b == THREAT_REST_BUCKET && quiet_score != nullptr) slot.score = quiet_score(trial_position);
    }
}

void order_ply_moves(int ply) {
    distribute_threat_moves(ply, nullptr);
    copy_back_buckets(ply_moves[ply]);
}
