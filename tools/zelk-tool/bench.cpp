// zelk-tool: bench: a fixed suite of 16 searches, each a "position" line and
// "go" exactly as the engine answers them, with node counts, times and the
// total node count as the signature of the engine's behaviour.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "tool.h"

namespace {

// The rest of each position line. Openings and middlegames at depth 7 with
// either side to move, tactics (a mate in one, the perft suite's busy
// positions), castling and en passant both legal, and endgames of at most
// 16 pieces and 24 moves that are searched at depth 8, a pawn race among them.
const char* const BENCH_LINES[] = {
    "startpos",
    "startpos moves e2e4",
    "startpos moves e2e4 e7e5",
    "startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3",
    "fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "fen rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 0 8",
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "fen 2r3k1/pp3ppp/2n5/3p4/3P4/2P2N2/P4PPP/2R3K1 b - - 0 20",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "fen r3k2r/pppq1ppp/2n2n2/3pP3/8/2N2N2/PPPQ1PPP/R3K2R w KQkq d6 0 1",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 1",
    "fen 7K/8/k7/8/1p4P1/8/8/8 w - - 0 1",
};

}  // namespace

// Prints "<index> <bestmove> <score> <nodes> <ms>" per position, then the
// totals with nodes per second, then "signature <total nodes>".
int cmd_bench(int argc, char**) {
    if (argc != 0) return tool_fail("usage: bench");
    uint64_t total_nodes = 0;
    double total_ms = 0;
    int index = 0;
    for (const char* line : BENCH_LINES) {
        ToolSearch result;
        const auto start = std::chrono::steady_clock::now();
        const int status = tool_search_line(1, &line, result);
        const auto stop = std::chrono::steady_clock::now();
        if (status != 0) return status;
        const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
        total_nodes += result.nodes;
        total_ms += ms;
        std::printf("%d %s %d %" PRIu64 " %.0f\n", ++index, result.move_text, static_cast<int>(result.score),
                    result.nodes, ms);
    }
    const uint64_t nps = total_ms > 0 ? static_cast<uint64_t>(static_cast<double>(total_nodes) * 1000.0 / total_ms) : 0;
    std::printf("nodes %" PRIu64 " ms %.0f nps %" PRIu64 "\n", total_nodes, total_ms, nps);
    std::printf("signature %" PRIu64 "\n", total_nodes);
    return 0;
}
