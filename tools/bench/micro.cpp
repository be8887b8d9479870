// Micro-benchmarks of the engine's per-node work: generation, the legal-move
// test, attack tests, making a move, both evaluations and the orderings, on
// a few fixed positions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// Sets up the engine and the position as the move choice would before a search.
const Position& setup(int index) {
    if (move_tables == nullptr && !init_engine()) std::abort();
    if (!read_fen(POSITIONS[index])) std::abort();
    white_piece_count = count_slots(current_position->white_squares);
    black_piece_count = count_slots(current_position->black_squares);
    search_depth = 7;
    return *current_position;
}

void BM_generate_moves(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    MoveList list;
    for (auto _ : state) {
        generate_moves(pos, list);
        benchmark::DoNotOptimize(list.move_count);
    }
}

void BM_has_legal_move(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    MoveList list;
    for (auto _ : state) {
        has_legal_move(pos, list);
        benchmark::DoNotOptimize(list.move_count);
    }
}

void BM_is_attacked(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int total = 0;
        for (int file = 0; file < 8; ++file)
            for (int rank = 0; rank < 8; ++rank) total += is_attacked(pos, make_square(file, rank));
        benchmark::DoNotOptimize(total);
    }
}

void BM_make_move(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    MoveList list;
    generate_moves(pos, list);
    for (auto _ : state) {
        for (int i = 0; i < list.move_count; ++i) {
            Position copy = pos;
            make_move(copy, list.moves[i]);
            benchmark::DoNotOptimize(copy);
        }
    }
}

void BM_evaluate(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(pos));
}

void BM_evaluate_opening(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(evaluate_opening(pos));
}

// The orderings rewrite ply 0 in place, so every iteration starts from the
// generated list again.
void BM_order_ply_moves(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    ply_positions[1] = pos;
    MoveList generated;
    generate_moves(pos, generated);
    for (auto _ : state) {
        ply_moves[1] = generated;
        order_ply_moves(1);
        benchmark::DoNotOptimize(ply_moves[1].moves[0]);
    }
}

void BM_order_root_moves(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    ply_positions[0] = pos;
    MoveList generated;
    generate_moves(pos, generated);
    for (auto _ : state) {
        ply_moves[0] = generated;
        order_root_moves(0);
        benchmark::DoNotOptimize(ply_moves[0].moves[0]);
    }
}

}  // namespace

BENCHMARK(BM_generate_moves)->DenseRange(0, 2);
BENCHMARK(BM_has_legal_move)->DenseRange(0, 2);
BENCHMARK(BM_is_attacked)->DenseRange(0, 2);
BENCHMARK(BM_make_move)->DenseRange(0, 2);
BENCHMARK(BM_evaluate)->DenseRange(0, 2);
BENCHMARK(BM_evaluate_opening)->DenseRange(0, 2);
BENCHMARK(BM_order_ply_moves)->DenseRange(0, 2);
BENCHMARK(BM_order_root_moves)->DenseRange(0, 2);

BENCHMARK_MAIN();
