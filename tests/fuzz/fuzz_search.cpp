// Fuzz target: a full search, through "position fen" and "go" as a GUI
// sends them, on every accepted position of at most 8 pieces (few enough
// that each search is quick); the move played must be legal.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "movegen/movegen.h"
#include "uci/uci.h"

namespace {

constexpr int MAX_PIECES = 8;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void collect(void* context, const char* bytes, size_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (move_tables == nullptr) require(init_engine() == 1);
    // The FEN text as the position command takes it from a line: leading
    // blanks skipped, at most FEN_TEXT_MAX characters and five blanks, up to
    // the line end (NUL ends it early for both). Nothing follows it on the
    // line, so the engine searches exactly the position read here.
    char text[FEN_TEXT_MAX + 1];
    size_t length = 0;
    size_t start = 0;
    while (start < size && (data[start] == ' ' || data[start] == '\t')) ++start;
    int blanks = 0;
    for (size_t i = start; i < size && length < FEN_TEXT_MAX; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == 0) break;
        if (c == ' ' || c == '\t') {
            if (++blanks == 6) break;
        }
        text[length++] = c;
    }
    text[length] = 0;
    if (!read_fen(text)) return 0;
    const Position pos = *current_position;
    if (count_slots(pos.white_squares) + count_slots(pos.black_squares) > MAX_PIECES) return 0;
    MoveList legal;
    generate_moves(pos, legal);

    uci_reset();
    std::string input = "position fen ";
    input.append(text, length);
    input += "\ngo wtime 1000 btime 1000\n";
    std::string out;
    UciSession session{input.data(), input.size(), collect, &out, 0, 0};
    require(uci_run(session) == 0);

    // The reply is an info line when there is a move, then the move played.
    const size_t best = out.rfind("bestmove ");
    require(best != std::string::npos && out.back() == '\n');
    const std::string played = out.substr(best + 9, out.size() - best - 10);
    if (legal.move_count == 0) {
        require(played == NULL_MOVE_TEXT && best == 0);
        return 0;
    }
    require(out.compare(0, 11, "info depth ") == 0);
    bool found = false;
    char move_text[MOVE_TEXT_SIZE];
    for (int i = 0; i < legal.move_count && !found; ++i) {
        move_to_text(legal.moves[i], move_text);
        found = played == move_text;
    }
    require(found);
    return 0;
}
