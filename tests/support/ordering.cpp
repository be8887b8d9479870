// Test support for the move orderings.
#include "support/ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "movegen/movegen.h"
#include "search/search.h"
#include "support/engine.h"

void setup_ply(int ply, const std::string& fen) {
    const Position pos = position_from_fen(fen);
    ply_positions[ply] = pos;
    generate_moves(pos, ply_moves[ply]);
    white_piece_count = count_slots(pos.white_squares);
    black_piece_count = count_slots(pos.black_squares);
    search_depth = (ply_moves[ply].move_count <= 24 && white_piece_count + black_piece_count <= 16) ? 8 : 7;
}

std::string text_of(const Move& move) {
    std::string text;
    for (const Square s : {move.from, move.to}) {
        text += static_cast<char>('a' + square_file(s));
        text += static_cast<char>('1' + square_rank(s));
    }
    if (move.promotion != 0) text += " qrbn"[move.promotion - 1];
    return text;
}

std::vector<std::string> texts_of(const Move* moves, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(text_of(moves[i]));
    return out;
}

std::vector<std::string> texts_of(const MoveList& list) { return texts_of(list.moves, list.move_count); }

std::vector<std::string> first_then_generated(const std::vector<std::string>& first, const MoveList& generated) {
    std::vector<std::string> out = first;
    for (const std::string& t : texts_of(generated))
        if (std::find(first.begin(), first.end(), t) == first.end()) out.push_back(t);
    return out;
}

std::vector<std::string> suite_fens() {
    std::vector<std::string> fens;
    std::ifstream in(ZELK_TEST_DATA "/perft.epd");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::string fen = line.substr(0, line.find(';'));
        while (!fen.empty() && fen.back() == ' ') fen.pop_back();
        fens.push_back(fen);
    }
    return fens;
}
