// Move notation: squares and moves to and from coordinate text ("e2e4",
// "e7e8q"), and the lookup of a move in a list by from, to and promotion.
#include "uci/uci.h"

namespace {

// Written promotion letter by the promotion's low three bits. The generator
// only produces kinds 2 to 5; the other entries keep the text printable.
constexpr char PROMOTION_LETTER[8] = {'?', 'k', 'q', 'r', 'b', 'n', 'p', '?'};

}  // namespace

void square_to_text(Square sq, char* text) {
    text[0] = static_cast<char>((sq >> 4) + 'a');
    text[1] = static_cast<char>((sq & 7) + '1');
}

Square text_to_square(char letter, char digit) {
    // Unsigned arithmetic keeps any byte defined; the result is cut to 8 bits.
    const unsigned file = static_cast<unsigned>(letter) - 'a';
    const unsigned rank = static_cast<unsigned>(digit) - '1';
    return static_cast<Square>(((file << 4) | rank) & 0xFFu);
}

void move_to_text(const Move& move, char* text) {
    square_to_text(move.from, text);
    square_to_text(move.to, text + 2);
    if (move.promotion == 0) {
        text[4] = 0;
        return;
    }
    text[4] = PROMOTION_LETTER[move.promotion & 7];
    text[5] = 0;
}

void text_to_move(const char* text, Move& move) {
    // Characters after the terminator are taken as zero, so a text shorter
    // than four characters yields a to-square with bit 3 set, which no
    // generated move has.
    char c[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 5 && text[i] != 0; ++i) c[i] = text[i];
    move.from = text_to_square(c[0], c[1]);
    move.to = text_to_square(c[2], c[3]);
    if (c[4] == 'q' || c[4] == 'Q') {
        move.promotion = QUEEN;
    } else if (c[4] == 'n' || c[4] == 'N') {
        move.promotion = KNIGHT;
    } else if (c[4] == 'r' || c[4] == 'R') {
        move.promotion = ROOK;
    } else if (c[4] == 'b' || c[4] == 'B') {
        move.promotion = BISHOP;
    } else {
        move.promotion = 0;
    }
}

int find_move(const Move& move, const MoveList& list) {
    const int count = list.move_count < MAX_MOVES ? list.move_count : MAX_MOVES;
    for (int i = 0; i < count; ++i) {
        const Move& m = list.moves[i];
        if (m.from == move.from && m.to == move.to && m.promotion == move.promotion) return i;
    }
    return -1;
}
