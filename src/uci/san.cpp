// Standard algebraic notation (SAN, "Nbd7", "exd6", "e8=Q+",
// "O-O-O"), read by matching against the legal moves of a position and
// written for a legal move with its disambiguation and check mark.
#include <cstdlib>
#include <cstring>

#include "movegen/movegen.h"
#include "uci/uci.h"

namespace {

constexpr char KIND_LETTERS[] = " KQRBNP";  // indexed by piece kind

// The kind a piece letter of SAN names (pawns have none), else 0.
[[nodiscard]] int kind_of_letter(char c) {
    const char* at = c != '\0' ? std::strchr(KIND_LETTERS + 1, c) : nullptr;
    const int kind = at != nullptr ? static_cast<int>(at - KIND_LETTERS) : 0;
    return kind <= KNIGHT ? kind : 0;
}

[[nodiscard]] int moving_kind(const Position& pos, const Move& move) { return piece_kind(piece_on(pos, move.from)); }

// 0 for a move that is not castling, +2 for the king's side, -2 for the queen's.
[[nodiscard]] int castling_side(const Position& pos, const Move& move) {
    if (moving_kind(pos, move) != KING) return 0;
    const int step = square_file(move.to) - square_file(move.from);
    return step == 2 || step == -2 ? step : 0;
}

[[nodiscard]] bool is_file(char c) { return c >= 'a' && c <= 'h'; }
[[nodiscard]] bool is_rank(char c) { return c >= '1' && c <= '8'; }

// What a SAN text asks for, before it is matched.
struct SanPattern {
    int castle;     // +2 / -2 for castling (then the rest is unused), else 0
    int kind;       // moving piece kind
    int from_file;  // -1 when not given
    int from_rank;  // -1 when not given
    int capture;    // 1 when the text marks a capture
    Square to;
    uint8_t promotion;
};

// Reads text into pattern; 0 when it is not SAN at all.
int read_pattern(const char* text, SanPattern& pattern) {
    pattern = SanPattern{0, PAWN, -1, -1, 0, SQ_NONE, 0};
    char buffer[SAN_TEXT_SIZE];
    size_t length = std::strlen(text);
    if (length == 0 || length >= sizeof buffer) return 0;
    std::memcpy(buffer, text, length + 1);
    // Marks that do not name the move: an en passant note, then check,
    // mate and annotation marks ("Rxf7#", "e4!?", "exd6e.p.+").
    while (length > 0 && std::strchr("+#!?", buffer[length - 1]) != nullptr) buffer[--length] = '\0';
    if (length > 4 && std::strcmp(buffer + length - 4, "e.p.") == 0) buffer[length -= 4] = '\0';
    while (length > 0 && std::strchr("+#!?", buffer[length - 1]) != nullptr) buffer[--length] = '\0';

    if (std::strcmp(buffer, "O-O") == 0 || std::strcmp(buffer, "0-0") == 0) return pattern.castle = 2, 1;
    if (std::strcmp(buffer, "O-O-O") == 0 || std::strcmp(buffer, "0-0-0") == 0) return pattern.castle = -2, 1;

    size_t begin = 0;
    if (kind_of_letter(buffer[0]) != 0) pattern.kind = kind_of_letter(buffer[begin++]);
    // A promotion, "=Q" or "Q", ends a pawn move.
    if (length > begin && kind_of_letter(buffer[length - 1]) > KING) {
        if (pattern.kind != PAWN) return 0;
        pattern.promotion = static_cast<uint8_t>(kind_of_letter(buffer[--length]));
        if (length > begin && buffer[length - 1] == '=') --length;
    }
    if (length < begin + 2 || !is_file(buffer[length - 2]) || !is_rank(buffer[length - 1])) return 0;
    pattern.to = text_to_square(buffer[length - 2], buffer[length - 1]);
    length -= 2;
    if (length > begin && buffer[length - 1] == 'x') {
        pattern.capture = 1;
        --length;
    }
    // What is left is the origin: a file, a rank, both or nothing.
    if (length > begin && is_file(buffer[begin])) pattern.from_file = buffer[begin++] - 'a';
    if (length > begin && is_rank(buffer[begin])) pattern.from_rank = buffer[begin++] - '1';
    if (begin != length) return 0;
    if (pattern.kind == PAWN) {
        // A pawn names its file only when it captures (a push stays on its
        // file) and never its rank.
        if ((pattern.capture && pattern.from_file < 0) || pattern.from_rank >= 0) return 0;
        if (pattern.from_file < 0) pattern.from_file = square_file(pattern.to);
    }
    return 1;
}

[[nodiscard]] bool matches(const Position& pos, const Move& move, const SanPattern& pattern) {
    const int castle = castling_side(pos, move);
    if (pattern.castle != 0 || castle != 0) return castle == pattern.castle;
    return moving_kind(pos, move) == pattern.kind && move.to == pattern.to && move.promotion == pattern.promotion &&
           (pattern.from_file < 0 || square_file(move.from) == pattern.from_file) &&
           (pattern.from_rank < 0 || square_rank(move.from) == pattern.from_rank) &&
           (!pattern.capture || move.captured_slot != NO_CAPTURE);
}

}  // namespace

int san_to_move(const Position& pos, const MoveList& legal, const char* text, Move& move) {
    SanPattern pattern;
    if (!read_pattern(text, pattern)) return SAN_MALFORMED;
    int found = 0;
    for (int i = 0; i < legal.move_count; ++i) {
        if (!matches(pos, legal.moves[i], pattern)) continue;
        if (found++ == 0) move = legal.moves[i];
    }
    return found == 0 ? SAN_NO_MATCH : found == 1 ? SAN_OK : SAN_AMBIGUOUS;
}

const char* san_error_text(int status) {
    switch (status) {
        case SAN_MALFORMED: return "is not a move in standard algebraic notation";
        case SAN_NO_MATCH: return "matches no legal move";
        case SAN_AMBIGUOUS: return "matches more than one legal move";
        default: return "is read";
    }
}

void move_to_san(const Position& pos, const MoveList& legal, const Move& move, char* text) {
    char* out = text;
    const int kind = moving_kind(pos, move);
    const int castle = castling_side(pos, move);
    if (castle != 0) {
        std::strcpy(out, castle > 0 ? "O-O" : "O-O-O");
        out += std::strlen(out);
    } else {
        const bool capture = move.captured_slot != NO_CAPTURE;
        if (kind == PAWN) {
            if (capture) *out++ = static_cast<char>('a' + square_file(move.from));
        } else {
            *out++ = KIND_LETTERS[kind];
            // Name the origin's file when that tells the rivals apart, else
            // its rank, else both.
            bool rival = false;
            bool same_file = false;
            bool same_rank = false;
            for (int i = 0; i < legal.move_count; ++i) {
                const Move& other = legal.moves[i];
                if (other.to != move.to || other.from == move.from || moving_kind(pos, other) != kind) continue;
                rival = true;
                same_file |= square_file(other.from) == square_file(move.from);
                same_rank |= square_rank(other.from) == square_rank(move.from);
            }
            if (rival && (!same_file || same_rank)) *out++ = static_cast<char>('a' + square_file(move.from));
            if (rival && same_file) *out++ = static_cast<char>('1' + square_rank(move.from));
        }
        if (capture) *out++ = 'x';
        square_to_text(move.to, out);
        out += 2;
        if (move.promotion != 0) {
            *out++ = '=';
            *out++ = KIND_LETTERS[move.promotion & KIND_MASK];
        }
    }
    Position after = pos;
    make_move(after, move);
    MoveList replies;
    generate_moves(after, replies);
    if (replies.mate_flag) *out++ = '#';
    else if (replies.check_flag) *out++ = '+';
    *out = '\0';
}
