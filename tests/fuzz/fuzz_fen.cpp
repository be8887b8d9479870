// Fuzz target: the FEN reader on arbitrary text and, on every position it
// accepts, the generator, the legal-move test, both evaluations, the
// orderings, the staged generation and a perft of depth 2, each checked
// against the others.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool same_move(const Move& a, const Move& b) {
    return a.from == b.from && a.to == b.to && a.slot == b.slot && a.captured_slot == b.captured_slot &&
           a.promotion == b.promotion;
}

// The legal-move test must give the generator's verdict and flags.
void check_legal_test(const Position& pos, const MoveList& moves) {
    MoveList probe;
    has_legal_move(pos, probe);
    require(probe.move_count == (moves.move_count > 0 ? 1 : 0));
    require(probe.mate_flag == moves.mate_flag);
    require(probe.check_flag == moves.check_flag);
}

// An ordering may only rearrange the generated moves.
void check_permutation(const MoveList& generated, const MoveList& ordered) {
    require(ordered.move_count == generated.move_count);
    bool used[MAX_MOVES] = {};
    for (int i = 0; i < ordered.move_count; ++i) {
        int found = -1;
        for (int j = 0; j < generated.move_count && found < 0; ++j)
            if (!used[j] && same_move(ordered.moves[i], generated.moves[j])) found = j;
        require(found >= 0);
        used[found] = true;
    }
}

bool same_records(const MoveList& a, const MoveList& b) {
    return a.move_count == b.move_count && std::memcmp(a.moves, b.moves, a.move_count * sizeof(Move)) == 0;
}

// The staged generation either leaves the position to the full one or
// gives exactly its buckets.
void check_stages(const Position& pos, const BucketSet& full) {
    static BucketSet staged;
    QuietStage state{};
    const int captures = generate_capture_stage(pos, staged, state);
    if (captures < 0) return;
    int count = 0;
    for (int b = 0; b < QUIET_BUCKET; ++b) {
        require(same_records(staged.lists[b], full.lists[b]));
        count += staged.lists[b].move_count;
    }
    require(count == captures);
    (void)generate_quiet_stage(pos, state, staged.lists[QUIET_BUCKET]);
    require(same_records(staged.lists[QUIET_BUCKET], full.lists[QUIET_BUCKET]));
}

// Sets up ply_positions[ply] and ply_moves[ply] for an ordering.
void load_ply(int ply, const Position& pos, const MoveList& moves) {
    ply_positions[ply] = pos;
    ply_moves[ply] = moves;
}

uint64_t checked_perft(const Position& pos, int depth) {
    MoveList list;
    generate_moves(pos, list);
    check_legal_test(pos, list);
    if (depth == 1) return list.move_count;
    uint64_t leaves = 0;
    for (int i = 0; i < list.move_count; ++i) {
        Position child = pos;
        make_move(child, list.moves[i]);
        require(position_is_ok(child));
        leaves += checked_perft(child, depth - 1);
    }
    return leaves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (move_tables == nullptr) require(init_engine() == 1);
    // The position command hands the reader at most FEN_TEXT_MAX characters;
    // zelk-tool hands it a whole argument, so longer texts are tried too.
    char text[1024];
    const size_t length = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, data, length);
    text[length] = 0;
    if (!read_fen(text)) return 0;
    const Position pos = *current_position;
    require(position_is_ok(pos));

    MoveList moves;
    generate_moves(pos, moves);
    require(moves.move_count <= MAX_MOVES);
    check_legal_test(pos, moves);
    for (int i = 0; i < moves.move_count; ++i) {
        Position child = pos;
        make_move(child, moves.moves[i]);
        require(position_is_ok(child));
    }

    white_piece_count = count_slots(pos.white_squares);
    black_piece_count = count_slots(pos.black_squares);
    search_depth = white_piece_count + black_piece_count <= 16 && moves.move_count <= 24 ? 8 : 7;
    (void)evaluate(pos);
    (void)evaluate_opening(pos);

    load_ply(1, pos, moves);
    order_moves(1);
    check_permutation(moves, ply_moves[1]);

    load_ply(6, pos, moves);
    bucket_moves(6);
    int bucketed = 0;
    for (const MoveList& bucket : ply_buckets[6].lists) bucketed += bucket.move_count;
    require(bucketed == moves.move_count);
    check_stages(pos, ply_buckets[6]);

    load_ply(2, pos, moves);
    order_ply_moves(2);
    check_permutation(moves, ply_moves[2]);

    load_ply(0, pos, moves);
    order_root_moves(0);
    check_permutation(moves, ply_moves[0]);

    (void)checked_perft(pos, 2);
    return 0;
}
