// Threat-based move ordering: each move is played on the trial position and
// dropped into one of 25 buckets (checks, captures and promotions, then quiet
// moves by the threat they meet or make), read back in bucket order.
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
    // attack_bits of the opponent's king, queen, rooks and minors once the
    // opponent is to move: the attacks each move is tested against.
    uint16_t king_attacks;
    uint16_t queen_attacks;
    uint16_t rook_attacks[MAX_OPPONENT_ROOKS];
    uint16_t minor_attacks[MAX_OPPONENT_MINORS];
};

[[nodiscard]] constexpr bool is_minor(int kind) { return kind == BISHOP || kind == KNIGHT; }

// Walks slot i of the opponent, then slot i of the mover, for i = 0..15. The
// caps keep the first minors and rooks in slot order; the flags follow the
// last rook and queen, so a safe later rook clears the rook flag while the
// square of an earlier attacked one stays.
void build_threat_records(const Position& pos, ThreatRecords& records) {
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
                if (is_attacked(pos, own[i])) records.threatened_minors[records.threatened_minor_count++] = own[i];
            } else if (kind == ROOK) {
                records.rook_flag = static_cast<uint8_t>(is_attacked(pos, own[i]));
                if (records.rook_flag) records.threatened_rook = own[i];
            } else if (kind == QUEEN) {
                records.queen_flag = static_cast<uint8_t>(is_attacked(pos, own[i]));
            }
        }
    }

    const uint8_t defender = side_to_move(pos) == WHITE ? BLACK : WHITE;
    records.king_attacks = attack_bits(pos, records.opponent_king, defender);
    records.queen_attacks = attack_bits(pos, records.opponent_queen, defender);
    for (int r = 0; r < records.opponent_rook_count; ++r)
        records.rook_attacks[r] = attack_bits(pos, records.opponent_rooks[r], defender);
    for (int m = 0; m < records.opponent_minor_count; ++m)
        records.minor_attacks[m] = attack_bits(pos, records.opponent_minors[m], defender);
}

// Whether the mover attacks sq after move, from sq's attacks before it when
// the move changes only its own two squares (not castling, not en passant).
[[nodiscard]] inline bool attacked_after(const Position& after, Square sq, uint16_t bits, const Move& move,
                                         bool two_squares) {
    if (!two_squares) return is_attacked(after, sq);
    const int attacked = is_attacked_after(after, sq, bits, move);
    if constexpr (VERIFY_BUILD) {
        if (attacked != is_attacked(after, sq)) std::abort();
    }
    return attacked != 0;
}

// Plays move on a fresh copy of pos in trial_position and returns its bucket
// by the first rule that applies; trial_position keeps the position after the
// move. "Attacked" after the move means attacked by the mover, since the
// opponent is then to move. The minor-attack rule ends the choice whenever
// the opponent has a minor, so the minor escape is seen only without one.
int threat_bucket(const Position& pos, const ThreatRecords& records, const Move& move) {
    std::memcpy(&trial_position, &pos, sizeof(Position));
    make_move(trial_position, move);
    const Position& after = trial_position;
    const int mover = piece_kind(piece_on(pos, move.from));
    const int files = square_file(move.to) - square_file(move.from);
    const bool two_squares =
        !(mover == KING && (files == 2 || files == -2)) && !(mover == PAWN && move.to == pos.ep_square);

    if (attacked_after(after, records.opponent_king, records.king_attacks, move, two_squares)) return CHECK_BUCKET;
    if (move.promotion != 0) return PROMOTION_ORDER[move.promotion & KIND_MASK];
    if (move.captured_slot != NO_CAPTURE) {
        const int victim = victim_kind(pos, move.captured_slot);
        if (victim == 0) return THREAT_REST_BUCKET;
        assert(mover <= PAWN && victim <= PAWN);
        return CAPTURE_ORDER[mover][victim];
    }
    if (records.opponent_queen != SQ_NONE &&
        attacked_after(after, records.opponent_queen, records.queen_attacks, move, two_squares))
        return QUEEN_ATTACK_BUCKET;
    if (records.queen_flag && mover == QUEEN && !is_attacked(pos, move.to)) return QUEEN_ESCAPE_BUCKET;
    for (int r = 0; r < records.opponent_rook_count; ++r)
        if (attacked_after(after, records.opponent_rooks[r], records.rook_attacks[r], move, two_squares))
            return ROOK_ATTACK_BUCKET;
    if (records.threatened_rook != SQ_NONE && move.from == records.threatened_rook && records.rook_flag &&
        !is_attacked(pos, move.to))
        return ROOK_ESCAPE_BUCKET;
    if (records.opponent_minor_count > 0) {
        for (int m = 0; m < records.opponent_minor_count; ++m)
            if (attacked_after(after, records.opponent_minors[m], records.minor_attacks[m], move, two_squares))
                return MINOR_ATTACK_BUCKET;
        return THREAT_REST_BUCKET;
    }
    if (records.threatened_minor_count > 0 &&
        move.from == records.threatened_minors[records.threatened_minor_count - 1] && !is_attacked(pos, move.to))
        return MINOR_ESCAPE_BUCKET;
    return THREAT_REST_BUCKET;
}

}  // namespace

void distribute_threat_moves(int ply, int16_t (*quiet_score)(const Position&)) {
    assert(ply >= 0 && ply < MAX_PLY);
    const Position& pos = ply_positions[ply];
    const MoveList& list = ply_moves[ply];

    ThreatRecords records;
    build_threat_records(pos, records);
    for (int b = 0; b < ORDER_BUCKET_COUNT; ++b) order_buckets[b].move_count = 0;

    // Scores only without minor-piece tension; the condition rests on the
    // records alone, so bucket 24 is either scored whole or not at all.
    if (records.opponent_minor_count != 0 || records.threatened_minor_count != 0) quiet_score = nullptr;

    const int count = list.move_count;
    assert(count <= MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        const Move& move = list.moves[i];
        const int b = threat_bucket(pos, records, move);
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
