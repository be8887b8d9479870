// The WebAssembly module's entry points: zelk-uci's command handling for the
// worker, and the legal moves and SAN of a game for the page, from the
// engine's own generator.
#include <cstdio>
#include <cstring>

#include "movegen/movegen.h"
#include "standard_uci/standard_uci.h"
#include "uci/uci.h"
#include "web/web.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define ZELK_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define ZELK_EXPORT
#endif

namespace {

// The longest game zelk_game describes; longer ones are cut there.
constexpr int GAME_PLIES_MAX = 2000;
// Room for every move of such a game in SAN and for the legal moves.
constexpr size_t GAME_TEXT_SIZE = GAME_PLIES_MAX * (SAN_TEXT_SIZE + 4) + MAX_MOVES * 40 + 1024;
char game_text[GAME_TEXT_SIZE];
size_t game_used = 0;

// Appends to game_text; a text that does not fit is dropped (the sizes
// above leave room for the longest one).
void add(const char* text) {
    const size_t n = std::strlen(text);
    if (game_used + n < GAME_TEXT_SIZE) {
        std::memcpy(game_text + game_used, text, n + 1);
        game_used += n;
    }
}

[[nodiscard]] bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next word of text from *at: its start, its length in length, and *at
// moved past it; nullptr at the end.
const char* next_word(const char*& at, size_t& length) {
    while (*at != '\0' && is_blank_char(*at)) ++at;
    if (*at == '\0') return nullptr;
    const char* start = at;
    while (*at != '\0' && !is_blank_char(*at)) ++at;
    length = static_cast<size_t>(at - start);
    return start;
}

[[nodiscard]] bool same_word(const char* word, size_t length, const char* keyword) {
    return length == std::strlen(keyword) && std::memcmp(word, keyword, length) == 0;
}

// A coordinate move word ("e2e4", "e7e8q") found among legal; -1 when none.
[[nodiscard]] int find_move_word(const char* word, size_t length, const MoveList& legal) {
    if (length != 4 && length != 5) return -1;
    for (int k = 0; k < 4; k += 2)
        if (word[k] < 'a' || word[k] > 'h' || word[k + 1] < '1' || word[k + 1] > '8') return -1;
    if (length == 5 && std::strchr("qrbnQRBN", word[4]) == nullptr) return -1;
    char text[MOVE_WORD_MAX] = {};
    std::memcpy(text, word, length);
    Move move{};
    text_to_move(text, move);
    return find_move(move, legal);
}

// The fullmove number of a FEN text: its sixth word when that is a number
// of up to four digits, else 1.
[[nodiscard]] int fullmove_of(const char* fen) {
    const char* at = fen;
    size_t length = 0;
    const char* word = nullptr;
    for (int k = 0; k < 6; ++k) {
        word = next_word(at, length);
        if (word == nullptr) return 1;
    }
    if (length > 4) return 1;
    int number = 0;
    for (size_t k = 0; k < length; ++k) {
        if (word[k] < '0' || word[k] > '9') return 1;
        number = number * 10 + (word[k] - '0');
    }
    return number > 0 ? number : 1;
}

void describe_game(const char* line) {
    game_used = 0;
    game_text[0] = 0;
    // The tables built here are built as "isready" would build them, with
    // the start position as the engine's game.
    if (move_tables == nullptr && (!init_engine() || !start_game(START_FEN))) {
        add("{\"error\":\"the engine tables could not be allocated\"}");
        return;
    }
    // The FEN: "startpos", or the words after "fen" up to "moves".
    const char* at = line;
    size_t length = 0;
    const char* word = next_word(at, length);
    char fen[FEN_TEXT_MAX + 1];
    if (word != nullptr && same_word(word, length, "startpos")) {
        std::memcpy(fen, START_FEN, sizeof START_FEN);
    } else if (word != nullptr && same_word(word, length, "fen")) {
        size_t used = 0;
        bool fits = true;
        for (;;) {
            const char* before = at;
            word = next_word(at, length);
            if (word == nullptr || same_word(word, length, "moves")) {
                at = before;
                break;
            }
            const size_t gap = used > 0 ? 1 : 0;
            if (used + gap + length > static_cast<size_t>(FEN_TEXT_MAX)) {
                fits = false;
                break;
            }
            if (gap) fen[used++] = ' ';
            std::memcpy(fen + used, word, length);
            used += length;
        }
        fen[used] = 0;
        if (!fits || used == 0) {
            add("{\"error\":\"bad FEN\"}");
            return;
        }
    } else {
        add("{\"error\":\"expected startpos or fen\"}");
        return;
    }

    // read_fen sets up the engine's game position: it is put back at the end.
    const Position kept = *current_position;
    const int read = read_fen(fen);
    Position pos = *current_position;
    *current_position = kept;
    if (!read) {
        add("{\"error\":\"bad FEN\"}");
        return;
    }

    int fullmove = fullmove_of(fen);
    MoveList legal;
    generate_moves(pos, legal);
    add("{\"played\":[");
    // The first move word that is not legal here (its number), or 0; a game
    // longer than GAME_PLIES_MAX stops there.
    int illegal = 0;
    bool too_long = false;
    word = next_word(at, length);
    const bool keyword_ok = word == nullptr || same_word(word, length, "moves");
    for (int ply = 1; keyword_ok; ++ply) {
        word = next_word(at, length);
        if (word == nullptr) break;
        if (ply > GAME_PLIES_MAX) {
            too_long = true;
            break;
        }
        const int index = find_move_word(word, length, legal);
        if (index < 0) {
            illegal = ply;
            break;
        }
        char san[SAN_TEXT_SIZE];
        move_to_san(pos, legal, legal.moves[index], san);
        if (ply > 1) add(",");
        add("\"");
        add(san);
        add("\"");
        if (side_to_move(pos) != WHITE) ++fullmove;
        make_move(pos, legal.moves[index]);
        generate_moves(pos, legal);
    }
    add("]");
    if (!keyword_ok) {
        add(",\"error\":\"expected moves\"");
    } else if (too_long) {
        add(",\"error\":\"a game of more than 2000 plies\"");
    } else if (illegal > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", illegal);
        add(",\"error\":\"move ");
        add(number);
        add(" is not legal\"");
    }
    char fen_out[FEN_WRITE_SIZE];
    write_fen(pos, fullmove, fen_out);
    add(",\"fen\":\"");
    add(fen_out);
    add("\",\"check\":");
    add(legal.check_flag ? "true" : "false");
    add(",\"mate\":");
    add(legal.mate_flag ? "true" : "false");
    add(",\"moves\":[");
    for (int i = 0; i < legal.move_count; ++i) {
        char uci[MOVE_TEXT_SIZE];
        char san[SAN_TEXT_SIZE];
        move_to_text(legal.moves[i], uci);
        move_to_san(pos, legal, legal.moves[i], san);
        if (i > 0) add(",");
        add("[\"");
        add(uci);
        add("\",\"");
        add(san);
        add("\"]");
    }
    add("]}");
}

bool opened = false;

}  // namespace

extern "C" {

ZELK_EXPORT int zelk_uci(const char* lines, int size) {
    if (!opened) {
        if (!standard_uci_open_inline()) return 0;
        opened = true;
    }
    return size > 0 ? standard_uci_text(lines, static_cast<size_t>(size)) : 1;
}

ZELK_EXPORT const char* zelk_game(const char* line) {
    describe_game(line);
    return game_text;
}

}
