// The general static evaluation: material, bishop count, tempo, rooks on
// files and ranks free of own pawns, doubled and passed pawns, bishops aiming
// at the enemy king, and the rules for positions of at most three pieces.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"

namespace {

constexpr int BISHOP_PAIR_BONUS = 21;
constexpr int ROOK_FILE_BONUS = 13;
constexpr int ROOK_FILE_KING_BONUS = 18;
constexpr int ROOK_RANK_BONUS = 7;
constexpr int ROOK_RANK_KING_BONUS = 15;
constexpr int PASSED_SIDE_BONUS = 17;
constexpr int BISHOP_KING_BONUS = 11;
constexpr int KING_DISTANCE_WEIGHT = 18;
constexpr int QUEEN_EDGE_WEIGHT = 21;
constexpr int ROOK_EDGE_WEIGHT = 18;

// Whole distance of a file or rank from the board's centre line.
constexpr int CENTER_DISTANCE[8] = {3, 2, 1, 0, 0, 1, 2, 3};

// Pawn-rank bytes: bits below `limit`. For White's rank bytes (bit r =
// rank r) this selects the pawns below rank `limit`; for Black's mirrored
// bytes (bit 7-r) it selects the pawns above rank 7 - limit.
[[nodiscard]] constexpr uint8_t bits_below(int limit) { return static_cast<uint8_t>((1u << limit) - 1u); }

// Tallies one White piece into the scratch record; returns its value.
// Knights score material only.
[[nodiscard]] int tally_white(const Position& pos, Square square, EvalScratch& s) {
    const int file = square_file(square);
    const int rank = square_rank(square);
    const int kind = piece_kind(pos.board[file * 8 + rank]);
    if (kind == PAWN) {
        ++s.white_pawns_per_file[file];
        ++s.white_pawns_per_rank[rank];
        s.white_pawn_ranks[file] |= static_cast<uint8_t>(1u << rank);
        if (rank > s.white_front_pawn[file]) s.white_front_pawn[file] = static_cast<uint8_t>(rank);
    } else if (kind == BISHOP) {
        if (++s.white_bishops <= 2) s.white_bishop_squares[s.white_bishops - 1] = square;
    } else if (kind == ROOK) {
        ++s.white_rooks_per_file[file];
        ++s.white_rooks_per_rank[rank];
        ++s.white_rooks;
    } else if (kind == QUEEN) {
        ++s.white_queens;
    } else if (kind == KING) {
        s.white_king_square = square;
    }
    return PIECE_VALUE[kind];
}

// The same for a Black piece, with the pawn ranks mirrored (7 - r).
[[nodiscard]] int tally_black(const Position& pos, Square square, EvalScratch& s) {
    const int file = square_file(square);
    const int rank = square_rank(square);
    const int kind = piece_kind(pos.board[file * 8 + rank]);
    if (kind == PAWN) {
        ++s.black_pawns_per_file[file];
        ++s.black_pawns_per_rank[rank];
        s.black_pawn_ranks[file] |= static_cast<uint8_t>(1u << (7 - rank));
        if (7 - rank > s.black_front_pawn[file]) s.black_front_pawn[file] = static_cast<uint8_t>(7 - rank);
    } else if (kind == BISHOP) {
        if (++s.black_bishops <= 2) s.black_bishop_squares[s.black_bishops - 1] = square;
    } else if (kind == ROOK) {
        ++s.black_rooks_per_file[file];
        ++s.black_rooks_per_rank[rank];
        ++s.black_rooks;
    } else if (kind == QUEEN) {
        ++s.black_queens;
    } else if (kind == KING) {
        s.black_king_square = square;
    }
    return PIECE_VALUE[kind];
}

// The number of clear sides of a passed pawn on `file`: a neighbouring file
// is clear when it is off the board or its enemy rank byte has none of the
// bits in `blocking`.
[[nodiscard]] int clear_sides(const uint8_t enemy_ranks[8], int file, uint8_t blocking) {
    int clear = 0;
    if (file == 0 || (enemy_ranks[file - 1] & blocking) == 0) ++clear;
    if (file == 7 || (enemy_ranks[file + 1] & blocking) == 0) ++clear;
    return clear;
}

}  // namespace

namespace {

// The mate and stalemate scores from the answer in probe_moves.
[[nodiscard]] int probed_game_over(const Position& pos, int16_t& score) {
    if (probe_moves->mate_flag) {
        const int mate = MATE_SCORE - MATE_STEP * search_depth;
        score = side_to_move(pos) == WHITE ? wrap16(-mate) : wrap16(mate);
        return 1;
    }
    if (probe_moves->move_count == 0) {
        score = 0;
        return 1;
    }
    return 0;
}

int16_t finish_general(const Position& pos, const EvalScratch& s, const PawnTerms& pawns, int16_t w, int16_t b);

// The pawn terms of the tally s: doubled files, and for each side the
// passed pawns (only the front pawn of a file counts; one with no clear side
// earns nothing, the king term included) with their sum.
void count_pawn_terms(const EvalScratch& s, PawnTerms& pawns) {
    pawns = PawnTerms{};
    for (int i = 0; i < 8; ++i) {
        pawns.white_doubled = static_cast<uint8_t>(pawns.white_doubled + (s.white_pawns_per_file[i] >= 2));
        pawns.black_doubled = static_cast<uint8_t>(pawns.black_doubled + (s.black_pawns_per_file[i] >= 2));
        const int r = s.white_front_pawn[i];
        if (r != 0) {
            const uint8_t above = bits_below(7 - r);
            if ((s.black_pawn_ranks[i] & above) == 0) {
                const int clear = clear_sides(s.black_pawn_ranks, i, above);
                if (clear != 0) {
                    pawns.white_passed_sum =
                        wrap16(pawns.white_passed_sum + PASSED_SIDE_BONUS * clear + 2 * r + ((1 << r) - 1));
                    pawns.white_passed = static_cast<uint8_t>(pawns.white_passed | (1u << i));
                }
            }
        }
        // The mirror, on mirrored ranks m = 7 - r.
        const int m = s.black_front_pawn[i];
        if (m != 0) {
            const uint8_t below = bits_below(7 - m);
            if ((s.white_pawn_ranks[i] & below) == 0) {
                const int clear = clear_sides(s.white_pawn_ranks, i, below);
                if (clear != 0) {
                    pawns.black_passed_sum =
                        wrap16(pawns.black_passed_sum + PASSED_SIDE_BONUS * clear + 2 * m + ((1 << m) - 1));
                    pawns.black_passed = static_cast<uint8_t>(pawns.black_passed | (1u << i));
                }
            }
        }
    }
}

}  // namespace

int game_over_score(const Position& pos, int16_t& score) {
    probe_legal_move(pos);
    return probed_game_over(pos, score);
}

int game_over_after(const Position& before, const Position& after, const Move& last, int16_t& score) {
    probe_legal_move_after(before, after, last);
    return probed_game_over(after, score);
}

// Scores pos from White's side: mate or stalemate first, then the tally of
// both piece lists, then either the three-piece rules or the general terms.
int16_t evaluate(const Position& pos) {
    // Step 1. Mate and stalemate; the mate score uses the search depth.
    if (int16_t over = 0; game_over_score(pos, over)) return over;

    // Step 2. Tally, White's slot i before Black's slot i.
    EvalScratch& s = *eval_scratch;
    s = EvalScratch{};
    int16_t w = 0;
    int16_t b = 0;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        if (pos.white_squares[i] != SQ_NONE) w = wrap16(w + tally_white(pos, pos.white_squares[i], s));
        if (pos.black_squares[i] != SQ_NONE) b = wrap16(b + tally_black(pos, pos.black_squares[i], s));
    }
    PawnTerms pawns;
    count_pawn_terms(s, pawns);
    return finish_general(pos, s, pawns, w, b);
}

void tally_general(const Position& pos, GeneralTally& tally) {
    EvalScratch& s = tally.scratch;
    s = EvalScratch{};
    int16_t w = 0;
    int16_t b = 0;
    tally.white_bishop_slots[0] = tally.white_bishop_slots[1] = PIECE_SLOTS;
    tally.black_bishop_slots[0] = tally.black_bishop_slots[1] = PIECE_SLOTS;
    tally.white_king_slot = tally.black_king_slot = PIECE_SLOTS;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        const uint8_t slot = static_cast<uint8_t>(i);
        if (const Square sq = pos.white_squares[i]; sq != SQ_NONE) {
            w = wrap16(w + tally_white(pos, sq, s));
            const int kind = piece_kind(pos.board[board_index(sq)]);
            if (kind == BISHOP && s.white_bishops <= 2) tally.white_bishop_slots[s.white_bishops - 1] = slot;
            if (kind == KING) tally.white_king_slot = slot;
        }
        if (const Square sq = pos.black_squares[i]; sq != SQ_NONE) {
            b = wrap16(b + tally_black(pos, sq, s));
            const int kind = piece_kind(pos.board[board_index(sq)]);
            if (kind == BISHOP && s.black_bishops <= 2) tally.black_bishop_slots[s.black_bishops - 1] = slot;
            if (kind == KING) tally.black_king_slot = slot;
        }
    }
    tally.white_sum = w;
    tally.black_sum = b;
    count_pawn_terms(s, tally.pawns);
}

namespace {

// The highest rank index in a pawn-rank byte, 0 when none (or only bit 0):
// the front pawn as the tally keeps it.
[[nodiscard]] inline uint8_t front_of(uint8_t ranks) {
    return ranks == 0 ? uint8_t{0} : static_cast<uint8_t>(std::bit_width(ranks) - 1);
}

// One side's pawn and rook counts as the tally keeps them.
struct SideFiles {
    uint8_t* pawns_per_file;
    uint8_t* pawns_per_rank;
    uint8_t* pawn_ranks;
    uint8_t* front_pawn;
    uint8_t* rooks_per_file;
    uint8_t* rooks_per_rank;
};
[[nodiscard]] SideFiles side_files(EvalScratch& s, bool white) {
    if (white)
        return {s.white_pawns_per_file, s.white_pawns_per_rank, s.white_pawn_ranks, s.white_front_pawn,
                s.white_rooks_per_file, s.white_rooks_per_rank};
    return {s.black_pawns_per_file, s.black_pawns_per_rank, s.black_pawn_ranks, s.black_front_pawn,
            s.black_rooks_per_file, s.black_rooks_per_rank};
}

// Adds (step 1) or removes (step -1) a pawn or a rook of one side on sq.
void count_piece(const SideFiles& f, bool white, int kind, Square sq, int step) {
    const int file = square_file(sq);
    const int rank = square_rank(sq);
    if (kind == PAWN) {
        f.pawns_per_file[file] = static_cast<uint8_t>(f.pawns_per_file[file] + step);
        f.pawns_per_rank[rank] = static_cast<uint8_t>(f.pawns_per_rank[rank] + step);
        const uint8_t bit = static_cast<uint8_t>(1u << (white ? rank : 7 - rank));
        f.pawn_ranks[file] = static_cast<uint8_t>(step > 0 ? f.pawn_ranks[file] | bit : f.pawn_ranks[file] & ~bit);
        f.front_pawn[file] = front_of(f.pawn_ranks[file]);
    } else if (kind == ROOK) {
        f.rooks_per_file[file] = static_cast<uint8_t>(f.rooks_per_file[file] + step);
        f.rooks_per_rank[rank] = static_cast<uint8_t>(f.rooks_per_rank[rank] + step);
    }
}

// The tally after last from before's, in place; 0 when the move changes
// what it cannot follow (a promotion, castling, a king taken, or a bishop
// taken that is one of the first two), and t is then rebuilt from the lists.
// The squares of kings and bishops are read from the slots afterwards.
// The pawn terms are counted again when a pawn moved or was taken.
[[nodiscard]] int follow_general(const Position& before, const Move& last, GeneralTally& t) {
    if (last.promotion != 0) return 0;
    const bool white = side_to_move(before) == WHITE;
    const int kind = piece_kind(before.board[board_index(last.from)]);
    if (kind == KING && (square_file(last.from) - square_file(last.to) == 2 ||
                         square_file(last.to) - square_file(last.from) == 2))
        return 0;
    EvalScratch& s = t.scratch;
    const SideFiles own = side_files(s, white);
    count_piece(own, white, kind, last.from, -1);
    count_piece(own, white, kind, last.to, 1);

    const Square taken = last.captured_slot < PIECE_SLOTS
                             ? (white ? before.black_squares : before.white_squares)[last.captured_slot]
                             : SQ_NONE;
    const int victim = taken != SQ_NONE ? piece_kind(before.board[board_index(taken)]) : 0;
    if (taken == SQ_NONE) {
        if (kind == PAWN) count_pawn_terms(s, t.pawns);
        return 1;
    }
    int16_t& their_sum = white ? t.black_sum : t.white_sum;
    their_sum = wrap16(their_sum - PIECE_VALUE[victim]);
    count_piece(side_files(s, !white), !white, victim, taken, -1);
    if (victim == ROOK) {
        --(white ? s.black_rooks : s.white_rooks);
    } else if (victim == QUEEN) {
        --(white ? s.black_queens : s.white_queens);
    } else if (victim == BISHOP) {
        const uint8_t* first = white ? t.black_bishop_slots : t.white_bishop_slots;
        if (first[0] == last.captured_slot || first[1] == last.captured_slot) return 0;
        --(white ? s.black_bishops : s.white_bishops);
    } else if (victim == KING) {
        return 0;
    }
    if (kind == PAWN || victim == PAWN) count_pawn_terms(s, t.pawns);
    return 1;
}

// The squares the tally keeps by slot, read from pos.
void place_by_slots(const Position& pos, GeneralTally& t) {
    EvalScratch& s = t.scratch;
    s.white_king_square = t.white_king_slot < PIECE_SLOTS ? pos.white_squares[t.white_king_slot] : Square{0};
    s.black_king_square = t.black_king_slot < PIECE_SLOTS ? pos.black_squares[t.black_king_slot] : Square{0};
    for (int i = 0; i < 2; ++i) {
        const uint8_t white_slot = t.white_bishop_slots[i];
        const uint8_t black_slot = t.black_bishop_slots[i];
        s.white_bishop_squares[i] = white_slot < PIECE_SLOTS ? pos.white_squares[white_slot] : Square{0};
        s.black_bishop_squares[i] = black_slot < PIECE_SLOTS ? pos.black_squares[black_slot] : Square{0};
    }
}

}  // namespace

int16_t evaluate_after(const Position& before, const GeneralTally& tally, const Position& after, const Move& last) {
    if (int16_t over = 0; game_over_after(before, after, last, over)) return over;
    GeneralTally t = tally;
    if (!follow_general(before, last, t)) {
        tally_general(after, t);
    } else {
        place_by_slots(after, t);
        if constexpr (VERIFY_BUILD) {
            GeneralTally full;
            tally_general(after, full);
            if (std::memcmp(&full, &t, sizeof t) != 0) std::abort();
        }
    }
    return finish_general(after, t.scratch, t.pawns, t.white_sum, t.black_sum);
}

namespace {

// Steps 3 to 6 of evaluate on the tally s, its pawn terms and the sums of pos.
int16_t finish_general(const Position& pos, const EvalScratch& s, const PawnTerms& pawns, int16_t w, int16_t b) {
    const int16_t tempo = side_to_move(pos) == WHITE ? TEMPO_BONUS : static_cast<int16_t>(-TEMPO_BONUS);

    // Step 3. More bishops than the other side: 21 once, whatever the margin.
    if (s.black_bishops > s.white_bishops) b = wrap16(b + BISHOP_PAIR_BONUS);
    if (s.white_bishops > s.black_bishops) w = wrap16(w + BISHOP_PAIR_BONUS);

    const int wk_file = square_file(s.white_king_square);
    const int wk_rank = square_rank(s.white_king_square);
    const int bk_file = square_file(s.black_king_square);
    const int bk_rank = square_rank(s.black_king_square);
    const int pieces = white_piece_count + black_piece_count;

    // Step 4. At most three pieces, each side either bare or holding 200 or
    // more: a queen or rook against the bare king drives it to the edge.
    if (pieces <= 3 && (b >= 200 || black_piece_count == 1) && (w >= 200 || white_piece_count == 1)) {
        const int d = std::abs(wk_file - bk_file) + std::abs(wk_rank - bk_rank);
        const int base = tempo + w - b;
        if (white_piece_count == 2 && black_piece_count == 1) {
            const int edge = CENTER_DISTANCE[bk_rank] + CENTER_DISTANCE[bk_file];
            if (s.white_queens) return wrap16(base - KING_DISTANCE_WEIGHT * d + QUEEN_EDGE_WEIGHT * edge);
            if (s.white_rooks) return wrap16(base - KING_DISTANCE_WEIGHT * d + ROOK_EDGE_WEIGHT * edge);
        } else if (black_piece_count == 2 && white_piece_count == 1) {
            const int edge = CENTER_DISTANCE[wk_file] + CENTER_DISTANCE[wk_rank];
            if (s.black_queens) return wrap16(base + KING_DISTANCE_WEIGHT * d - QUEEN_EDGE_WEIGHT * edge);
            if (s.black_rooks) return wrap16(base + KING_DISTANCE_WEIGHT * d - ROOK_EDGE_WEIGHT * edge);
        }
        return wrap16(base);
    }

    // Step 5. General terms. Each only adds to w or b, and 16-bit sums wrap
    // alike in any order, so each term walks the files on its own, and the
    // rook terms only for a side that has a rook.
    const int doubled_cost = 3 * pieces - 96;
    // 1. Rooks on a file without own pawns, once per file; 2. the same for ranks.
    if (s.white_rooks) {
        for (int i = 0; i < 8; ++i) {
            if (s.white_rooks_per_file[i] && !s.white_pawns_per_file[i]) {
                w = wrap16(w + ROOK_FILE_BONUS);
                if (std::abs(bk_file - i) <= 1) w = wrap16(w + ROOK_FILE_KING_BONUS);
            }
            if (s.white_rooks_per_rank[i] && !s.white_pawns_per_rank[i]) {
                w = wrap16(w + ROOK_RANK_BONUS);
                if (std::abs(bk_rank - i) <= 1) w = wrap16(w + ROOK_RANK_KING_BONUS);
            }
        }
    }
    if (s.black_rooks) {
        for (int i = 0; i < 8; ++i) {
            if (s.black_rooks_per_file[i] && !s.black_pawns_per_file[i]) {
                b = wrap16(b + ROOK_FILE_BONUS);
                if (std::abs(wk_file - i) <= 1) b = wrap16(b + ROOK_FILE_KING_BONUS);
            }
            if (s.black_rooks_per_rank[i] && !s.black_pawns_per_rank[i]) {
                b = wrap16(b + ROOK_RANK_BONUS);
                if (std::abs(wk_rank - i) <= 1) b = wrap16(b + ROOK_RANK_KING_BONUS);
            }
        }
    }

    // 3. Doubled pawns, once per file; the cost grows as pieces come off.
    w = wrap16(w + pawns.white_doubled * doubled_cost);
    b = wrap16(b + pawns.black_doubled * doubled_cost);

    // 4 and 5. Passed pawns, and the kings' distances to them while the
    // defending side is down to 8 pieces and has no queen.
    w = wrap16(w + pawns.white_passed_sum);
    b = wrap16(b + pawns.black_passed_sum);
    if (black_piece_count <= 8 && s.black_queens == 0)
        for (int i = 0; i < 8; ++i)
            if ((pawns.white_passed >> i) & 1)
                w = wrap16(w + 4 * ((7 - bk_rank) + std::abs(bk_file - i) - std::abs(wk_file - i)));
    if (white_piece_count <= 8 && s.white_queens == 0)
        for (int i = 0; i < 8; ++i)
            if ((pawns.black_passed >> i) & 1)
                b = wrap16(b + 4 * (wk_rank + std::abs(wk_file - i) - std::abs(bk_file - i)));

    // 6. The first two recorded bishops of each side: one whose file
    // distance to the enemy king equals its rank distance or exceeds it by
    // one earns the bonus.
    for (int i = 0; i < 2; ++i) {
        if (s.black_bishops > i) {
            const Square bishop = s.black_bishop_squares[i];
            const int diff = std::abs(square_file(bishop) - wk_file) - std::abs(square_rank(bishop) - wk_rank);
            if (diff == 0 || diff == 1) b = wrap16(b + BISHOP_KING_BONUS);
        }
        if (s.white_bishops > i) {
            const Square bishop = s.white_bishop_squares[i];
            const int diff = std::abs(square_file(bishop) - bk_file) - std::abs(square_rank(bishop) - bk_rank);
            if (diff == 0 || diff == 1) w = wrap16(w + BISHOP_KING_BONUS);
        }
    }

    // Step 6.
    return wrap16(tempo + w - b);
}

}  // namespace
