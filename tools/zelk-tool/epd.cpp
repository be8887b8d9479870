// zelk-tool: epd: a file of EPD lines (or of position lines) searched, or
// perft-counted, on worker processes, one result per position in input
// order, with progress on a terminal and a summary of how many bm / am tests
// and perft counts were solved.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "movegen/movegen.h"
#include "uci/uci.h"
#include "tool.h"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr int MAX_WORKERS = 512;
// A position that takes its worker longer than this is given up; the
// slowest search takes seconds, so only a stuck worker comes near it.
constexpr int DEFAULT_TIME_LIMIT_S = 600;
// How long a worker is given to end after a forwarded stop signal (or
// after its input has ended) before it is killed.
constexpr int WORKER_GRACE_MS = 2000;

// Test hooks, for the worker tests only: when the environment names a line
// number here, the worker that is handed the position of that line of FILE
// aborts, or stops itself (as by SIGSTOP), instead of searching it. Unset,
// nothing changes.
constexpr const char ABORT_HOOK_VARIABLE[] = "ZELK_TOOL_EPD_TEST_ABORT_LINE";
constexpr const char STOP_HOOK_VARIABLE[] = "ZELK_TOOL_EPD_TEST_STOP_LINE";

// At most this many perft counts ("D5 4865609") on one line.
constexpr int MAX_PERFT_CHECKS = 16;

// One perft count of a line: the leaves of the legal move tree to depth.
struct PerftCheck {
    int depth;
    uint64_t expected;
    bool counted;  // false when --max-depth or --max-nodes leaves it out
};

// One position of the file, read and checked before any search.
struct EpdEntry {
    int line = 0;             // 1-based line number in FILE
    std::string error;        // why the line is skipped; empty when it is searched
    std::string search_line;  // the rest of the position line the search is given
    std::string fen;          // the position searched, as FEN
    std::string id;           // the EPD id, when has_id
    bool has_id = false;
    Position root{};          // the position searched
    std::vector<Move> bm;     // the moves that solve it
    std::vector<Move> am;     // the moves that fail it
    std::vector<PerftCheck> perft;  // the D operations, in the line's order
    bool search = true;       // false for a line of perft counts alone
};

// What a worker sends back for one position, a fixed-size record.
struct WorkerResult {
    int32_t entry;   // index into the entries
    int32_t status;  // 0 searched, else the search refused the line
    ToolSearch search;
    uint64_t perft[MAX_PERFT_CHECKS];  // the count of each counted perft check
    double ms;       // the search's (and the counts') own time
};
static_assert(std::is_trivially_copyable_v<WorkerResult>);

struct Worker {
    WorkerProcess process;       // id -1 when gone
    int entry;                   // the entry it is searching, -1 when idle
    Clock::time_point deadline;  // when it is given up on that entry
};
constexpr Worker NO_WORKER{{-1, -1}, -1, {}};

struct EpdOptions {
    const char* file = nullptr;
    int workers = 0;  // 0: one per core
    bool json = false;
    bool position_lines = false;
    int shard = 1;   // this share, 1..shards
    int shards = 1;
    int time_limit_s = DEFAULT_TIME_LIMIT_S;  // per position; 0: none
    int max_depth = MAX_PERFT_DEPTH;  // deeper perft counts are not checked
    uint64_t max_nodes = 0;           // larger perft counts are not checked; 0: no bound
};

// Everything one run keeps: the entries, their results, the workers and
// how far output and progress have come.
struct EpdRun {
    EpdOptions options;
    std::vector<EpdEntry> entries;
    std::vector<WorkerResult> results;
    std::vector<uint8_t> finished;  // 1 once the entry's result or error is in
    std::vector<Worker> workers;
    size_t next = 0;      // the next entry to hand out
    size_t written = 0;   // entries written so far, in order
    int to_search = 0;    // entries with no error at the start
    int searched = 0;     // results in, deaths included
    int abort_line = 0;   // the test hooks' lines, 0 when unset
    int stop_line = 0;
    bool progress = false;
    bool progress_shown = false;
    bool output_failed = false;  // a write to standard output was lost: the run stops
    Clock::time_point start;
    // The summary.
    int positions = 0;
    int with_expectation = 0;
    int solved = 0;
    bool any_perft = false;  // some line has perft counts
    int skipped = 0;
    uint64_t nodes = 0;
};

// The loop's word buffer when no search has set it yet.
char epd_word_buffer[WORD_BUFFER_SIZE];

[[nodiscard]] size_t skip_blank_chars(const std::string& text, size_t i) {
    while (i < text.size() && is_blank(text[i])) ++i;
    return i;
}

// The next blank-separated word at or after i; false at the end of the text.
bool next_word(const std::string& text, size_t& i, std::string& word) {
    i = skip_blank_chars(text, i);
    const size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    word.assign(text, start, i - start);
    return i > start;
}

// A decimal count of at most 19 digits; false when text is not one.
[[nodiscard]] bool parse_count64(const std::string& text, uint64_t& value) {
    value = 0;
    if (text.empty() || text.size() > 19) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// "D<depth>", the opcode of a perft count; depth 0 when it is not one.
[[nodiscard]] int perft_opcode_depth(const std::string& opcode) {
    if (opcode.size() < 2 || opcode.size() > 3 || opcode[0] != 'D') return 0;
    const int depth = tool_parse_count(opcode.c_str() + 1);
    return depth > 0 ? depth : 0;
}

// Text from the file as the table shows it: valid UTF-8 that is not a
// control character passes, every other byte (ESC, CR, a C1 control, a
// broken sequence) is written as \xNN, so that no byte of the file can
// act on the terminal.
std::string printable(const std::string& text) {
    std::string shown;
    const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    for (size_t i = 0; i < text.size();) {
        const unsigned c = byte(i);
        size_t length = 0;  // of a valid, printable sequence at i
        if (c >= 0x20 && c < 0x7f) {
            length = 1;
        } else if (c >= 0xc2 && c <= 0xdf) {
            // U+0080..U+009F are the C1 controls (CSI among them).
            if ((byte(i + 1) & 0xc0) == 0x80 && !(c == 0xc2 && byte(i + 1) < 0xa0)) length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            const unsigned low = c == 0xe0 ? 0xa0 : 0x80;   // no overlong forms
            const unsigned high = c == 0xed ? 0x9f : 0xbf;  // no surrogates
            if (byte(i + 1) >= low && byte(i + 1) <= high && (byte(i + 2) & 0xc0) == 0x80) length = 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            const unsigned low = c == 0xf0 ? 0x90 : 0x80;
            const unsigned high = c == 0xf4 ? 0x8f : 0xbf;
            if (byte(i + 1) >= low && byte(i + 1) <= high && (byte(i + 2) & 0xc0) == 0x80 &&
                (byte(i + 3) & 0xc0) == 0x80)
                length = 4;
        }
        if (length == 0) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
            ++i;
            continue;
        }
        shown.append(text, i, length);
        i += length;
    }
    return shown;
}

[[nodiscard]] bool same_move(const Move& a, const Move& b) {
    return a.from == b.from && a.to == b.to && a.promotion == b.promotion;
}

[[nodiscard]] bool holds_move(const std::vector<Move>& moves, const Move& move) {
    for (const Move& m : moves)
        if (same_move(m, move)) return true;
    return false;
}

// Why the position cannot have come from a game, or nullptr: the engine
// reads such positions, but its answer to them would mean nothing.
const char* position_problem(const Position& pos) {
    int kings[2] = {0, 0};
    for (int i = 0; i < 64; ++i) {
        const Piece piece = pos.board[i];
        if (piece_kind(piece) == KING) ++kings[piece_side(piece) == WHITE ? 0 : 1];
        if (piece_kind(piece) == PAWN && (i % 8 == 0 || i % 8 == 7)) return "a pawn stands on the first or last rank";
    }
    if (kings[0] != 1 || kings[1] != 1) return "each side must have exactly one king";
    // The attack test asks about the side not to move: hand the move over.
    const uint8_t waiting = opponent_of(side_to_move(pos));
    Position turned = pos;
    turned.side_and_castling = static_cast<uint8_t>((pos.side_and_castling & ~SIDE_MASK) | waiting);
    if (is_attacked(turned, king_square(turned, waiting))) return "the side not to move is in check";
    return nullptr;
}

std::string fen_of(const Position& pos) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece piece = piece_on(pos, make_square(file, rank));
            if (piece == 0) {
                ++empty;
                continue;
            }
            if (empty != 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            const char letter = " kqrbnp"[piece_kind(piece)];
            fen += piece_side(piece) == WHITE ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        if (empty != 0) fen += static_cast<char>('0' + empty);
        if (rank != 0) fen += '/';
    }
    fen += side_to_move(pos) == WHITE ? " w " : " b ";
    const uint8_t rights = pos.side_and_castling;
    if (rights & CASTLE_WK) fen += 'K';
    if (rights & CASTLE_WQ) fen += 'Q';
    if (rights & CASTLE_BK) fen += 'k';
    if (rights & CASTLE_BQ) fen += 'q';
    if ((rights & 15) == 0) fen += '-';
    fen += ' ';
    if (pos.ep_square == SQ_NONE) {
        fen += '-';
    } else {
        char square[2];
        square_to_text(pos.ep_square, square);
        fen.append(square, 2);
    }
    // The engine keeps no move number.
    return fen + ' ' + std::to_string(pos.halfmove_clock) + " 1";
}

// Sets the position line up as the search will (the same position command),
// and fills root with the position that the search starts from; an error
// text, empty when the line can be searched.
std::string set_up_line(EpdEntry& entry, const char* rejected) {
    const std::string line = "position " + entry.search_line + '\n';
    if (word_buffer == nullptr) word_buffer = epd_word_buffer;
    pondering = 0;
    const int status = position_command(line.c_str(), std::strlen("position"));
    if (status == POSITION_FAIL) return rejected;
    if (status == POSITION_KEPT) return "the position line sets no position";
    entry.root = *current_position;
    // The search plays the last listed move first; all zero when there is none.
    const Move none{};
    if (std::memcmp(&pending_move, &none, sizeof none) != 0) make_move(entry.root, pending_move);
    const char* problem = position_problem(entry.root);
    return problem != nullptr ? problem : "";
}

// Reads one EPD line: the four FEN fields, optionally the two clocks of a
// FEN, then operations "opcode operand ... ;" (the last ';' may be missing,
// and empty operations, as in the ";D1 20 ;D2 400" of perft suites, are
// passed over). bm, am, id, hmvc, fmvn and the perft counts D1 to D16 are
// used; the others are passed over.
std::string read_epd_line(const std::string& text, EpdEntry& entry, const EpdOptions& options) {
    size_t i = 0;
    std::string fields[4];
    for (std::string& field : fields)
        if (!next_word(text, i, field)) return "expected the four FEN fields";
    std::string halfmove = "0";
    std::string fullmove = "1";
    {
        size_t j = i;
        std::string a;
        std::string b;
        if (next_word(text, j, a) && next_word(text, j, b) && tool_parse_count(a.c_str()) >= 0 &&
            tool_parse_count(b.c_str()) >= 0) {
            halfmove = a;
            fullmove = b;
            i = j;
        }
    }
    std::vector<std::string> move_texts[2];  // bm, am
    for (;;) {
        i = skip_blank_chars(text, i);
        if (i < text.size() && text[i] == ';') {
            ++i;
            continue;
        }
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && !is_blank(text[i]) && text[i] != ';') ++i;
        const std::string opcode = text.substr(start, i - start);
        bool good = !opcode.empty() && opcode.size() <= 15 && std::isalpha(static_cast<unsigned char>(opcode[0]));
        for (const char c : opcode) good = good && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!good) return "expected an operation, found '" + opcode.substr(0, 40) + "'";
        std::vector<std::string> operands;
        for (;;) {
            i = skip_blank_chars(text, i);
            if (i == text.size()) break;
            if (text[i] == ';') {
                ++i;
                break;
            }
            if (text[i] == '"') {
                const size_t close = text.find('"', i + 1);
                if (close == std::string::npos) return "operation " + opcode + ": a string is not closed";
                operands.push_back(text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            const size_t word = i;
            while (i < text.size() && !is_blank(text[i]) && text[i] != ';') ++i;
            operands.push_back(text.substr(word, i - word));
        }
        if (opcode == "bm" || opcode == "am") {
            if (operands.empty()) return opcode + " names no move";
            // An en passant note may follow its move as a word of its own.
            for (const std::string& operand : operands)
                if (operand != "e.p.") move_texts[opcode == "am"].push_back(operand);
        } else if (opcode == "id") {
            if (operands.size() != 1) return "id takes one operand";
            entry.id = operands[0];
            entry.has_id = true;
        } else if (opcode == "hmvc" || opcode == "fmvn") {
            if (operands.size() != 1 || tool_parse_count(operands[0].c_str()) < 0)
                return opcode + " takes one number";
            (opcode == "hmvc" ? halfmove : fullmove) = operands[0];
        } else if (const int depth = perft_opcode_depth(opcode); depth > 0) {
            PerftCheck check{depth, 0, true};
            if (operands.size() != 1 || !parse_count64(operands[0], check.expected))
                return opcode + " takes one count";
            if (depth > MAX_PERFT_DEPTH) return opcode + ": perft depths go up to " + std::to_string(MAX_PERFT_DEPTH);
            if (entry.perft.size() == MAX_PERFT_CHECKS)
                return "more than " + std::to_string(MAX_PERFT_CHECKS) + " perft counts";
            check.counted = depth <= options.max_depth && (options.max_nodes == 0 || check.expected <= options.max_nodes);
            entry.perft.push_back(check);
        }
    }
    entry.fen = fields[0] + ' ' + fields[1] + ' ' + fields[2] + ' ' + fields[3] + ' ' + halfmove + ' ' + fullmove;
    entry.search_line = "fen " + entry.fen;
    const std::string problem = set_up_line(entry, "the FEN is rejected");
    if (!problem.empty()) return problem;

    MoveList legal;
    generate_moves(entry.root, legal);
    for (int kind = 0; kind < 2; ++kind) {
        for (const std::string& san : move_texts[kind]) {
            Move move{};
            const int status = san_to_move(entry.root, legal, san.c_str(), move);
            if (status != SAN_OK)
                return std::string(kind == 0 ? "bm " : "am ") + san.substr(0, 40) + ' ' + san_error_text(status);
            (kind == 0 ? entry.bm : entry.am).push_back(move);
        }
    }
    // A line of perft counts is counted, not searched, unless it has moves to test.
    entry.search = entry.perft.empty() || !entry.bm.empty() || !entry.am.empty();
    return "";
}

// Reads one line of a position-line file: "startpos|fen FEN [moves ...]",
// optionally after the word "position", as zelk-tool search takes it.
std::string read_position_line(const std::string& text, EpdEntry& entry) {
    size_t i = 0;
    std::string word;
    next_word(text, i, word);
    size_t begin = skip_blank_chars(text, 0);
    if (word == "position") {
        begin = skip_blank_chars(text, i);
        next_word(text, i, word);
    }
    if (word != "startpos" && word != "fen") return "expected 'startpos' or 'fen'";
    // After a trailing blank the engine reads a keyword and no position is set.
    size_t end = text.size();
    while (end > begin && is_blank(text[end - 1])) --end;
    entry.search_line = text.substr(begin, end - begin);
    const std::string problem = set_up_line(entry, "the position line is rejected");
    if (!problem.empty()) return problem;
    entry.fen = fen_of(entry.root);
    return "";
}

// Reads FILE into entries: every line that is not blank or a '#' comment is
// one entry; only those of the chosen share are read further.
// The whole of a file; 0, or the status of tool_fail after a message that
// names the subcommand.
int read_text_file(const char* subcommand, const char* path, std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        const std::string message = std::string(subcommand) + ": cannot read " + path + ": " + std::strerror(errno);
        return tool_fail(message.c_str());
    }
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return tool_fail((std::string(subcommand) + ": " + path + " could not be read to its end").c_str());
    return 0;
}

struct NumberedLine {
    int line;  // 1-based, counting every line of the file
    std::string text;
};

// The lines of a file that hold a position: all but blank lines and '#'
// comments, a CR before the line end dropped.
std::vector<NumberedLine> position_lines_of(const std::string& text) {
    std::vector<NumberedLine> lines;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = skip_blank_chars(line, 0);
        if (first == line.size() || line[first] == '#') continue;
        lines.push_back({number, std::move(line)});
    }
    return lines;
}

// Share `shard` of `shards` of total positions is [begin, end).
void share_bounds(size_t total, int shard, int shards, size_t& begin, size_t& end) {
    begin = total * static_cast<size_t>(shard - 1) / static_cast<size_t>(shards);
    end = total * static_cast<size_t>(shard) / static_cast<size_t>(shards);
}

// Reads FILE into entries: every line that is not blank or a '#' comment is
// one entry; only those of the chosen share are read further.
int read_entries(EpdRun& run) {
    std::string text;
    if (const int status = read_text_file("epd", run.options.file, text); status != 0) return status;
    // A worker that reads the file again must find the text its parent read.
    if (!worker_input_matches(text)) return tool_fail("epd: the file changed after the run began; this worker stops");
    const std::vector<NumberedLine> lines = position_lines_of(text);
    size_t begin = 0;
    size_t end = 0;
    share_bounds(lines.size(), run.options.shard, run.options.shards, begin, end);
    run.entries.resize(end - begin);
    for (size_t k = begin; k < end; ++k) {
        EpdEntry& entry = run.entries[k - begin];
        entry.line = lines[k].line;
        if (lines[k].text.find('\0') != std::string::npos) entry.error = "the line holds a NUL byte";
        else if (run.options.position_lines) entry.error = read_position_line(lines[k].text, entry);
        else entry.error = read_epd_line(lines[k].text, entry, run.options);
    }
    return 0;
}

// ---------------------------------------------------------------- workers

// A worker: reads entry indexes, searches each as zelk-tool search does and
// sends the result back, until the parent closes its end.
void worker_main(int channel, void* context) {
    const EpdRun& run = *static_cast<const EpdRun*>(context);
    int32_t index = 0;
    while (channel_receive(channel, &index, sizeof index)) {
        const EpdEntry& entry = run.entries[static_cast<size_t>(index)];
        if (entry.line == run.abort_line) std::abort();            // the test hooks
        if (entry.line == run.stop_line) stop_this_process();
        WorkerResult result{};
        result.entry = index;
        const char* line = entry.search_line.c_str();
        const Clock::time_point start = Clock::now();
        for (size_t k = 0; k < entry.perft.size(); ++k)
            if (entry.perft[k].counted) result.perft[k] = perft(entry.root, entry.perft[k].depth);
        if (entry.search) result.status = tool_search_line(1, &line, result.search);
        result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!channel_send(channel, &result, sizeof result)) break;
    }
}

// Starts a worker in slot; false when no process could be made.
bool spawn_worker(EpdRun& run, size_t slot) {
    run.workers[slot] = NO_WORKER;
    return start_worker_process(run.workers[slot].process, worker_main, &run);
}

// The worker in slot is gone, or given up, while searching (why tells
// how, when it is known): its entry is reported and skipped, and a new
// worker takes the slot while work is left.
void worker_died(EpdRun& run, size_t slot, const std::string& why = "") {
    Worker& worker = run.workers[slot];
    // A worker that broke the exchange may still run: it is killed, not waited for.
    const std::string how = end_worker_process(worker.process, 0);
    if (worker.entry >= 0) {
        const size_t entry = static_cast<size_t>(worker.entry);
        run.entries[entry].error = why.empty() ? "the worker process searching this position " + how : why;
        run.finished[entry] = 1;
        ++run.searched;
    }
    worker = NO_WORKER;
    if (run.next < run.entries.size()) (void)spawn_worker(run, slot);
}

// ---------------------------------------------------------------- output

// The SAN of the legal move of pos with the from, to and promotion of move.
std::string san_of(const Position& pos, const Move& move) {
    MoveList legal;
    generate_moves(pos, legal);
    const int index = find_move(move, legal);
    if (index < 0) return "?";
    char text[SAN_TEXT_SIZE];
    move_to_san(pos, legal, legal.moves[index], text);
    return text;
}

std::string moves_text(const EpdEntry& entry) {
    std::string text;
    const std::vector<Move>* lists[2] = {&entry.bm, &entry.am};
    for (int kind = 0; kind < 2; ++kind) {
        if (lists[kind]->empty()) continue;
        if (!text.empty()) text += ' ';
        text += kind == 0 ? "bm" : "am";
        for (const Move& move : *lists[kind]) text += ' ' + san_of(entry.root, move);
    }
    return text.empty() ? "-" : text;
}

void print_json(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// The perft counts of a line as the table shows them: "perft D1 D2 D3",
// with "D6 skipped" for one left out and "D5 got N not M" for a wrong one.
std::string perft_text(const EpdEntry& entry, const WorkerResult& result) {
    std::string text = "perft";
    for (size_t k = 0; k < entry.perft.size(); ++k) {
        const PerftCheck& check = entry.perft[k];
        text += " D" + std::to_string(check.depth);
        if (!check.counted) text += " skipped";
        else if (result.perft[k] != check.expected)
            text += " got " + std::to_string(result.perft[k]) + " not " + std::to_string(check.expected);
    }
    return text;
}

void write_entry(EpdRun& run, size_t index) {
    const EpdEntry& entry = run.entries[index];
    const WorkerResult& result = run.results[index];
    std::string error = entry.error;
    if (error.empty() && result.status != 0) error = "the search refused the position line";
    if (!error.empty()) {
        ++run.skipped;
        if (run.options.json) print_json(Json{{"line", entry.line}, {"error", error}});
        else std::printf("%6d  error: %s\n", entry.line, printable(error).c_str());
        return;
    }

    const ToolSearch& search = result.search;
    Move played{};
    if (entry.search) text_to_move(search.move_text, played);
    std::string san;
    if (search.has_move) san = san_of(entry.root, played);
    // The perft counts: each counted one must be right, and one at least counted.
    int counted = 0;
    bool counts_right = true;
    for (size_t k = 0; k < entry.perft.size(); ++k) {
        if (!entry.perft[k].counted) continue;
        ++counted;
        run.nodes += result.perft[k];
        counts_right = counts_right && result.perft[k] == entry.perft[k].expected;
    }
    const bool tests_moves = !entry.bm.empty() || !entry.am.empty();
    const bool expects = tests_moves || counted > 0;
    const bool solved = (!tests_moves || (search.has_move && (entry.bm.empty() || holds_move(entry.bm, played)) &&
                                          (entry.am.empty() || !holds_move(entry.am, played)))) &&
                        counts_right;
    ++run.positions;
    run.nodes += search.nodes;
    run.with_expectation += expects;
    run.solved += expects && solved;
    run.any_perft = run.any_perft || !entry.perft.empty();

    uint64_t nodes = search.nodes;
    for (size_t k = 0; k < entry.perft.size(); ++k) nodes += entry.perft[k].counted ? result.perft[k] : 0;
    if (run.options.json) {
        Json object;
        object["line"] = entry.line;
        object["id"] = entry.has_id ? Json(entry.id) : Json(nullptr);
        object["fen"] = entry.fen;
        if (entry.search) {
            object["bestmove"] = search.move_text;
            object["san"] = search.has_move ? Json(san) : Json(nullptr);
            object["score"] = search.has_move ? Json(search.score) : Json(nullptr);
            object["depth"] = search.has_move ? Json(search.depth) : Json(nullptr);
        }
        object["nodes"] = nodes;
        object["ms"] = static_cast<int64_t>(result.ms + 0.5);
        if (entry.search) {
            Json bm = Json::array();
            for (const Move& move : entry.bm) bm.push_back(san_of(entry.root, move));
            Json am = Json::array();
            for (const Move& move : entry.am) am.push_back(san_of(entry.root, move));
            object["bm"] = bm;
            object["am"] = am;
        }
        if (!entry.perft.empty()) {
            Json counts = Json::array();
            for (size_t k = 0; k < entry.perft.size(); ++k) {
                const PerftCheck& check = entry.perft[k];
                counts.push_back(Json{{"depth", check.depth},
                                      {"expected", check.expected},
                                      {"counted", check.counted ? Json(result.perft[k]) : Json(nullptr)}});
            }
            object["perft"] = counts;
        }
        object["solved"] = expects ? Json(solved) : Json(nullptr);
        print_json(object);
        return;
    }
    const bool has_move = entry.search && search.has_move;
    const std::string score = has_move ? std::to_string(search.score) : "-";
    const std::string depth = has_move ? std::to_string(search.depth) : "-";
    std::string expected = moves_text(entry);
    if (!entry.perft.empty()) expected = (expected == "-" ? "" : expected + ' ') + perft_text(entry, result);
    std::printf("%6d  %-6s %-8s %6s %5s %11" PRIu64 " %7.0f  %-6s %-16s %s\n", entry.line,
                entry.search ? search.move_text : "-", has_move ? san.c_str() : "-", score.c_str(), depth.c_str(),
                nodes, result.ms, expects ? (solved ? "yes" : "no") : "-", expected.c_str(),
                entry.has_id ? printable(entry.id).c_str() : "-");
}

[[nodiscard]] double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void clear_progress(EpdRun& run) {
    if (!run.progress_shown) return;
    std::fputs("\r\033[K", stderr);
    run.progress_shown = false;
}

// "epd: 37/300 done, 4.2 positions/s, 1:03 left" on standard error.
void show_progress(EpdRun& run) {
    if (!run.progress) return;
    const double elapsed = seconds_since(run.start);
    const double rate = elapsed > 0 ? run.searched / elapsed : 0;
    char left[32] = "-";
    if (rate > 0) {
        const long seconds = static_cast<long>((run.to_search - run.searched) / rate + 0.5);
        if (seconds >= 3600) std::snprintf(left, sizeof left, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
        else std::snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    std::fprintf(stderr, "\repd: %d/%d done, %.1f positions/s, %s left\033[K", run.searched, run.to_search, rate, left);
    run.progress_shown = true;
}

// Writes every finished entry that all entries before it have been written for.
void write_ready(EpdRun& run) {
    if (run.written >= run.entries.size() || !run.finished[run.written]) return;
    clear_progress(run);
    while (run.written < run.entries.size() && run.finished[run.written]) write_entry(run, run.written++);
    // There is no point searching on for output that cannot be kept.
    if (tool_output_failed()) run.output_failed = true;
}

// The counts of a summary line, of one run or of joined shares.
struct SummaryCounts {
    int64_t positions = 0;
    int64_t with_expectation = 0;
    int64_t solved = 0;
    int64_t skipped = 0;
    uint64_t nodes = 0;
    uint64_t nps = 0;
    double seconds = 0;
};

void print_summary_json(const SummaryCounts& counts) {
    print_json(Json{{"summary",
                     {{"positions", counts.positions},
                      {"with_expectation", counts.with_expectation},
                      {"solved", counts.solved},
                      {"skipped", counts.skipped},
                      {"nodes", counts.nodes},
                      {"nps", counts.nps},
                      {"seconds", static_cast<double>(static_cast<int64_t>(counts.seconds * 1000 + 0.5)) / 1000}}}});
}

void write_summary(EpdRun& run) {
    const double seconds = seconds_since(run.start);
    const uint64_t nps = seconds > 0 ? static_cast<uint64_t>(static_cast<double>(run.nodes) / seconds) : 0;
    if (run.options.json) {
        print_summary_json({run.positions, run.with_expectation, run.solved, run.skipped, run.nodes, nps, seconds});
        return;
    }
    std::printf("%d positions searched, %d skipped; solved %d of the %d with %s\n", run.positions, run.skipped,
                run.solved, run.with_expectation, run.any_perft ? "bm, am or perft counts" : "bm or am");
    std::printf("%" PRIu64 " nodes, %" PRIu64 " nodes per second over %zu workers, wall time %.1f s\n", run.nodes, nps,
                run.workers.size(), seconds);
}

void write_header(const EpdRun& run) {
    if (run.options.json) return;
    std::printf("%6s  %-6s %-8s %6s %5s %11s %7s  %-6s %-16s %s\n", "line", "move", "san", "score", "depth", "nodes",
                "ms", "solved", "expected", "id");
}

// ---------------------------------------------------------------- the run

void skip_to_searchable(EpdRun& run) {
    while (run.next < run.entries.size() && !run.entries[run.next].error.empty()) ++run.next;
}

// Hands the next entry to every idle worker; a worker that cannot be
// written to is taken as dead.
void hand_out(EpdRun& run) {
    for (size_t slot = 0; slot < run.workers.size(); ++slot) {
        Worker& worker = run.workers[slot];
        if (worker.process.id < 0 || worker.entry >= 0) continue;
        skip_to_searchable(run);
        if (run.next >= run.entries.size()) return;
        const auto index = static_cast<int32_t>(run.next);
        if (!channel_send(worker.process.channel, &index, sizeof index)) {
            // Gone before it took the entry: the entry waits for the next worker.
            worker_died(run, slot);
            continue;
        }
        worker.entry = index;
        if (run.options.time_limit_s > 0) worker.deadline = Clock::now() + std::chrono::seconds(run.options.time_limit_s);
        ++run.next;
    }
}

// Waits for results (or the end of a worker, or a worker's time limit) and
// takes them in.
void collect(EpdRun& run) {
    std::vector<int> channels;
    std::vector<size_t> slots;
    for (size_t slot = 0; slot < run.workers.size(); ++slot) {
        if (run.workers[slot].entry < 0) continue;
        channels.push_back(run.workers[slot].process.channel);
        slots.push_back(slot);
    }
    if (channels.empty()) {
        for (const Worker& worker : run.workers)
            if (worker.process.id >= 0) return;
        // No worker could be started: what is left cannot be searched.
        for (; run.next < run.entries.size(); ++run.next) {
            if (!run.entries[run.next].error.empty()) continue;
            run.entries[run.next].error = "no worker process could be started";
            run.finished[run.next] = 1;
            ++run.searched;
        }
        return;
    }
    // Wake for the progress line each second, and for the first deadline.
    int timeout_ms = run.progress ? 1000 : -1;
    if (run.options.time_limit_s > 0) {
        const Clock::time_point now = Clock::now();
        for (const size_t slot : slots) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(run.workers[slot].deadline - now).count();
            const int ms = left < 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1000 * 1000));
            if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
        }
    }
    std::vector<uint8_t> ready(channels.size(), 0);
    (void)wait_for_channels(channels.data(), channels.size(), timeout_ms, ready.data());
    if (stop_signal() != 0) return;
    const Clock::time_point now = Clock::now();
    for (size_t k = 0; k < channels.size(); ++k) {
        Worker& worker = run.workers[slots[k]];
        if (!ready[k]) {
            if (run.options.time_limit_s > 0 && now >= worker.deadline)
                worker_died(run, slots[k],
                            "the worker gave no answer within " + std::to_string(run.options.time_limit_s) + " s");
            continue;
        }
        WorkerResult result{};
        if (!channel_receive(worker.process.channel, &result, sizeof result) || result.entry != worker.entry) {
            worker_died(run, slots[k]);
            continue;
        }
        const auto entry = static_cast<size_t>(result.entry);
        run.results[entry] = result;
        run.finished[entry] = 1;
        ++run.searched;
        worker.entry = -1;
    }
}

// Idle workers read the end of their input and end; busy ones (when the
// run stops early) are killed.
void stop_workers(EpdRun& run) {
    for (Worker& worker : run.workers) close_worker_channel(worker.process);
    for (Worker& worker : run.workers) {
        if (worker.process.id >= 0) (void)end_worker_process(worker.process, worker.entry < 0 ? WORKER_GRACE_MS : 0);
        worker = NO_WORKER;
    }
}

// A stop signal: every worker gets it too and is waited for (killed when it
// does not end), so none is left behind, and the tool then ends by the same
// signal. What was written stays; the summary is not written, so the output
// reads as incomplete.
[[noreturn]] void stop_run(EpdRun& run, int signal) {
    for (const Worker& worker : run.workers) signal_worker_process(worker.process, signal);
    for (Worker& worker : run.workers) {
        if (worker.process.id >= 0) (void)end_worker_process(worker.process, WORKER_GRACE_MS);
        worker = NO_WORKER;
    }
    clear_progress(run);
    end_by_signal(signal);
}

int parse_options(int argc, char** argv, EpdOptions& options) {
    constexpr const char* USAGE =
        "usage: epd FILE [-j N] [--json] [--lines] [--shard K/N] [--time-limit S] [--max-depth D] [--max-nodes N]";
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--json") == 0) {
            options.json = true;
        } else if (std::strcmp(arg, "--lines") == 0) {
            options.position_lines = true;
        } else if (std::strncmp(arg, "-j", 2) == 0) {
            const char* count = arg[2] != '\0' ? arg + 2 : (i + 1 < argc ? argv[++i] : "");
            options.workers = tool_parse_count(count);
            if (options.workers < 1 || options.workers > MAX_WORKERS)
                return tool_fail("epd: -j takes a number of workers from 1 to 512");
        } else if (std::strcmp(arg, "--time-limit") == 0) {
            options.time_limit_s = tool_parse_count(i + 1 < argc ? argv[++i] : "");
            if (options.time_limit_s < 0 || options.time_limit_s > 1000000)
                return tool_fail("epd: --time-limit takes seconds from 0 (no limit) to 1000000");
        } else if (std::strcmp(arg, "--max-depth") == 0) {
            options.max_depth = tool_parse_count(i + 1 < argc ? argv[++i] : "");
            if (options.max_depth < 0 || options.max_depth > MAX_PERFT_DEPTH)
                return tool_fail("epd: --max-depth takes a perft depth from 0 to 16");
        } else if (std::strcmp(arg, "--max-nodes") == 0) {
            if (!parse_count64(i + 1 < argc ? argv[++i] : "", options.max_nodes) || options.max_nodes == 0)
                return tool_fail("epd: --max-nodes takes a count from 1 up");
        } else if (std::strcmp(arg, "--shard") == 0) {
            const char* share = i + 1 < argc ? argv[++i] : "";
            const char* slash = std::strchr(share, '/');
            if (slash == nullptr) return tool_fail("epd: --shard takes K/N, share K of N");
            options.shard = tool_parse_count(std::string(share, slash).c_str());
            options.shards = tool_parse_count(slash + 1);
            if (options.shards < 1 || options.shard < 1 || options.shard > options.shards)
                return tool_fail("epd: --shard takes K/N with 1 <= K <= N");
        } else if (arg[0] == '-' || options.file != nullptr) {
            return tool_fail(USAGE);
        } else {
            options.file = arg;
        }
    }
    if (options.file == nullptr) return tool_fail(USAGE);
    return 0;
}

}  // namespace

// epd FILE [-j N] [--json] [--lines] [--shard K/N] [--time-limit S]
// [--max-depth D] [--max-nodes N]: every position of FILE searched as
// zelk-tool search would (or its perft counts checked), on N worker
// processes, written in the order of the file; exit status 1 when a line was
// skipped.
int cmd_epd(int argc, char** argv) {
    EpdRun run;
    run.start = Clock::now();
    if (const int status = parse_options(argc, argv, run.options); status != 0) return status;
    if (!tool_init()) return tool_fail("epd: the engine tables could not be allocated");
    if (const int status = read_entries(run); status != 0) return status;
    if (const char* hook = std::getenv(ABORT_HOOK_VARIABLE)) run.abort_line = std::atoi(hook);
    if (const char* hook = std::getenv(STOP_HOOK_VARIABLE)) run.stop_line = std::atoi(hook);
    // Where a worker is this program started again, it has read the same
    // file as its parent and now serves it.
    if (const int channel = worker_channel_to_parent(); channel >= 0) {
        worker_main(channel, &run);
        return 0;
    }

    run.results.assign(run.entries.size(), WorkerResult{});
    run.finished.assign(run.entries.size(), 0);
    for (size_t k = 0; k < run.entries.size(); ++k) {
        if (run.entries[k].error.empty()) ++run.to_search;
        else run.finished[k] = 1;
    }
    run.progress = stderr_is_terminal();
    write_header(run);

    int wanted = run.options.workers > 0 ? run.options.workers : processor_count();
    if (wanted > run.to_search) wanted = run.to_search;
    run.workers.assign(static_cast<size_t>(wanted), NO_WORKER);
    catch_stop_signals();
    for (size_t slot = 0; slot < run.workers.size(); ++slot) (void)spawn_worker(run, slot);

    for (;;) {
        if (const int signal = stop_signal(); signal != 0) stop_run(run, signal);
        write_ready(run);
        if (run.output_failed) {
            stop_workers(run);
            return 1;
        }
        if (run.written == run.entries.size()) break;
        hand_out(run);
        collect(run);
        show_progress(run);
    }
    stop_workers(run);
    clear_progress(run);
    write_summary(run);
    std::fflush(stdout);
    return run.skipped != 0 ? 1 : 0;
}

namespace {

// Reads one share's output (zelk-tool epd FILE --json --shard K/N) and
// checks that it is whole: one result line for each position of share K,
// in order, then its summary, then nothing. The result lines are appended
// to joined as they are and the summary added to total; 0, or 2 after a
// message naming the share.
int join_share(const char* path, int shard, int shards, const std::vector<NumberedLine>& positions,
               std::string& joined, SummaryCounts& total) {
    std::string text;
    if (const int status = read_text_file("epd-join", path, text); status != 0) return status;
    const std::string share = "epd-join: share " + std::to_string(shard) + "/" + std::to_string(shards) + " (" + path + ")";
    size_t begin = 0;
    size_t end = 0;
    share_bounds(positions.size(), shard, shards, begin, end);
    size_t at = 0;
    size_t k = begin;
    for (;;) {
        const size_t line_end = text.find('\n', at);
        if (line_end == std::string::npos) {
            const std::string why = at == text.size() ? "has no summary line: its run did not finish"
                                                      : "ends in the middle of a line";
            return tool_fail((share + " " + why).c_str());
        }
        const std::string line = text.substr(at, line_end - at);
        at = line_end + 1;
        const Json value = Json::parse(line, nullptr, false);
        if (value.is_discarded() || !value.is_object())
            return tool_fail((share + ": a line is not a JSON result of zelk-tool epd --json").c_str());
        if (value.contains("summary")) {
            if (k != end)
                return tool_fail((share + ": line " + std::to_string(positions[k].line) + " of the file is missing").c_str());
            if (at != text.size()) return tool_fail((share + ": there is more after its summary line").c_str());
            const Json& summary = value["summary"];
            SummaryCounts counts;
            bool good = summary.is_object();
            const auto take = [&](const char* key, auto& into) {
                good = good && summary.contains(key) && summary[key].is_number();
                if (good) into = summary[key].get<std::remove_reference_t<decltype(into)>>();
            };
            take("positions", counts.positions);
            take("with_expectation", counts.with_expectation);
            take("solved", counts.solved);
            take("skipped", counts.skipped);
            take("nodes", counts.nodes);
            take("nps", counts.nps);
            take("seconds", counts.seconds);
            if (!good || counts.positions + counts.skipped != static_cast<int64_t>(end - begin))
                return tool_fail((share + ": its summary does not count its lines").c_str());
            total.positions += counts.positions;
            total.with_expectation += counts.with_expectation;
            total.solved += counts.solved;
            total.skipped += counts.skipped;
            total.nodes += counts.nodes;
            // The shares ran side by side: their rates add up, the longest one is the wall time.
            total.nps += counts.nps;
            total.seconds = std::max(total.seconds, counts.seconds);
            return 0;
        }
        const bool numbered = value.contains("line") && value["line"].is_number_integer();
        const int64_t number = numbered ? value["line"].get<int64_t>() : -1;
        if (k == end || number != positions[k].line) {
            const std::string expected =
                k == end ? "its summary" : "line " + std::to_string(positions[k].line) + " of the file";
            return tool_fail((share + ": holds " + (numbered ? "line " + std::to_string(number) : "a result with no line") +
                              " where " + expected + " should be (was it made from this file with --shard " +
                              std::to_string(shard) + "/" + std::to_string(shards) + "?)")
                                 .c_str());
        }
        joined.append(line).push_back('\n');
        ++k;
    }
}

}  // namespace

// epd-join FILE SHARE_1 ... SHARE_N: the outputs of zelk-tool epd FILE --json
// --shard K/N for K = 1..N, checked whole and joined: the result lines in
// the file's order, then one summary of them all. Nothing is written when
// a share is incomplete (exit status 2); 1 when a line was skipped, as epd.
int cmd_epd_join(int argc, char** argv) {
    if (argc < 2) return tool_fail("usage: epd-join FILE SHARE_1 [SHARE_2 ...]");
    std::string text;
    if (const int status = read_text_file("epd-join", argv[0], text); status != 0) return status;
    const std::vector<NumberedLine> positions = position_lines_of(text);
    const int shards = argc - 1;
    std::string joined;
    SummaryCounts total;
    for (int shard = 1; shard <= shards; ++shard)
        if (const int status = join_share(argv[shard], shard, shards, positions, joined, total); status != 0)
            return status;
    std::fwrite(joined.data(), 1, joined.size(), stdout);
    print_summary_json(total);
    return total.skipped != 0 ? 1 : 0;
}
