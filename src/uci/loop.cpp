// The command loop: reads command lines, answers the handshake, hands
// "position" lines to the position command and runs the search on "go" and
// "ponderhit". A session reads standard input or a block of memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "uci/uci.h"

char* line_buffer = nullptr;
char* word_buffer = nullptr;
uint16_t pondering = 0;
int need_position = 1;
int init_failed = 0;

namespace {

// The move think chose, as zero-terminated text.
char move_text[MOVE_TEXT_SIZE];

// ---------------------------------------------------------------- the line reader

// Standard input is read in chunks through this buffer; nothing else in the
// program reads it. An in-memory session reads its block in place instead.
constexpr size_t INPUT_CHUNK_SIZE = 65536;
char input_chunk[INPUT_CHUNK_SIZE];

struct LineReader {
    const char* data;  // bytes not yet taken are data[pos..size)
    size_t size;
    size_t pos;
    int from_stdin;
};
LineReader reader;

// Makes more input available; 0 at end of input (or a read error).
[[nodiscard]] int refill() {
    if (!reader.from_stdin) return 0;
    const size_t n = read_stdin(input_chunk, INPUT_CHUNK_SIZE);
    if (n == 0) return 0;
    reader.data = input_chunk;
    reader.size = n;
    reader.pos = 0;
    return 1;
}

}  // namespace

// A final line without a line end reads like any other.
LineResult read_line(bool cr_line_end) {
    // One byte over the limit is taken in when it may be the CR of the line end.
    const size_t room = MAX_LINE_LENGTH + (cr_line_end ? 1 : 0);
    size_t length = 0;
    int took_any = 0;
    int too_long = 0;
    for (;;) {
        if (reader.pos == reader.size && !refill()) break;
        took_any = 1;
        const char* start = reader.data + reader.pos;
        const size_t available = reader.size - reader.pos;
        const char* end = static_cast<const char*>(std::memchr(start, LINE_END, available));
        const size_t count = end != nullptr ? static_cast<size_t>(end - start) : available;
        if (!too_long && count <= room - length) {
            std::memcpy(line_buffer + length, start, count);
            length += count;
        } else {
            too_long = 1;
        }
        reader.pos += end != nullptr ? count + 1 : count;
        if (end != nullptr) break;
    }
    if (!took_any) return LINE_NONE;
    if (cr_line_end && !too_long && length > 0 && line_buffer[length - 1] == '\r') --length;
    if (too_long || length > MAX_LINE_LENGTH) return LINE_TOO_LONG;
    line_buffer[length] = LINE_END;
    line_buffer[length + 1] = 0;
    return LINE_READ;
}

void open_line_reader(const char* input, size_t input_size) {
    if (input != nullptr) {
        reader = LineReader{input, input_size, 0, 0};
    } else {
        reader = LineReader{input_chunk, 0, 0, 1};
    }
}

int16_t reported_score() {
    const int16_t score = ply_moves[0].moves[0].score;
    return side_to_move(*current_position) == WHITE ? score : wrap16(-score);
}

namespace {

// ---------------------------------------------------------------- replies

UciSession* session = nullptr;

void reply(const char* bytes, size_t count) {
    if (session->write != nullptr) {
        session->write(session->context, bytes, count);
    } else {
        write_stdout(bytes, count);
    }
}

void reply_bestmove() {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "bestmove %.7s\n", move_text);
    reply(text, static_cast<size_t>(n));
}

// ---------------------------------------------------------------- commands

// think for "go" and "ponderhit", unless the session's test switch ends
// the session there instead (then 0).
[[nodiscard]] int think_unless_stopped() {
    if (session->stop_at_think) {
        session->stopped_at_think = 1;
        return 0;
    }
    think(move_text);
    return 1;
}

// "go": returns 0 when the session ends.
[[nodiscard]] int go_command(const char* line, size_t i) {
    if (need_position) return 1;
    // Time controls and limits are read and ignored; only "ponder" counts.
    for (;;) {
        i = skip_blanks(line, i);
        if (line[i] == LINE_END) break;
        size_t length = 0;
        i = read_word(line, i, length);
        if (word_starts_with(length, "ponder", 6)) pondering = 1;
    }
    if (pondering) return 1;
    if (!think_unless_stopped()) return 0;
    const MoveList& root = ply_moves[0];
    if (root.move_count >= 1) {
        const int16_t score = reported_score();
        char text[96];
        const int n = std::snprintf(text, sizeof text, "info depth %d score cp %d pv %.7s\n",
                                    static_cast<int>(search_depth), static_cast<int>(score), move_text);
        reply(text, static_cast<size_t>(n));
    }
    reply_bestmove();
    need_position = 1;
    return 1;
}

// A line of one word (the empty line included): returns 0 when the session ends.
[[nodiscard]] int one_word_command(size_t length) {
    if (word_starts_with(length, "uci", 3)) {
        reply("id name ZELK 0.3a QO\n", 21);
        reply("id author Ardel Quimbrix\n", 25);
        reply("uciok\n", 6);
    } else if (word_starts_with(length, "isready", 7)) {
        // The first "isready" builds every engine table; later ones only answer.
        if (move_tables == nullptr && !init_engine()) init_failed = 1;
        reply("readyok\n", 8);
        if (init_failed) return 0;
    } else if (word_starts_with(length, "quit", 4)) {
        return 0;
    } else if (word_starts_with(length, "ponderhit", 9)) {
        if (current_position == nullptr) return 0;
        pondering = 0;
        if (!think_unless_stopped()) return 0;
        reply_bestmove();
    }
    return 1;
}

// Reads and dispatches lines until the session ends.
[[nodiscard]] int run_lines() {
    for (;;) {
        const LineResult got = read_line(CR_LF_LINE_END);
        if (got != LINE_READ) return 0;
        const char* line = line_buffer;
        size_t length = 0;
        const size_t i = read_word(line, skip_blanks(line, 0), length);
        if (line[i] == LINE_END) {
            if (!one_word_command(length)) return 0;
        } else if (word_starts_with(length, "position", 8)) {
            pondering = 0;
            const int result = position_command(line, i);
            if (result == POSITION_FAIL) return 0;
            if (result == POSITION_SET) need_position = 0;
        } else if (length == 2 && std::memcmp(word_buffer, "go", 2) == 0) {
            if (!go_command(line, i)) return 0;
        } else {
            // Any other command with arguments, or one word and a trailing blank.
            return 0;
        }
    }
}

}  // namespace

size_t skip_blanks(const char* line, size_t index) {
    while (is_blank(line[index])) ++index;
    return index;
}

size_t read_word(const char* line, size_t index, size_t& length) {
    length = 0;
    while (!is_blank(line[index]) && line[index] != LINE_END) {
        if (length < WORD_BUFFER_SIZE - 1) word_buffer[length++] = line[index];
        ++index;
    }
    word_buffer[length] = 0;
    return index;
}

int word_starts_with(size_t length, const char* keyword, size_t keyword_length) {
    return length >= keyword_length && std::memcmp(word_buffer, keyword, keyword_length) == 0;
}

void uci_reset() {
    need_position = 1;
    init_failed = 0;
    pondering = 0;
    std::memset(move_text, 0, sizeof move_text);
    pending_move = Move{};
}

int alloc_loop_buffers() {
    if (line_buffer == nullptr) line_buffer = static_cast<char*>(std::calloc(1, LINE_BUFFER_SIZE));
    if (word_buffer == nullptr) word_buffer = static_cast<char*>(std::calloc(1, WORD_BUFFER_SIZE));
    return line_buffer != nullptr && word_buffer != nullptr;
}

int uci_run(UciSession& s) {
    s.stopped_at_think = 0;
    if (!alloc_loop_buffers()) return 0;
    session = &s;
    open_line_reader(s.input, s.input_size);
    const int status = run_lines();
    session = nullptr;
    return status;
}

int uci_main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    UciSession s{};
    return uci_run(s);
}
