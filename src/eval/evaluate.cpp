// The general static evaluation: material, bishop count, tempo, rooks on
// files and ranks free of own pawns, doubled and passed pawns, bishops aiming
// at the enemy king, and the rules for positions of at most three pieces;
// in full from the piece lists, and at leaves from the parent's tally.
#include <array>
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

// The pawn terms of a full tally: doubled files, passed pawns (bit f: the
// front pawn of file f is passed with a clear side) and their sum without
// the king term.
struct PawnTerms {
    int16_t white_passed_sum;
    int16_t black_passed_sum;
    uint8_t white_doubled;
    uint8_t black_doubled;
    uint8_t white_passed;
    uint8_t black_passed;
};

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

// Step 2 of evaluate: clears s and tallies both piece lists into it, White's
// slot i before Black's slot i, with the material sums in w and b.
void tally_lists(const Position& pos, EvalScratch& s, int16_t& w, int16_t& b) {
    s = EvalScratch{};
    w = 0;
    b = 0;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        if (pos.white_squares[i] != SQ_NONE) w = wrap16(w + tally_white(pos, pos.white_squares[i], s));
        if (pos.black_squares[i] != SQ_NONE) b = wrap16(b + tally_black(pos, pos.black_squares[i], s));
    }
}

}  // namespace

int game_over_score(const Position& pos, int16_t& score) {
    probe_legal_move(pos);
    return probed_game_over(pos, score);
}

int game_over_after(const Position& before, const Position& after, const Move& last, AttackInfo checkers,
                    int16_t& score) {
    probe_legal_move_after(before, after, last, checkers);
    return probed_game_over(after, score);
}

int16_t evaluate_after(const Position& before, const GeneralTally& tally, const Position& after, const Move& last) {
    if (int16_t over = 0; game_over_after(before, after, last, checkers_after(before, after, last), over)) return over;
    return score_after(before, tally, after, last);
}

int16_t evaluate_opening_after(const Position& before, const OpeningTally& tally, const Position& after,
                               const Move& last) {
    if (int16_t over = 0; game_over_after(before, after, last, checkers_after(before, after, last), over)) return over;
    return score_opening_after(before, tally, after, last);
}

// Scores pos from White's side: mate or stalemate first, then the tally of
// both piece lists, then either the three-piece rules or the general terms.
int16_t evaluate(const Position& pos) {
    // Step 1. Mate and stalemate; the mate score uses the search depth.
    if (int16_t over = 0; game_over_score(pos, over)) return over;

    // Step 2. Tally.
    EvalScratch& s = *eval_scratch;
    int16_t w = 0;
    int16_t b = 0;
    tally_lists(pos, s, w, b);
    PawnTerms pawns;
    count_pawn_terms(s, pawns);
    return finish_general(pos, s, pawns, w, b);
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

// ---------------------------------------------------------------- the evaluation at a leaf

namespace {

// Square sets, bit file * 8 + rank: one byte per file, rank 1 in its low bit.
constexpr uint64_t RANK_1 = 0x0101010101010101ull;
constexpr uint64_t RANK_8 = RANK_1 << 7;
constexpr uint64_t NOT_RANK_1 = ~RANK_1;
constexpr uint64_t NOT_RANK_8 = ~RANK_8;

[[nodiscard]] constexpr uint64_t square_bit(Square sq) { return uint64_t{1} << board_index(sq); }

// Every square of a file from each member of x down to rank 1, or up to rank 8.
[[nodiscard]] constexpr uint64_t fill_down(uint64_t x) {
    x |= (x >> 1) & NOT_RANK_8;
    x |= (x >> 2) & 0x3F3F3F3F3F3F3F3Full;
    return x | ((x >> 4) & 0x0F0F0F0F0F0F0F0Full);
}
[[nodiscard]] constexpr uint64_t fill_up(uint64_t x) {
    x |= (x << 1) & NOT_RANK_1;
    x |= (x << 2) & 0xFCFCFCFCFCFCFCFCull;
    return x | ((x << 4) & 0xF0F0F0F0F0F0F0F0ull);
}

// The highest and the lowest member of x on each file.
[[nodiscard]] constexpr uint64_t highest_per_file(uint64_t x) {
    const uint64_t down = fill_down(x);
    return down ^ ((down >> 1) & NOT_RANK_8);
}
[[nodiscard]] constexpr uint64_t lowest_per_file(uint64_t x) {
    const uint64_t up = fill_up(x);
    return up ^ ((up << 1) & NOT_RANK_1);
}

// Bit f: x has a square on file f. The high bit of each non-empty byte is
// gathered into the top byte by one multiplication (no two products meet).
[[nodiscard]] constexpr uint8_t files_of(uint64_t x) {
    const uint64_t occupied = ((((x & ~RANK_8) + ~RANK_8) | x) & RANK_8) >> 7;
    return static_cast<uint8_t>((occupied * 0x0102040810204080ull) >> 56);
}
// Bit r: x has a square on rank r.
[[nodiscard]] constexpr uint8_t ranks_of(uint64_t x) {
    x |= x >> 32;
    x |= x >> 16;
    x |= x >> 8;
    return static_cast<uint8_t>(x & 0xFF);
}

// Members of a byte of file or rank bits, by its value.
// |a - b| for the tables built at compile time, where std::abs is not
// constexpr for every compiler.
[[nodiscard]] constexpr int gap(int a, int b) { return a > b ? a - b : b - a; }

constexpr std::array<uint8_t, 256> BIT_COUNT = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(i)));
    return table;
}();

// FILE_DISTANCE_SUM[files][k]: the sum of |k - f| over the files f of the
// byte `files` (the kings' file distances to a side's passed pawns).
constexpr std::array<std::array<uint8_t, 8>, 256> FILE_DISTANCE_SUM = [] {
    std::array<std::array<uint8_t, 8>, 256> table{};
    for (int files = 0; files < 256; ++files)
        for (int k = 0; k < 8; ++k) {
            int sum = 0;
            for (int f = 0; f < 8; ++f)
                if ((files >> f) & 1) sum += gap(k, f);
            table[files][k] = static_cast<uint8_t>(sum);
        }
    return table;
}();

// LINE_TERMS[0][files][k] and LINE_TERMS[1][ranks][k]: the rook terms of
// the files (or ranks) of a byte that hold an own rook and no own pawn, with
// the enemy king on file (or rank) k: 13 a file and 18 more beside the king,
// 7 a rank and 15 more beside the king.
constexpr std::array<std::array<std::array<uint8_t, 8>, 256>, 2> LINE_TERMS = [] {
    std::array<std::array<std::array<uint8_t, 8>, 256>, 2> table{};
    for (int lines = 0; lines < 256; ++lines)
        for (int k = 0; k < 8; ++k) {
            const int all = std::popcount(static_cast<unsigned>(lines));
            const int near = std::popcount(static_cast<unsigned>(lines) & ((7u << k) >> 1));
            table[0][lines][k] = static_cast<uint8_t>(ROOK_FILE_BONUS * all + ROOK_FILE_KING_BONUS * near);
            table[1][lines][k] = static_cast<uint8_t>(ROOK_RANK_BONUS * all + ROOK_RANK_KING_BONUS * near);
        }
    return table;
}();

// BISHOP_AIMS[b]: bit k set when a bishop on board index b aims at a king on
// board index k (their file distance equals their rank distance or exceeds
// it by one).
constexpr std::array<uint64_t, 64> BISHOP_AIMS = [] {
    std::array<uint64_t, 64> table{};
    for (int b = 0; b < 64; ++b)
        for (int k = 0; k < 64; ++k) {
            const int diff = gap(b / 8, k / 8) - gap(b % 8, k % 8);
            if (diff == 0 || diff == 1) table[b] |= uint64_t{1} << k;
        }
    return table;
}();

// One side's pawn terms from its pawns, top (its front-most pawn of each
// file, toward the other side), front (those of top that the full tally
// keeps as a front pawn) and blocked (the squares with an enemy pawn ahead
// of them on their file). rank_bits is 0 for White and 7 for Black, whose
// ranks count from the other edge.
[[nodiscard]] PawnSideTerms side_pawn_terms(uint64_t pawns, uint64_t top, uint64_t front, uint64_t blocked,
                                            int rank_bits) {
    PawnSideTerms terms{};
    terms.files = files_of(pawns);
    terms.ranks = ranks_of(pawns);
    terms.doubled = BIT_COUNT[files_of(pawns ^ top)];
    const uint64_t open = front & ~blocked;
    const uint64_t left = open & (blocked << 8);
    const uint64_t right = open & (blocked >> 8);
    const uint64_t passed = open & ~(left & right);
    int sum = 0;
    for (uint64_t rest = passed; rest != 0; rest &= rest - 1) {
        const int bit = std::countr_zero(rest);
        const int r = (bit & 7) ^ rank_bits;
        const int clear = 2 - static_cast<int>((left >> bit) & 1) - static_cast<int>((right >> bit) & 1);
        sum += PASSED_SIDE_BONUS * clear + 2 * r + ((1 << r) - 1);
    }
    terms.passed_sum = wrap16(sum);
    terms.passed = files_of(passed);
    return terms;
}

// The files and ranks of a side's rooks that hold none of its pawns.
void count_rook_lines(GeneralSide& side) {
    if (side.rooks == 0) {
        side.open_files = side.open_ranks = 0;
        return;
    }
    side.open_files = static_cast<uint8_t>(files_of(side.rooks) & ~side.pawn_terms.files);
    side.open_ranks = static_cast<uint8_t>(ranks_of(side.rooks) & ~side.pawn_terms.ranks);
}

// The pawn terms of both sides, by the two pawn sets. The leaves of a search
// meet few pawn structures, so each is counted once into a slot of
// pawn_cache, found by a hash of the sets and answered only for equal sets.
// Every slot starts as the entry of no pawns, which scores nothing.
struct PawnEntry {
    uint64_t white_pawns;
    uint64_t black_pawns;
    PawnSideTerms white;
    PawnSideTerms black;
};
constexpr int PAWN_CACHE_BITS = 12;
PawnEntry pawn_cache[1 << PAWN_CACHE_BITS];

[[nodiscard]] inline uint32_t pawn_cache_index(uint64_t white, uint64_t black) {
    return static_cast<uint32_t>(((white ^ std::rotl(black, 29)) * 0x9E3779B97F4A7C15ull) >> (64 - PAWN_CACHE_BITS));
}

// The pawn terms of both sides from their pawn sets (a front pawn at rank 0
// of its side, rank 1 for White and rank 8 for Black, counts as none, as in
// the full tally), stored in entry.
void count_pawn_entry(PawnEntry& entry, uint64_t white, uint64_t black) {
    const uint64_t below_black = fill_down((black >> 1) & NOT_RANK_8);
    const uint64_t above_white = fill_up((white << 1) & NOT_RANK_1);
    const uint64_t white_top = highest_per_file(white);
    const uint64_t black_top = lowest_per_file(black);
    entry.white_pawns = white;
    entry.black_pawns = black;
    entry.white = side_pawn_terms(white, white_top, white_top & NOT_RANK_1, below_black, 0);
    entry.black = side_pawn_terms(black, black_top, black_top & NOT_RANK_8, above_white, 7);
}

// The pawn terms of both sides' pawn sets, from pawn_cache.
[[nodiscard]] const PawnEntry& pawn_entry(uint64_t white, uint64_t black) {
    PawnEntry& entry = pawn_cache[pawn_cache_index(white, black)];
    if (entry.white_pawns != white || entry.black_pawns != black) count_pawn_entry(entry, white, black);
    return entry;
}

// New pawn terms for one side of a followed tally; its rook lines are
// counted again only when the files or ranks holding its pawns changed.
void take_pawn_terms(GeneralSide& side, const PawnSideTerms& terms) {
    const bool lines_changed = side.pawn_terms.files != terms.files || side.pawn_terms.ranks != terms.ranks;
    side.pawn_terms = terms;
    if (lines_changed) count_rook_lines(side);
}

// One side's piece list into side: material, pawn and rook sets, bishop and
// queen counts, the slots of the first two bishops and of the last king.
void tally_side(const Position& pos, const Square* squares, GeneralSide& side) {
    side = GeneralSide{};
    side.bishop_slots[0] = side.bishop_slots[1] = PIECE_SLOTS;
    side.king_slot = PIECE_SLOTS;
    int sum = 0;
    for (int i = 0; i < PIECE_SLOTS; ++i) {
        const Square sq = squares[i];
        if (sq == SQ_NONE) continue;
        const int kind = piece_kind(pos.board[board_index(sq)]);
        sum += PIECE_VALUE[kind];
        switch (kind) {
        case PAWN: side.pawns |= square_bit(sq); break;
        case ROOK: side.rooks |= square_bit(sq); break;
        case BISHOP:
            if (++side.bishops <= 2) side.bishop_slots[side.bishops - 1] = static_cast<uint8_t>(i);
            break;
        case QUEEN: ++side.queens; break;
        case KING: side.king_slot = static_cast<uint8_t>(i); break;
        default: break;
        }
    }
    side.sum = wrap16(sum);
}

}  // namespace

void tally_general(const Position& pos, GeneralTally& tally) {
    tally_side(pos, pos.white_squares, tally.white);
    tally_side(pos, pos.black_squares, tally.black);
    const PawnEntry& entry = pawn_entry(tally.white.pawns, tally.black.pawns);
    tally.white.pawn_terms = entry.white;
    tally.black.pawn_terms = entry.black;
    count_rook_lines(tally.white);
    count_rook_lines(tally.black);
}

namespace {

// The tally after last from before's, in place; 0 when the move changes
// what it cannot follow (a promotion, castling, a king taken, or a bishop
// taken that is one of the first two), and t is then rebuilt from the lists.
// The pawn terms are counted again when a pawn moved or was taken.
[[nodiscard]] int follow_general(const Position& before, const Move& last, GeneralTally& t) {
    if (last.promotion != 0) return 0;
    const bool white = side_to_move(before) == WHITE;
    const int kind = piece_kind(before.board[board_index(last.from)]);
    if (kind == KING && (square_file(last.from) - square_file(last.to) == 2 ||
                         square_file(last.to) - square_file(last.from) == 2))
        return 0;
    GeneralSide& own = white ? t.white : t.black;
    GeneralSide& them = white ? t.black : t.white;
    const uint64_t path = square_bit(last.from) | square_bit(last.to);
    bool pawns_changed = kind == PAWN;
    if (kind == PAWN) own.pawns ^= path;
    if (kind == ROOK) {
        own.rooks ^= path;
        count_rook_lines(own);
    }

    const Square taken = last.captured_slot < PIECE_SLOTS
                             ? (white ? before.black_squares : before.white_squares)[last.captured_slot]
                             : SQ_NONE;
    if (taken != SQ_NONE) {
        const int victim = piece_kind(before.board[board_index(taken)]);
        them.sum = wrap16(them.sum - PIECE_VALUE[victim]);
        switch (victim) {
        case PAWN:
            them.pawns &= ~square_bit(taken);
            pawns_changed = true;
            break;
        case ROOK:
            them.rooks &= ~square_bit(taken);
            count_rook_lines(them);
            break;
        case QUEEN: --them.queens; break;
        case BISHOP:
            if (them.bishop_slots[0] == last.captured_slot || them.bishop_slots[1] == last.captured_slot) return 0;
            --them.bishops;
            break;
        case KING: return 0;
        default: break;
        }
    }
    if (pawns_changed) {
        const PawnEntry& entry = pawn_entry(t.white.pawns, t.black.pawns);
        take_pawn_terms(t.white, entry.white);
        take_pawn_terms(t.black, entry.black);
    }
    return 1;
}

// The square of a slot the tally keeps, square 0 for none (as the full
// tally leaves a square it never met).
[[nodiscard]] inline Square slot_square(const Square* squares, uint8_t slot) {
    return slot < PIECE_SLOTS ? squares[slot] : Square{0};
}

// Step 5 of the evaluation for one side, own, against the enemy king:
// rooks on lines without own pawns, doubled and passed pawns, the kings'
// distances to the passed pawns (when king_term), bishops aiming at the
// king. ranks_to_go is the enemy king's distance to own pawns' last rank.
[[nodiscard]] inline int general_terms(const GeneralSide& own, const Square* own_squares, Square own_king,
                                Square enemy_king, int ranks_to_go, bool king_term, int doubled_cost) {
    const int enemy_file = square_file(enemy_king);
    const PawnSideTerms& pawns = own.pawn_terms;
    int total = pawns.doubled * doubled_cost + pawns.passed_sum + LINE_TERMS[0][own.open_files][enemy_file] +
                LINE_TERMS[1][own.open_ranks][square_rank(enemy_king)];
    if (king_term && pawns.passed != 0)
        total += 4 * (BIT_COUNT[pawns.passed] * ranks_to_go + FILE_DISTANCE_SUM[pawns.passed][enemy_file] -
                      FILE_DISTANCE_SUM[pawns.passed][square_file(own_king)]);
    for (int i = 0; i < 2 && i < own.bishops; ++i) {
        const Square bishop = own_squares[own.bishop_slots[i]];
        if ((BISHOP_AIMS[board_index(bishop)] >> board_index(enemy_king)) & 1) total += BISHOP_KING_BONUS;
    }
    return total;
}

// Steps 3 to 6 of evaluate on the tally t of pos. Every term of step 5 only
// adds to its side's sum, so the sums are formed in int and wrapped once.
[[nodiscard]] int16_t finish_tally(const Position& pos, const GeneralTally& t) {
    const int16_t tempo = side_to_move(pos) == WHITE ? TEMPO_BONUS : static_cast<int16_t>(-TEMPO_BONUS);
    int16_t w = t.white.sum;
    int16_t b = t.black.sum;

    // Step 3.
    if (t.black.bishops > t.white.bishops) b = wrap16(b + BISHOP_PAIR_BONUS);
    if (t.white.bishops > t.black.bishops) w = wrap16(w + BISHOP_PAIR_BONUS);

    const Square white_king = slot_square(pos.white_squares, t.white.king_slot);
    const Square black_king = slot_square(pos.black_squares, t.black.king_slot);
    const int pieces = white_piece_count + black_piece_count;

    // Step 4.
    if (pieces <= 3 && (b >= 200 || black_piece_count == 1) && (w >= 200 || white_piece_count == 1)) {
        const int wk_file = square_file(white_king);
        const int wk_rank = square_rank(white_king);
        const int bk_file = square_file(black_king);
        const int bk_rank = square_rank(black_king);
        const int d = std::abs(wk_file - bk_file) + std::abs(wk_rank - bk_rank);
        const int base = tempo + w - b;
        if (white_piece_count == 2 && black_piece_count == 1) {
            const int edge = CENTER_DISTANCE[bk_rank] + CENTER_DISTANCE[bk_file];
            if (t.white.queens) return wrap16(base - KING_DISTANCE_WEIGHT * d + QUEEN_EDGE_WEIGHT * edge);
            if (t.white.rooks) return wrap16(base - KING_DISTANCE_WEIGHT * d + ROOK_EDGE_WEIGHT * edge);
        } else if (black_piece_count == 2 && white_piece_count == 1) {
            const int edge = CENTER_DISTANCE[wk_file] + CENTER_DISTANCE[wk_rank];
            if (t.black.queens) return wrap16(base + KING_DISTANCE_WEIGHT * d - QUEEN_EDGE_WEIGHT * edge);
            if (t.black.rooks) return wrap16(base + KING_DISTANCE_WEIGHT * d - ROOK_EDGE_WEIGHT * edge);
        }
        return wrap16(base);
    }

    // Steps 5 and 6.
    const int doubled_cost = 3 * pieces - 96;
    const int white_terms =
        general_terms(t.white, pos.white_squares, white_king, black_king, 7 - square_rank(black_king),
                      black_piece_count <= 8 && t.black.queens == 0, doubled_cost);
    const int black_terms = general_terms(t.black, pos.black_squares, black_king, white_king, square_rank(white_king),
                                          white_piece_count <= 8 && t.white.queens == 0, doubled_cost);
    return wrap16(tempo + w + white_terms - b - black_terms);
}

// The verifying build's check of the material sums and the pawn terms of t
// against the full tally of pos and its pawn count.
[[maybe_unused]] void verify_pawn_terms(const Position& pos, const GeneralTally& t) {
    EvalScratch s;
    int16_t w = 0;
    int16_t b = 0;
    tally_lists(pos, s, w, b);
    PawnTerms pawns;
    count_pawn_terms(s, pawns);
    PawnSideTerms white{pawns.white_passed_sum, pawns.white_doubled, pawns.white_passed, 0, 0};
    PawnSideTerms black{pawns.black_passed_sum, pawns.black_doubled, pawns.black_passed, 0, 0};
    for (int i = 0; i < 8; ++i) {
        white.files = static_cast<uint8_t>(white.files | (s.white_pawns_per_file[i] != 0) << i);
        black.files = static_cast<uint8_t>(black.files | (s.black_pawns_per_file[i] != 0) << i);
        white.ranks = static_cast<uint8_t>(white.ranks | (s.white_pawns_per_rank[i] != 0) << i);
        black.ranks = static_cast<uint8_t>(black.ranks | (s.black_pawns_per_rank[i] != 0) << i);
    }
    if (std::memcmp(&white, &t.white.pawn_terms, sizeof white) != 0 ||
        std::memcmp(&black, &t.black.pawn_terms, sizeof black) != 0 || t.white.sum != w || t.black.sum != b)
        std::abort();
}

}  // namespace

void tally_general_after(const Position& before, const GeneralTally& tally, const Position& after, const Move& last,
                         GeneralTally& out) {
    out = tally;
    if (!follow_general(before, last, out)) {
        tally_general(after, out);
    } else if constexpr (VERIFY_BUILD) {
        GeneralTally full;
        tally_general(after, full);
        if (std::memcmp(&full, &out, sizeof out) != 0) std::abort();
    }
}

int16_t score_after(const Position& before, const GeneralTally& tally, const Position& after, const Move& last) {
    GeneralTally t = tally;
    if (!follow_general(before, last, t)) {
        tally_general(after, t);
    } else if constexpr (VERIFY_BUILD) {
        GeneralTally full;
        tally_general(after, full);
        if (std::memcmp(&full, &t, sizeof t) != 0) std::abort();
    }
    if constexpr (VERIFY_BUILD) verify_pawn_terms(after, t);
    return finish_tally(after, t);
}
