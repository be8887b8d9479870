// Protocol front end: the command loop, move notation and the position
// command with the game history.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------- constants

constexpr int POSITION_FAIL = -1;
constexpr int POSITION_KEPT = 0;
constexpr int POSITION_SET = 1;
constexpr int MOVE_WORD_MAX = 6;
constexpr int FEN_TEXT_MAX = 255;
constexpr int WORD_BUFFER_SIZE = 256;
// A command line of up to MAX_LINE_LENGTH characters (its line end not
// counted) is handled whole; a longer one is read to its end, discarded and
// ends the session. The buffer adds room for the line end and a zero, and
// for the CR of a CR LF line end, which the reader may be asked to drop.
constexpr size_t MAX_LINE_LENGTH = size_t{1} << 20;
constexpr size_t LINE_BUFFER_SIZE = MAX_LINE_LENGTH + 3;
constexpr size_t MOVE_TEXT_SIZE = 8;
inline constexpr char NULL_MOVE_TEXT[] = "0000";

// ---------------------------------------------------------------- globals

extern Move pending_move;  // last listed move, not yet played; all zero when none
extern uint16_t pondering;  // 1 from "go ponder" to the next "ponderhit" or "position"
// The loop's own state (loop.cpp).
extern char* line_buffer;    // LINE_BUFFER_SIZE bytes, allocated at the start of the first session
extern char* word_buffer;    // WORD_BUFFER_SIZE bytes, the current word, zero-terminated
extern int need_position;    // 1: "go" is ignored until a position line sets a position
extern int init_failed;      // the engine tables could not be allocated at "isready"

// ---------------------------------------------------------------- move notation (notation.cpp)

// Writes the two characters of a square (no terminator).
void square_to_text(Square sq, char* text);
[[nodiscard]] Square text_to_square(char letter, char digit);
// Writes "e2e4" or "e7e8q" with its terminator (at most 6 bytes).
void move_to_text(const Move& move, char* text);
// Sets from, to and promotion of move from text; no range test.
void text_to_move(const char* text, Move& move);
// Index of the first move with equal from, to and promotion, or -1.
[[nodiscard]] int find_move(const Move& move, const MoveList& list);

// ---------------------------------------------------------------- SAN (san.cpp)

constexpr int SAN_OK = 0;
constexpr int SAN_MALFORMED = 1;  // not SAN at all
constexpr int SAN_NO_MATCH = 2;   // SAN, but no legal move fits it
constexpr int SAN_AMBIGUOUS = 3;  // more than one legal move fits it
// Room for any SAN text read or written, with its terminator.
constexpr int SAN_TEXT_SIZE = 16;

// Matches a SAN text ("Nbd7", "exd6", "e8=Q+", "O-O") against legal, the
// legal moves of pos in generation order; SAN_OK with move set when exactly
// one move fits. Check, mate and annotation marks are read past.
[[nodiscard]] int san_to_move(const Position& pos, const MoveList& legal, const char* text, Move& move);
// What went wrong, for a message: "matches no legal move".
[[nodiscard]] const char* san_error_text(int status);
// Writes the SAN of move, one of legal (the legal moves of pos), with as
// much of its origin as tells it apart and its "+" or "#" mark.
void move_to_san(const Position& pos, const MoveList& legal, const Move& move, char* text);

// ---------------------------------------------------------------- position command (position.cpp)

// The game set-up that every front end shares, so that the same position
// line leaves the same game (position, pending move and history window).
// Starts a game from a FEN text: pending_move cleared, the history window
// emptied with the new position in its newest slot. 0 when read_fen rejects
// the text (current_position is then not to be trusted).
[[nodiscard]] int start_game(const char* fen);
// Plays pending_move on current_position, shifts the history window by one
// with the position after it in the newest slot, clears pending_move.
void play_pending_move();
// One move word of a game: plays the move before it first when
// play_previous is set, then looks the word up among the legal moves and
// records the match in pending_move. 0 when no legal move matches (the
// move before it has been played all the same).
[[nodiscard]] int take_move_word(const char* word, bool play_previous);

// Handles the rest of a "position" line from index (just past the word);
// the line holds a line end ('\n') at or after index. Returns POSITION_FAIL,
// POSITION_KEPT or POSITION_SET.
[[nodiscard]] int position_command(const char* line, size_t index);

// ---------------------------------------------------------------- standard streams (streams.cpp)

// Readies standard input and output before the first read or write: a
// reader that goes away must not end the engine by a signal, and no line
// end is translated (the replies end in LF on every platform).
void open_standard_streams();
// Reads at most count bytes of standard input, again after an interrupted
// read; the number read, 0 at the end of input or on an error.
[[nodiscard]] size_t read_stdin(char* bytes, size_t count);
// Writes every byte on standard output, again after an interrupted write;
// once a write has failed (the reader has gone, the disk is full) this and
// every later reply is dropped.
void write_stdout(const char* bytes, size_t count);

// ---------------------------------------------------------------- command loop (loop.cpp)

// Where a session reads its commands and writes its replies, so that whole
// sessions can run in memory (tests, fuzzing) as well as on the terminal.
struct UciSession {
    const char* input;    // the input bytes; nullptr reads standard input
    size_t input_size;
    // Receives every reply byte; nullptr writes standard output.
    void (*write)(void* context, const char* bytes, size_t count);
    void* context;
    int stop_at_think;     // 1: end the session where "go" or "ponderhit" would search
    int stopped_at_think;  // set to 1 when the session ended there, else 0
};

constexpr char LINE_END = '\n';
// On Windows a line may also end in CR LF (what its GUIs send): zelk's
// reader takes the CR with the LF there. Elsewhere zelk reads a CR as an
// ordinary character.
#ifdef _WIN32
constexpr bool CR_LF_LINE_END = true;
#else
constexpr bool CR_LF_LINE_END = false;
#endif
// Blanks are spaces and tabs only; CR and NUL are ordinary characters.
[[nodiscard]] constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
// The index of the first character at or after index that is not a blank.
[[nodiscard]] size_t skip_blanks(const char* line, size_t index);
// Copies the word at index, up to a blank or the line end, into word_buffer,
// cut to WORD_BUFFER_SIZE - 1 characters (the rest of the word is skipped);
// sets length and returns the index of the blank or line end that ended it.
[[nodiscard]] size_t read_word(const char* line, size_t index, size_t& length);
// 1 when the word in word_buffer, of the given length, begins with keyword
// (compared over keyword_length characters), else 0.
[[nodiscard]] int word_starts_with(size_t length, const char* keyword, size_t keyword_length);

// The line and word buffers, allocated zero-filled on the first call (both
// asked for before either is tested); 0 when either allocation failed.
[[nodiscard]] int alloc_loop_buffers();

// The line reader: standard input read in chunks, or a block of memory.
enum LineResult { LINE_READ, LINE_NONE, LINE_TOO_LONG };
// Reads from input (input_size bytes) or, for nullptr, from standard input.
void open_line_reader(const char* input, size_t input_size);
// Reads the next line into line_buffer, always ending it with a line end
// and a zero. LINE_NONE at end of input; a line longer than MAX_LINE_LENGTH
// is read to its end and reported as LINE_TOO_LONG. With cr_line_end a CR
// that ends the line belongs to its line end: it is dropped and not
// counted (zelk reads a CR as an ordinary character but on Windows).
[[nodiscard]] LineResult read_line(bool cr_line_end = false);

// The score the replies give for the search just made: the first root
// move's White-based score, negated on 16 bits when current_position (the
// engine's own side once think has run) has Black to move.
[[nodiscard]] int16_t reported_score();

// Runs the engine on standard input and output; returns the exit status (0).
[[nodiscard]] int uci_main();
// Runs one session until its input ends or a command ends it; returns 0.
// The buffers are allocated at the first session (a failure ends it at
// once); the loop state carries over unless uci_reset is called.
[[nodiscard]] int uci_run(UciSession& session);
// Puts the loop's own state back as at start-up: need_position 1,
// init_failed, pondering, move_text and pending_move cleared. The engine
// tables are left alone (free_engine drops them).
void uci_reset();
