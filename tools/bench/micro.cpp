// Micro-benchmarks of the engine's per-node work: generation (in full and in
// the two stages of the nodes above the leaves), perft's count,
// the legal-move test, attack tests and pins, making a move, both evaluations
// (in full and from the parent's tally, as at a leaf) and the orderings, on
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
    // Six queens against king and knight: most children are in check.
    "1q2qqq1/k7/8/8/4q3/5q2/p2K4/1N6 b - - 0 1",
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

// The two stages of a node whose children are leaves; the first against
// generate_moves with bucket_list, the second against what the first leaves.
void BM_capture_stage(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    static BucketSet buckets;
    QuietStage next{};
    for (auto _ : state) benchmark::DoNotOptimize(generate_capture_stage(pos, buckets, next));
}

void BM_quiet_stage(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    static BucketSet buckets;
    QuietStage next{};
    if (generate_capture_stage(pos, buckets, next) < 0) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(generate_quiet_stage(pos, next, buckets.lists[QUIET_BUCKET]));
}

void BM_generate_and_bucket(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    MoveList list;
    static BucketSet buckets;
    for (auto _ : state) {
        generate_moves(pos, list);
        bucket_list(pos, list, buckets);
        benchmark::DoNotOptimize(buckets.lists[QUIET_BUCKET].move_count);
    }
}

void BM_count_moves(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(count_moves(pos));
}

void BM_pinned_pieces(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(pinned_pieces(pos));
}

// What a leaf takes from its parent, over every move of the position: the
// check status from the move, the legal-move test after it, and both
// evaluations from the parent's tally (the tallies once per parent).
struct Children {
    MoveList moves;
    Position after[MAX_MOVES];
};
void make_children(const Position& pos, Children& children) {
    generate_moves(pos, children.moves);
    for (int i = 0; i < children.moves.move_count; ++i) {
        children.after[i] = pos;
        make_move(children.after[i], children.moves.moves[i]);
    }
}

void BM_checkers_after(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    static Children children;
    make_children(pos, children);
    for (auto _ : state) {
        AttackInfo total = 0;
        for (int i = 0; i < children.moves.move_count; ++i)
            total += checkers_after(pos, children.after[i], children.moves.moves[i]);
        benchmark::DoNotOptimize(total);
    }
}

void BM_probe_legal_move_after(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    static Children children;
    make_children(pos, children);
    // As at a leaf: the children share what the node knows of them.
    set_probe_parent(&pos);
    for (auto _ : state) {
        for (int i = 0; i < children.moves.move_count; ++i)
            probe_legal_move_after(pos, children.after[i], children.moves.moves[i]);
        benchmark::DoNotOptimize(probe_moves->move_count);
    }
    set_probe_parent(nullptr);
}

void BM_evaluate_after(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    static Children children;
    make_children(pos, children);
    for (auto _ : state) {
        GeneralTally tally;
        tally_general(pos, tally);
        int total = 0;
        for (int i = 0; i < children.moves.move_count; ++i)
            total += evaluate_after(pos, tally, children.after[i], children.moves.moves[i]);
        benchmark::DoNotOptimize(total);
    }
}

// The parent's share of evaluate_after alone: its tally, made once for all
// its children.
void BM_tally_general(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    GeneralTally tally;
    for (auto _ : state) {
        tally_general(pos, tally);
        benchmark::DoNotOptimize(tally);
    }
}

void BM_evaluate_opening_after(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    static Children children;
    make_children(pos, children);
    for (auto _ : state) {
        OpeningTally tally;
        tally_opening(pos, tally);
        int total = 0;
        for (int i = 0; i < children.moves.move_count; ++i)
            total += evaluate_opening_after(pos, tally, children.after[i], children.moves.moves[i]);
        benchmark::DoNotOptimize(total);
    }
}

// The opening tally alone, made once per node whose children are leaves.
void BM_tally_opening(benchmark::State& state) {
    const Position pos = setup(static_cast<int>(state.range(0)));
    OpeningTally tally;
    for (auto _ : state) {
        tally_opening(pos, tally);
        benchmark::DoNotOptimize(tally);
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
BENCHMARK(BM_capture_stage)->DenseRange(0, 2);
BENCHMARK(BM_quiet_stage)->DenseRange(0, 2);
BENCHMARK(BM_generate_and_bucket)->DenseRange(0, 2);
BENCHMARK(BM_count_moves)->DenseRange(0, 2);
BENCHMARK(BM_pinned_pieces)->DenseRange(0, 2);
BENCHMARK(BM_checkers_after)->DenseRange(0, 3);
BENCHMARK(BM_probe_legal_move_after)->DenseRange(0, 3);
BENCHMARK(BM_evaluate_after)->DenseRange(0, 2);
BENCHMARK(BM_tally_general)->DenseRange(0, 2);
BENCHMARK(BM_evaluate_opening_after)->DenseRange(0, 2);
BENCHMARK(BM_tally_opening)->DenseRange(0, 2);
BENCHMARK(BM_has_legal_move)->DenseRange(0, 3);
BENCHMARK(BM_is_attacked)->DenseRange(0, 2);
BENCHMARK(BM_make_move)->DenseRange(0, 2);
BENCHMARK(BM_evaluate)->DenseRange(0, 2);
BENCHMARK(BM_evaluate_opening)->DenseRange(0, 2);
BENCHMARK(BM_order_ply_moves)->DenseRange(0, 2);
BENCHMARK(BM_order_root_moves)->DenseRange(0, 2);

BENCHMARK_MAIN();
