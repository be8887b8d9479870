// Test support: engine initialisation, position helpers and move text.
#include "support/engine.h"

#include <gtest/gtest.h>

#include "uci/uci.h"

// These helpers load positions and games into the engine's global state, calling ensure_engine
// first; a non-null move_tables marks the tables as ready, so later calls cost nothing.
void ensure_engine() {
    if (move_tables == nullptr) {
        ASSERT_EQ(init_engine(), 1);
    }
}

// "e4" becomes file 4 and rank 3, both counted from 0.
Square sq(const char* text) { return make_square(text[0] - 'a', text[1] - '1'); }

Position position_from_fen(const std::string& fen) {
    ensure_engine();
    // EXPECT is used since ASSERT cannot return from a function with a result.
    EXPECT_EQ(read_fen(fen.c_str()), 1) << fen;
    return *current_position;
}

namespace {
char test_word_buffer[WORD_BUFFER_SIZE];
}  // namespace

void set_game(const std::string& args) {
    ensure_engine();
    // A buffer that is already in place is kept.
    if (word_buffer == nullptr) word_buffer = test_word_buffer;
    const std::string line = "position " + args + "\n";
    ASSERT_EQ(position_command(line.c_str(), 8), POSITION_SET) << args;
}

std::string text_of(const Move& move) {
    char text[MOVE_TEXT_SIZE] = {};
    move_to_text(move, text);
    return text;
}

std::vector<std::string> texts_of(const Move* moves, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(text_of(moves[i]));
    return out;
}

std::vector<std::string> texts_of(const MoveList& list) { return texts_of(list.moves, list.move_count); }
