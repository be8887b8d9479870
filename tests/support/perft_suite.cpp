// Test support: the reader of tests/data/perft.epd.
#include "support/perft_suite.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Parses the suite line by line into a FEN and its depth and leaf pairs, skipping blank lines and
// lines starting with #; suite_fens parses the file again and keeps only the texts.
std::vector<PerftEntry> read_perft_suite() {
    std::vector<PerftEntry> entries;
    std::ifstream in(ZELK_TEST_DATA "/perft.epd");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        PerftEntry entry;
        const size_t semi = line.find(';');
        // Without a semicolon the whole line is the FEN and no counts follow.
        entry.fen = line.substr(0, semi);
        while (!entry.fen.empty() && entry.fen.back() == ' ') entry.fen.pop_back();
        std::istringstream rest(semi == std::string::npos ? "" : line.substr(semi + 1));
        for (std::string field; std::getline(rest, field, ';');) {
            int depth = 0;
            unsigned long long leaves = 0;
            // "D2 400" yields {2, 400}; a field of another shape is skipped.
            if (std::sscanf(field.c_str(), " D%d %llu", &depth, &leaves) == 2) entry.counts.push_back({depth, leaves});
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> suite_fens() {
    std::vector<std::string> fens;
    for (const PerftEntry& entry : read_perft_suite()) fens.push_back(entry.fen);
    return fens;
}
