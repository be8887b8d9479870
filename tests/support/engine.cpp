// Test support: engine initialisation and position helpers.
#include "support/engine.h"

#include <gtest/gtest.h>

void ensure_engine() {
    if (move_tables == nullptr) {
        ASSERT_EQ(init_engine(), 1);
    }
}

Square sq(const char* text) { return make_square(text[0] - 'a', text[1] - '1'); }

Position position_from_fen(const std::string& fen) {
    ensure_engine();
    EXPECT_EQ(read_fen(fen.c_str()), 1) << fen;
    return *current_position;
}
