// Test support: the perft suite of tests/data/perft.epd, read once here for
// the perft counts and for the tests that run every position of it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PerftEntry {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // depth, leaves
};

// Every position of the suite in file order, with its counts ("FEN ;D1 20 ;D2 400").
[[nodiscard]] std::vector<PerftEntry> read_perft_suite();

// The FEN texts of the suite alone.
[[nodiscard]] std::vector<std::string> suite_fens();
