// zelk-tool: positions: seeded random position lines for comparing searches,
// positions of random games and set-ups no game reaches (odd king counts,
// checks, pawns on the back ranks, odd en passant and castling fields).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "movegen/movegen.h"
#include "uci/uci.h"
#include "tool.h"

namespace {

// splitmix64: the same numbers on every platform and library, unlike the
// standard distributions.
struct Rng {
    uint64_t state;
};

uint64_t next(Rng& rng) {
    uint64_t z = (rng.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 0..n - 1 (n > 0); the bias of the modulo is far below anything measured.
int below(Rng& rng, int n) { return static_cast<int>(next(rng) % static_cast<uint64_t>(n)); }
bool chance(Rng& rng, int percent) { return below(rng, 100) < percent; }

// A set-up before it is read: the board by board index (file * 8 + rank),
// the side letter and the castling and en passant fields as FEN writes them.
struct Setup {
    char board[64];
    char side;
    std::string castling;
    std::string ep;
};

Setup empty_setup(Rng& rng) {
    Setup s;
    std::memset(s.board, 0, sizeof s.board);
    s.side = chance(rng, 50) ? 'w' : 'b';
    s.castling = "-";
    s.ep = "-";
    return s;
}

std::string setup_fen(const Setup& s) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = s.board[file * 8 + rank];
            if (c == 0) {
                ++gap;
                continue;
            }
            if (gap) fen += static_cast<char>('0' + gap);
            gap = 0;
            fen += c;
        }
        if (gap) fen += static_cast<char>('0' + gap);
        if (rank) fen += '/';
    }
    fen += ' ';
    fen += s.side;
    fen += ' ' + s.castling + ' ' + s.ep + " 0 1";
    return fen;
}

// A random empty square, on ranks 2..7 for a pawn unless back_ranks.
int free_square(Rng& rng, const Setup& s, bool pawn, bool back_ranks = false) {
    for (;;) {
        const int index = below(rng, 64);
        const int rank = index & 7;
        if (s.board[index] != 0) continue;
        if (pawn && !back_ranks && (rank == 0 || rank == 7)) continue;
        return index;
    }
}

void place(Rng& rng, Setup& s, char piece, bool back_ranks = false) {
    s.board[free_square(rng, s, piece == 'P' || piece == 'p', back_ranks)] = piece;
}

// count random pieces other than kings, of both sides, pawns more likely.
void place_men(Rng& rng, Setup& s, int count) {
    static const char MEN[] = "QRRBBNNPPPPP";
    for (int i = 0; i < count; ++i) {
        char piece = MEN[below(rng, sizeof MEN - 1)];
        if (chance(rng, 50)) piece = static_cast<char>(piece - 'A' + 'a');
        place(rng, s, piece);
    }
}

// The FEN of a position the engine holds, with its castling rights, en
// passant square and halfmove clock.
std::string position_fen(const Position& pos) {
    static const char LETTERS[] = " kqrbnp";
    Setup s;
    for (int i = 0; i < 64; ++i) {
        const Piece p = pos.board[i];
        s.board[i] = p == 0 ? 0 : static_cast<char>(LETTERS[piece_kind(p)] - (piece_side(p) == WHITE ? 32 : 0));
    }
    s.side = side_to_move(pos) == WHITE ? 'w' : 'b';
    s.castling.clear();
    const uint8_t rights = pos.side_and_castling;
    if (rights & CASTLE_WK) s.castling += 'K';
    if (rights & CASTLE_WQ) s.castling += 'Q';
    if (rights & CASTLE_BK) s.castling += 'k';
    if (rights & CASTLE_BQ) s.castling += 'q';
    if (s.castling.empty()) s.castling = "-";
    s.ep = "-";
    if (pos.ep_square != SQ_NONE) {
        s.ep = static_cast<char>('a' + square_file(pos.ep_square));
        s.ep += static_cast<char>('1' + square_rank(pos.ep_square));
    }
    std::string fen = setup_fen(s);
    fen.resize(fen.size() - 3);
    return fen + std::to_string(pos.halfmove_clock) + " 1";
}

// What the engine makes of a FEN: 0 when it rejects it.
[[nodiscard]] int load(const std::string& fen) { return read_fen(fen.c_str()); }

// attackers_of's count for the king of side in the current position.
int checkers_of(uint8_t side) {
    Position pos = *current_position;
    pos.side_and_castling = static_cast<uint8_t>((pos.side_and_castling & ~SIDE_MASK) | side);
    const Square king = king_square(pos, side);
    if (king & 0x88) return 0;
    return static_cast<int>(attackers_of(pos, king) & 15);
}

uint8_t setup_side(const Setup& s) { return s.side == 'w' ? WHITE : BLACK; }

// ---------------------------------------------------------------- the kinds

// A random game from the start position, given as its moves: the position
// line the engine reads, with its history.
std::string game_line(Rng& rng) {
    if (!load(START_FEN)) return {};
    Position pos = *current_position;
    std::string line = "startpos";
    const int plies = below(rng, 40);
    for (int ply = 0; ply < plies; ++ply) {
        MoveList list;
        generate_moves(pos, list);
        if (list.move_count == 0) break;
        const Move& move = list.moves[below(rng, list.move_count)];
        char text[MOVE_TEXT_SIZE];
        move_to_text(move, text);
        line += ply == 0 ? " moves " : " ";
        line += text;
        make_move(pos, move);
    }
    return line;
}

// A random game that takes whenever it can, three times in four, down to a
// few pieces: an endgame a game reaches, given as its FEN.
std::string ending_line(Rng& rng) {
    if (!load(START_FEN)) return {};
    Position pos = *current_position;
    const int target = 3 + below(rng, 12);
    for (int ply = 0; ply < 400; ++ply) {
        if (count_slots(pos.white_squares) + count_slots(pos.black_squares) <= target) break;
        MoveList list;
        generate_moves(pos, list);
        if (list.move_count == 0) break;
        int captures[MAX_MOVES];
        int capture_count = 0;
        for (int i = 0; i < list.move_count; ++i)
            if (list.moves[i].captured_slot != NO_CAPTURE) captures[capture_count++] = i;
        const int pick =
            capture_count && chance(rng, 75) ? captures[below(rng, capture_count)] : below(rng, list.move_count);
        make_move(pos, list.moves[pick]);
    }
    return "fen " + position_fen(pos);
}

// Kings as given (count per side), then men; set-ups the FEN reader takes.
Setup kings_and_men(Rng& rng, int white_kings, int black_kings, int men) {
    Setup s = empty_setup(rng);
    for (int i = 0; i < white_kings; ++i) place(rng, s, 'K');
    for (int i = 0; i < black_kings; ++i) place(rng, s, 'k');
    place_men(rng, s, men);
    return s;
}

std::string two_kings(Rng& rng) {
    const bool white = chance(rng, 50);
    return "fen " + setup_fen(kings_and_men(rng, white ? 2 : 1, white ? 1 : 2, 1 + below(rng, 4)));
}

std::string both_two_kings(Rng& rng) { return "fen " + setup_fen(kings_and_men(rng, 2, 2, below(rng, 3))); }

std::string no_king(Rng& rng) {
    const int which = below(rng, 3);  // 0 White without its king, 1 Black, 2 both
    return "fen " + setup_fen(kings_and_men(rng, which == 1 ? 1 : 0, which == 0 ? 1 : 0, 1 + below(rng, 4)));
}

std::string adjacent_kings(Rng& rng) {
    Setup s = empty_setup(rng);
    const int king = below(rng, 64);
    s.board[king] = 'K';
    for (;;) {
        const int df = below(rng, 3) - 1;
        const int dr = below(rng, 3) - 1;
        const int file = (king >> 3) + df;
        const int rank = (king & 7) + dr;
        if ((df == 0 && dr == 0) || file < 0 || file > 7 || rank < 0 || rank > 7) continue;
        s.board[file * 8 + rank] = 'k';
        break;
    }
    place_men(rng, s, 1 + below(rng, 4));
    return "fen " + setup_fen(s);
}

// One king a side, men placed until the test on the loaded position holds.
template <typename Test>
std::string until(Rng& rng, int men, Test test) {
    for (;;) {
        const Setup s = kings_and_men(rng, 1, 1, men);
        const std::string fen = setup_fen(s);
        if (load(fen) && test(s)) return "fen " + fen;
    }
}

std::string waiting_side_in_check(Rng& rng) {
    return until(rng, 1 + below(rng, 4), [](const Setup& s) {
        return checkers_of(opponent_of(setup_side(s))) > 0 && checkers_of(setup_side(s)) == 0;
    });
}

std::string double_check(Rng& rng) {
    return until(rng, 3 + below(rng, 3), [](const Setup& s) {
        return checkers_of(setup_side(s)) >= 2 && checkers_of(opponent_of(setup_side(s))) == 0;
    });
}

// One side with more men than a game gives it: more than eight pawns, or
// more promoted pieces than pawns gone, up to sixteen pieces.
std::string crowded(Rng& rng) {
    for (;;) {
        Setup s = kings_and_men(rng, 1, 1, below(rng, 3));
        const bool white = chance(rng, 50);
        const int pawns = 6 + below(rng, 9);
        for (int i = 0; i < pawns; ++i) place(rng, s, white ? 'P' : 'p');
        const int extras = below(rng, 16 - pawns);
        static const char OFFICERS[] = "QRBN";
        for (int i = 0; i < extras; ++i) {
            const char officer = OFFICERS[below(rng, 4)];
            place(rng, s, white ? officer : static_cast<char>(officer - 'A' + 'a'));
        }
        const std::string fen = setup_fen(s);
        if (load(fen) && !position_is_regular(*current_position)) return "fen " + fen;
    }
}

// One officer kind beyond what the pawns gone could have made: two queens
// beside eight pawns, four rooks beside seven.
std::string promoted(Rng& rng) {
    for (;;) {
        Setup s = kings_and_men(rng, 1, 1, below(rng, 2));
        const bool white = chance(rng, 50);
        const int pawns = 7 + below(rng, 2);
        for (int i = 0; i < pawns; ++i) place(rng, s, white ? 'P' : 'p');
        static const char OFFICERS[] = "QRBN";
        const int kind = below(rng, 4);
        const int count = (kind == 0 ? 1 : 2) + (8 - pawns) + 1;
        for (int i = 0; i < count; ++i)
            place(rng, s, white ? OFFICERS[kind] : static_cast<char>(OFFICERS[kind] - 'A' + 'a'));
        const std::string fen = setup_fen(s);
        if (load(fen) && !position_is_regular(*current_position)) return "fen " + fen;
    }
}

std::string back_rank_pawns(Rng& rng) {
    Setup s = kings_and_men(rng, 1, 1, below(rng, 3));
    const int count = 1 + below(rng, 3);
    for (int i = 0; i < count; ++i) {
        const int file = below(rng, 8);
        const int rank = chance(rng, 50) ? 0 : 7;
        if (s.board[file * 8 + rank] == 0) s.board[file * 8 + rank] = chance(rng, 50) ? 'P' : 'p';
    }
    return "fen " + setup_fen(s);
}

// An en passant field that may not fit: any file letter a..p, rank 3 or 6
// whoever moves, with a pawn of the side to move beside it most of the time.
std::string odd_en_passant(Rng& rng) {
    Setup s = kings_and_men(rng, 1, 1, below(rng, 4));
    const bool white = s.side == 'w';
    const bool own_rank = chance(rng, 60);
    const int rank = (white == own_rank) ? 5 : 2;  // 6 or 3
    const int file = chance(rng, 80) ? below(rng, 8) : 8 + below(rng, 8);
    s.ep = std::string(1, static_cast<char>('a' + file)) + static_cast<char>('1' + rank);
    if (file < 8) {
        const int in_front = rank == 5 ? 4 : 3;
        const int side = file + (chance(rng, 50) ? 1 : -1);
        if (side >= 0 && side < 8 && chance(rng, 80) && s.board[side * 8 + in_front] == 0)
            s.board[side * 8 + in_front] = white ? 'P' : 'p';
        if (chance(rng, 60) && s.board[file * 8 + in_front] == 0)
            s.board[file * 8 + in_front] = white ? 'p' : 'P';
        s.board[file * 8 + rank] = 0;
    }
    return "fen " + setup_fen(s);
}

// Castling rights whose king or rook is missing or stands elsewhere.
std::string odd_castling(Rng& rng) {
    Setup s = empty_setup(rng);
    if (chance(rng, 70)) s.board[4 * 8 + 0] = 'K';
    if (chance(rng, 70)) s.board[4 * 8 + 7] = 'k';
    const int corners[4] = {7 * 8 + 0, 0 * 8 + 0, 7 * 8 + 7, 0 * 8 + 7};
    static const char ROOK_LETTERS[] = "RrNQ";
    for (const int corner : corners)
        if (chance(rng, 50)) s.board[corner] = ROOK_LETTERS[below(rng, 4)];
    if (s.board[4 * 8 + 0] == 0) place(rng, s, 'K');
    if (s.board[4 * 8 + 7] == 0) place(rng, s, 'k');
    place_men(rng, s, below(rng, 3));
    static const char RIGHTS[] = "KQkq";
    s.castling.clear();
    for (int i = 0; i < 4; ++i)
        if (chance(rng, 60)) s.castling += RIGHTS[i];
    if (s.castling.empty()) s.castling = "KQkq";
    return "fen " + setup_fen(s);
}

struct Kind {
    const char* name;
    bool legal;
    int weight;
    std::string (*make)(Rng&);
};

const Kind KINDS[] = {
    {"game", true, 3, game_line},
    {"ending", true, 3, ending_line},
    {"two-kings", false, 1, two_kings},
    {"both-two-kings", false, 1, both_two_kings},
    {"adjacent-kings", false, 1, adjacent_kings},
    {"waiting-side-in-check", false, 1, waiting_side_in_check},
    {"double-check", false, 1, double_check},
    {"no-king", false, 1, no_king},
    {"crowded", false, 1, crowded},
    {"promoted", false, 1, promoted},
    {"back-rank-pawns", false, 1, back_rank_pawns},
    {"odd-en-passant", false, 1, odd_en_passant},
    {"odd-castling", false, 1, odd_castling},
};

}  // namespace

// positions SEED COUNT [all|legal|impossible] [--kinds]: COUNT position lines
// (what follows "position" in the engine's dialogue). Line i depends only on
// SEED and i, so a shorter run prints the start of a longer one; --kinds
// puts each line's kind in front of it.
int cmd_positions(int argc, char** argv) {
    if (argc < 2) return tool_fail("positions: expected SEED COUNT [all|legal|impossible] [--kinds]");
    const int seed = tool_parse_count(argv[0]);
    const int count = tool_parse_count(argv[1]);
    if (seed < 0 || count < 0) return tool_fail("positions: SEED and COUNT are numbers of at most 9 digits");
    int wanted = 0;  // 0 all, 1 legal, 2 impossible
    bool labels = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kinds") == 0) labels = true;
        else if (std::strcmp(argv[i], "all") == 0) wanted = 0;
        else if (std::strcmp(argv[i], "legal") == 0) wanted = 1;
        else if (std::strcmp(argv[i], "impossible") == 0) wanted = 2;
        else return tool_fail("positions: the selection is all, legal or impossible");
    }
    if (!tool_init()) return tool_fail("positions: the engine tables could not be allocated");

    const Kind* chosen[sizeof KINDS / sizeof KINDS[0] * 3];
    int total = 0;
    for (const Kind& kind : KINDS) {
        if ((wanted == 1 && !kind.legal) || (wanted == 2 && kind.legal)) continue;
        for (int w = 0; w < kind.weight; ++w) chosen[total++] = &kind;
    }
    for (int i = 0; i < count; ++i) {
        Rng rng{static_cast<uint64_t>(seed) * 0x100000001B3ull ^ static_cast<uint64_t>(i) * 0xD6E8FEB86659FD93ull};
        next(rng);
        const Kind& kind = *chosen[below(rng, total)];
        const std::string line = kind.make(rng);
        if (labels) std::printf("%s ", kind.name);
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
