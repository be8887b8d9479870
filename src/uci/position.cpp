// The position command: sets up current_position from "startpos" or a FEN
// text, matches and plays the game's moves one word late, and keeps the
// window of recent positions in position_history.
#include <cstring>

#include "movegen/movegen.h"
#include "uci/uci.h"

Move pending_move;

namespace {

// Copies the FEN text at i into word_buffer. A blank or the line end closes
// a field; the sixth field end is the text's terminator. A line end that
// closes an earlier field ends the text before it, and at FEN_TEXT_MAX
// characters the copy stops. Returns the index just past the last character
// taken from the line and tells whether that character was the line end.
[[nodiscard]] size_t copy_fen_text(const char* line, size_t i, bool& took_line_end) {
    int field_ends = 0;
    size_t length = 0;
    took_line_end = false;
    while (length < static_cast<size_t>(FEN_TEXT_MAX)) {
        const char c = line[i];
        if (c == LINE_END) {
            took_line_end = true;
            ++i;
            break;
        }
        ++i;
        if (is_blank(c) && ++field_ends == 6) break;
        word_buffer[length++] = c;
    }
    word_buffer[length] = 0;
    return i;
}

// Reads one move word of at most MOVE_WORD_MAX characters into word, which
// is cleared first; returns the index of the character after it.
[[nodiscard]] size_t read_move_word(const char* line, size_t i, char (&word)[MOVE_WORD_MAX + 1]) {
    std::memset(word, 0, sizeof word);
    for (int n = 0; n < MOVE_WORD_MAX && !is_blank(line[i]) && line[i] != LINE_END; ++n) word[n] = line[i++];
    return i;
}

// The move words: each is matched against the legal moves of the position
// reached so far; the previous one is played first.
[[nodiscard]] int read_moves(const char* line, size_t i) {
    bool accepted = false;
    for (;;) {
        char word[MOVE_WORD_MAX + 1];
        i = read_move_word(line, i, word);
        if (word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8') {
            // The bad word may end the list only as the last thing on the line.
            if (!accepted) return POSITION_FAIL;
            return line[i] == LINE_END ? POSITION_SET : POSITION_FAIL;
        }
        if (!take_move_word(word, accepted)) return POSITION_FAIL;
        accepted = true;
        if (line[i] == LINE_END) return POSITION_SET;
        if (is_blank(line[i])) {
            i = skip_blanks(line, i);
            if (line[i] == LINE_END) return POSITION_SET;
        }
    }
}

}  // namespace

int start_game(const char* fen) {
    pending_move = Move{};
    if (!read_fen(fen)) return 0;
    // The window starts empty with the new position in the newest slot;
    // slot 5 stays zero from here on.
    std::memset(position_history, 0, HISTORY_SLOTS * sizeof(Position));
    position_history[NEWEST_SLOT] = *current_position;
    return 1;
}

void play_pending_move() {
    make_move(*current_position, pending_move);
    std::memmove(&position_history[0], &position_history[1], NEWEST_SLOT * sizeof(Position));
    position_history[NEWEST_SLOT] = *current_position;
    pending_move = Move{};
}

int take_move_word(const char* word, bool play_previous) {
    if (play_previous) play_pending_move();
    Move wanted{};
    text_to_move(word, wanted);
    generate_moves(*current_position, *root_moves);
    if (root_moves->move_count == 0) return 0;
    const int index = find_move(wanted, *root_moves);
    if (index < 0) return 0;
    pending_move = root_moves->moves[index];
    return 1;
}

int position_command(const char* line, size_t index) {
    // Step 1: the second word, compared as a prefix.
    size_t length = 0;
    size_t i = read_word(line, skip_blanks(line, index), length);

    if (word_starts_with(length, "startpos", 8)) {
        // Step 2.
        if (!start_game(START_FEN)) return POSITION_FAIL;
        if (line[i] == LINE_END) return POSITION_SET;
        ++i;
    } else if (word_starts_with(length, "fen", 3)) {
        // Step 3. A FEN of fewer than six fields takes the rest of the line.
        pending_move = Move{};
        bool took_line_end = false;
        i = copy_fen_text(line, skip_blanks(line, i), took_line_end);
        if (word_buffer[0] == 0 || !start_game(word_buffer)) return POSITION_FAIL;
        if (took_line_end) return POSITION_SET;
    } else if (line[i] != LINE_END) {
        // Step 4: any other word plays on from the current position.
        ++i;
    }

    // Step 5: the keyword ("moves") is read but not compared.
    i = read_word(line, skip_blanks(line, i), length);
    if (line[i] == LINE_END) return POSITION_KEPT;
    i = skip_blanks(line, i);
    if (current_position == nullptr) return POSITION_FAIL;
    if (line[i] == LINE_END) return POSITION_KEPT;

    // Step 6.
    return read_moves(line, i);
}
