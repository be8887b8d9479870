// zelk-uci's command loop: the main thread reads and answers every command
// while one worker thread runs think. Commands that change the game wait for
// a running search to end; "isready", "stop", "ponderhit" and "quit" do not.
#include <cctype>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "movegen/movegen.h"
#include "search/search.h"
#include "standard_uci/standard_uci.h"
#include "uci/uci.h"

namespace {

// ---------------------------------------------------------------- replies

// Both threads write through this lock, so reply lines never mix.
std::mutex output_lock;

void say(const char* text) {
    const std::lock_guard<std::mutex> guard(output_lock);
    write_stdout(text, std::strlen(text));
}

// One formatted reply line, built on the stack.
void say_args(const char* format, va_list args) {
    char text[512];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n > 0) say(text);
}
void say_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_args(format, args);
    va_end(args);
}

// Input words as an info string quotes them: printable ASCII only
// (anything else shows as '?'), cut after QUOTE_MAX characters; "..." marks
// a text that was cut here or before.
constexpr size_t QUOTE_MAX = 60;
struct Quote {
    char text[QUOTE_MAX + 4];
};
[[nodiscard]] Quote quote(const char* word, size_t length, bool cut = false) {
    Quote q{};
    size_t n = 0;
    for (; n < length && n < QUOTE_MAX; ++n) {
        const unsigned char c = static_cast<unsigned char>(word[n]);
        q.text[n] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    if (cut || length > QUOTE_MAX) std::memcpy(q.text + n, "...", 4);
    return q;
}

// ---------------------------------------------------------------- words

// The first word and the arguments are whole words, compared exactly.
[[nodiscard]] bool is_word(size_t length, const char* keyword) {
    return length == std::strlen(keyword) && std::memcmp(word_buffer, keyword, length) == 0;
}

// A move word in coordinate notation: from and to square, and a promotion
// letter for a promotion ("e2e4", "e7e8q"; the letter in either case).
[[nodiscard]] bool is_move_word(size_t length) {
    const char* w = word_buffer;
    if (length != 4 && length != 5) return false;
    for (int k = 0; k < 4; k += 2)
        if (w[k] < 'a' || w[k] > 'h' || w[k + 1] < '1' || w[k + 1] > '8') return false;
    // strchr would also find the terminator: a NUL is no promotion letter.
    return length == 4 || (w[4] != 0 && std::strchr("qrbnQRBN", w[4]) != nullptr);
}

// ---------------------------------------------------------------- the search worker

// The game (current_position, the history, pending_move and the search
// tables) belongs to the worker from "go" until think has ended, and to the
// main thread otherwise. All fields are read and written under search_lock.
struct SearchControl {
    bool running;       // a search was asked for and think has not ended yet
    bool requested;     // the worker is yet to pick the search up
    bool hold;          // "go infinite" or "go ponder": bestmove waits for "stop" or "ponderhit"
    bool pondering;     // the search is a "go ponder"
    bool held;          // think has ended and bestmove_line waits to be written
    bool dropped;       // a held search was given up: its bestmove is not written
    bool worker_quits;  // the worker is to return
    int multipv;        // the number of root lines to report
    char bestmove_line[32];
};
SearchControl control;

// The MultiPV option: how many root lines each search reports.
constexpr int MULTIPV_MAX = 256;
int multipv_option = 1;
std::mutex search_lock;
std::condition_variable search_changed;

// One search picked up (search_lock held by lock, and dropped while think
// runs): its info line, then its bestmove written or held.
void run_search(std::unique_lock<std::mutex>& lock) {
    control.requested = false;
    const int multipv = control.multipv;
    lock.unlock();
    char line[32];
    search_and_report(multipv, line);
    lock.lock();
    std::memcpy(control.bestmove_line, line, sizeof line);
    if (control.hold) {
        control.held = true;
    } else if (!control.dropped) {
        say(control.bestmove_line);
    }
    control.running = false;
    search_changed.notify_all();
}

void run_worker() {
    std::unique_lock<std::mutex> lock(search_lock);
    for (;;) {
        search_changed.wait(lock, [] { return control.requested || control.worker_quits; });
        if (control.worker_quits) return;
        run_search(lock);
    }
}

std::thread worker;

// Lets a held search go (search_lock held): its bestmove is written now when
// think has ended, else as soon as it ends.
void release_search() {
    control.hold = false;
    control.pondering = false;
    if (control.held) {
        control.held = false;
        say(control.bestmove_line);
    }
}

// Gives the game back to the main thread: a running search is waited for.
// A held one ("go infinite" or "go ponder" that no "stop" ended) is given
// up without its bestmove, which the client no longer waits for.
void wait_for_search() {
    std::unique_lock<std::mutex> lock(search_lock);
    if (control.hold) {
        control.hold = false;
        control.pondering = false;
        control.held = false;
        control.dropped = true;
    }
    search_changed.wait(lock, [] { return !control.running; });
}

// Set for a host with no second thread: "go" searches before it returns,
// so every later command waits behind the search as input does.
bool inline_search = false;

void start_search(bool hold, bool ponder) {
    std::unique_lock<std::mutex> lock(search_lock);
    control.running = true;
    control.requested = true;
    control.hold = hold;
    control.pondering = ponder;
    control.dropped = false;
    control.multipv = multipv_option;
    if (inline_search) {
        run_search(lock);
    } else {
        search_changed.notify_all();
    }
}

void stop_worker() {
    {
        const std::lock_guard<std::mutex> guard(search_lock);
        control.worker_quits = true;
        search_changed.notify_all();
    }
    worker.join();
}

// ---------------------------------------------------------------- commands

// The engine tables and the first game (the start position), built when
// first needed; 0 when they cannot be allocated, and the engine ends.
[[nodiscard]] int engine_ready() {
    if (move_tables != nullptr) return 1;
    if (!init_engine()) {
        say("info string the engine tables could not be allocated\n");
        return 0;
    }
    return start_game(START_FEN);
}

// Time controls and limits are noted once per run.
bool limits_noted = false;

constexpr const char* LIMITS[] = {"wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth", "nodes", "mate"};

// The words of "go" that end a searchmoves list.
[[nodiscard]] bool is_go_word(size_t length) {
    for (const char* limit : LIMITS)
        if (is_word(length, limit)) return true;
    return is_word(length, "searchmoves") || is_word(length, "ponder") || is_word(length, "infinite");
}

// The root moves of the next search when "go" lists them: the legal moves
// of the game's position (after its pending move) that the words from index
// on name, up to the next word of "go", each once. A word that names no
// legal move is noted and left out. Filled only while no search runs.
MoveList listed_moves;
[[nodiscard]] const MoveList* list_root_moves(const char* line, size_t i) {
    static constexpr Move none{};
    Position root = *current_position;
    if (std::memcmp(&pending_move, &none, sizeof none) != 0) make_move(root, pending_move);
    static MoveList legal;
    generate_moves(root, legal);
    listed_moves.move_count = 0;
    for (;;) {
        i = skip_blanks(line, i);
        if (line[i] == LINE_END) break;
        size_t length = 0;
        const size_t next = read_word(line, i, length);
        if (is_go_word(length)) break;
        i = next;
        int index = -1;
        if (is_move_word(length)) {
            Move wanted{};
            text_to_move(word_buffer, wanted);
            index = find_move(wanted, legal);
        }
        if (index < 0) {
            const Quote q = quote(word_buffer, length);
            say_format("info string searchmoves: '%s' is not a legal move here; left out\n", q.text);
        } else if (find_move(legal.moves[index], listed_moves) < 0) {
            listed_moves.moves[listed_moves.move_count++] = legal.moves[index];
        }
    }
    return &listed_moves;
}

// "go": returns 0 when the engine must end.
[[nodiscard]] int go_command(const char* line, size_t i) {
    bool ponder = false;
    bool infinite = false;
    bool limits = false;
    size_t listed_at = 0;  // where the searchmoves list starts, 0 for none
    for (;;) {
        i = skip_blanks(line, i);
        if (line[i] == LINE_END) break;
        size_t length = 0;
        i = read_word(line, i, length);
        if (is_word(length, "ponder")) ponder = true;
        if (is_word(length, "infinite")) infinite = true;
        if (is_word(length, "searchmoves") && listed_at == 0) listed_at = i;
        for (const char* limit : LIMITS) limits = limits || is_word(length, limit);
    }
    wait_for_search();
    if (!engine_ready()) return 0;
    if (limits && !limits_noted) {
        say("info string every search runs to its fixed depth; time controls and limits are ignored\n");
        limits_noted = true;
    }
    root_move_filter = listed_at != 0 ? list_root_moves(line, listed_at) : nullptr;
    start_search(ponder || infinite, ponder);
    return 1;
}

// The text of "position fen ...": the four fields and the two move
// counters, if present, joined by single blanks, as far as they fit. A fifth
// or sixth word is a counter only when it is a number (or "-"): any other
// word stands where "moves" should, and is left for the caller to report.
// Returns the index after the FEN; used is the length of fen_text, fits
// whether the whole text fitted (when not, fen_text holds the start of it,
// for the message) and clean whether it holds no NUL byte.
char fen_text[FEN_TEXT_MAX + 1];
[[nodiscard]] bool is_counter_word(size_t length) {
    if (length == 1 && word_buffer[0] == '-') return true;
    for (size_t k = 0; k < length; ++k)
        if (word_buffer[k] < '0' || word_buffer[k] > '9') return false;
    return length > 0;
}
[[nodiscard]] size_t copy_fen_words(const char* line, size_t i, size_t& used, bool& fits, bool& clean) {
    used = 0;
    fits = true;
    clean = true;
    for (int field = 0; field < 6; ++field) {
        const size_t start = skip_blanks(line, i);
        if (line[start] == LINE_END) {
            i = start;
            break;
        }
        size_t length = 0;
        const size_t end = read_word(line, start, length);
        if (is_word(length, "moves") || (field >= 4 && !is_counter_word(length))) break;
        const size_t word_length = end - start;
        if (std::memchr(line + start, 0, word_length) != nullptr) clean = false;
        const size_t gap = used > 0 ? 1 : 0;
        if (fits && used + gap + word_length <= static_cast<size_t>(FEN_TEXT_MAX)) {
            if (gap) fen_text[used++] = ' ';
            std::memcpy(fen_text + used, line + start, word_length);
            used += word_length;
        } else if (fits) {
            // The message quotes the whole words that fitted; a first word
            // too long for the text is quoted by its start.
            if (used == 0) {
                std::memcpy(fen_text, line + start, static_cast<size_t>(FEN_TEXT_MAX));
                used = static_cast<size_t>(FEN_TEXT_MAX);
            }
            fits = false;
        }
        i = end;
    }
    fen_text[used] = 0;
    return i;
}

// The move words after "moves": each is played as zelk's position line
// plays it (the last one left pending for think). At the first word that is
// no legal move the game stays after the moves before it.
void play_move_words(const char* line, size_t i) {
    bool accepted = false;
    for (int number = 1;; ++number) {
        size_t length = 0;
        i = read_word(line, skip_blanks(line, i), length);
        if (length == 0) return;
        if (!is_move_word(length) || !take_move_word(word_buffer, accepted)) {
            const Quote q = quote(word_buffer, length);
            say_format("info string position: move %d '%s' is not legal here; the moves before it stand\n", number,
                       q.text);
            return;
        }
        accepted = true;
    }
}

// "position startpos|fen FEN [moves ...]": returns 0 when the engine must end.
[[nodiscard]] int position_line(const char* line, size_t i) {
    wait_for_search();
    if (!engine_ready()) return 0;
    size_t length = 0;
    i = read_word(line, skip_blanks(line, i), length);
    if (is_word(length, "startpos")) {
        (void)start_game(START_FEN);
    } else if (is_word(length, "fen")) {
        size_t used = 0;
        bool fits = true;
        bool clean = true;
        i = copy_fen_words(line, i, used, fits, clean);
        // A NUL would end the text read_fen sees: the FEN is bad, not shorter.
        if (!fits || !clean || used == 0 || !start_game(fen_text)) {
            // read_fen may have left half a position: start over from a sound one.
            const Quote q = quote(fen_text, used, !fits);
            say_format("info string position: bad FEN '%s'; the start position is set\n", q.text);
            (void)start_game(START_FEN);
            return 1;
        }
    } else {
        const Quote q = quote(word_buffer, length);
        say_format("info string position: expected startpos or fen, not '%s'; the game is unchanged\n", q.text);
        return 1;
    }
    i = read_word(line, skip_blanks(line, i), length);
    if (length == 0) return 1;
    if (!is_word(length, "moves")) {
        const Quote q = quote(word_buffer, length);
        say_format("info string position: expected moves, not '%s'; no move is played\n", q.text);
        return 1;
    }
    play_move_words(line, i);
    return 1;
}

// An option name as the client wrote it, compared without regard to case.
[[nodiscard]] bool is_option(const char* name, size_t length, const char* option) {
    if (length != std::strlen(option)) return false;
    for (size_t k = 0; k < length; ++k)
        if (std::tolower(static_cast<unsigned char>(name[k])) != std::tolower(static_cast<unsigned char>(option[k])))
            return false;
    return true;
}

// "setoption name MultiPV value N": N from 1 to MULTIPV_MAX; a value out of
// range is taken to the nearer end, a value that is no number is ignored.
void set_multipv(const char* line, size_t i) {
    size_t length = 0;
    (void)read_word(line, skip_blanks(line, i), length);
    long value = 0;
    bool number = length > 0;
    for (size_t k = 0; k < length && number; ++k) {
        number = word_buffer[k] >= '0' && word_buffer[k] <= '9';
        if (value <= MULTIPV_MAX) value = value * 10 + (word_buffer[k] - '0');
    }
    const Quote q = quote(word_buffer, length);
    if (!number) {
        say_format("info string option MultiPV: '%s' is not a number; it stays %d\n", q.text, multipv_option);
        return;
    }
    multipv_option = value < 1 ? 1 : value > MULTIPV_MAX ? MULTIPV_MAX : static_cast<int>(value);
    if (multipv_option != value)
        say_format("info string option MultiPV: '%s' is out of range 1 to %d; it is %d\n", q.text, MULTIPV_MAX,
                   multipv_option);
}

// "setoption name NAME [value VALUE]": MultiPV is set; Ponder is taken
// (pondering is what "go ponder" asks for, nothing to set); any other name
// is ignored with a note naming it.
void setoption_command(const char* line, size_t i) {
    char name[QUOTE_MAX + 1];
    size_t used = 0;
    bool cut = false;  // the name had more than QUOTE_MAX characters
    bool in_name = false;
    for (;;) {
        i = skip_blanks(line, i);
        if (line[i] == LINE_END) break;
        size_t length = 0;
        i = read_word(line, i, length);
        if (!in_name) {
            in_name = is_word(length, "name");
            continue;
        }
        if (is_word(length, "value")) break;
        if (used > 0) {
            if (used < QUOTE_MAX) name[used++] = ' ';
            else cut = true;
        }
        for (size_t k = 0; k < length; ++k) {
            if (used < QUOTE_MAX) name[used++] = word_buffer[k];
            else cut = true;
        }
    }
    if (!cut && is_option(name, used, "MultiPV")) {
        set_multipv(line, i);
        return;
    }
    if (!cut && is_option(name, used, "Ponder")) return;
    const Quote q = quote(name, used, cut);
    say_format("info string no option '%s'; ignored\n", q.text);
}

// Answers one line (ended by LINE_END); 0 when the engine is to end.
[[nodiscard]] int handle_line(char* line) {
    // The reader drops the CR of a CR LF line end; any other CR
    // separates words like a blank.
    for (size_t k = 0; line[k] != LINE_END; ++k)
        if (line[k] == '\r') line[k] = ' ';

    size_t length = 0;
    const size_t i = read_word(line, skip_blanks(line, 0), length);
    if (is_word(length, "uci")) {
        say_format("id name ZELK 0.3a QO\nid author Ardel Quimbrix\n"
                   "option name Ponder type check default false\n"
                   "option name MultiPV type spin default 1 min 1 max %d\n"
                   "uciok\n",
                   MULTIPV_MAX);
    } else if (is_word(length, "isready")) {
        if (!engine_ready()) return 0;
        say("readyok\n");
    } else if (is_word(length, "ucinewgame")) {
        wait_for_search();
        if (!engine_ready()) return 0;
        (void)start_game(START_FEN);
    } else if (is_word(length, "position")) {
        if (!position_line(line, i)) return 0;
    } else if (is_word(length, "go")) {
        if (!go_command(line, i)) return 0;
    } else if (is_word(length, "stop")) {
        const std::lock_guard<std::mutex> guard(search_lock);
        release_search();
    } else if (is_word(length, "ponderhit")) {
        const std::lock_guard<std::mutex> guard(search_lock);
        if (control.pondering) release_search();
    } else if (is_word(length, "quit")) {
        bool busy = false;
        {
            const std::lock_guard<std::mutex> guard(search_lock);
            busy = control.running;
        }
        // think cannot be cut short: the process ends around it.
        if (busy) std::_Exit(0);
        return 0;
    } else if (is_word(length, "setoption")) {
        setoption_command(line, i);
    }
    // "debug", "register", blank lines and unknown commands: ignored.
    return 1;
}

// Reads and answers lines until "quit" or the end of input.
[[nodiscard]] int run_lines() {
    for (;;) {
        const LineResult got = read_line(true);
        if (got == LINE_NONE) {
            // The end of input lets a held search go: the search under way
            // still answers before the engine ends.
            {
                const std::lock_guard<std::mutex> guard(search_lock);
                release_search();
            }
            wait_for_search();
            return 0;
        }
        if (got == LINE_TOO_LONG) {
            say("info string a line longer than 1048576 characters was ignored\n");
            continue;
        }
        if (!handle_line(line_buffer)) return 0;
    }
}

}  // namespace

int standard_uci_main() {
    if (!alloc_loop_buffers()) return 0;
    open_line_reader(nullptr, 0);
    worker = std::thread(run_worker);
    const int status = run_lines();
    stop_worker();
    return status;
}

int standard_uci_open_inline() {
    inline_search = true;
    return alloc_loop_buffers();
}

int standard_uci_text(const char* text, size_t size) {
    static bool ended = false;
    for (size_t start = 0; start < size && !ended;) {
        size_t end = start;
        while (end < size && text[end] != LINE_END) ++end;
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r') --length;
        if (length > MAX_LINE_LENGTH) {
            say("info string a line longer than 1048576 characters was ignored\n");
        } else {
            std::memcpy(line_buffer, text + start, length);
            line_buffer[length] = LINE_END;
            line_buffer[length + 1] = 0;
            ended = !handle_line(line_buffer);
        }
        start = end + 1;
    }
    return ended ? 0 : 1;
}

void reply_text(const char* text) { say(text); }

void reply_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_args(format, args);
    va_end(args);
}
