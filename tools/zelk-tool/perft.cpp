// zelk-tool: perft, divide, moves and legal: the move generator's view of a
// position (leaf counts of the legal move tree, the generated list with its
// slots, and the legal-move test's header).
#include <cinttypes>
#include <cstdio>

#include "movegen/movegen.h"
#include "uci/uci.h"
#include "tool.h"

namespace {

// Reads the FEN and, when wanted, the depth of a subcommand; 0 when they are
// bad (the message is printed).
int read_arguments(const char* name, int argc, char** argv, int want, int min_depth, int* depth) {
    // Checks run from cheap to costly: argument count, then depth, then the FEN, so
    // current_position is not replaced unless the other arguments are good.
    char message[96];
    if (argc != want) {
        std::snprintf(message, sizeof message, "%s: expected %s", name, want == 2 ? "FEN DEPTH" : "FEN");
        tool_fail(message);
        return 0;
    }
    // depth is touched only here, so callers that want the FEN alone may pass nullptr for it.
    if (want == 2) {
        *depth = tool_parse_count(argv[1]);
        // tool_parse_count gives -1 for text that is not a number, which is below either min_depth
        // in use (0 or 1), so "x" and 17 get the same message.
        if (*depth < min_depth || *depth > MAX_PERFT_DEPTH) {
            std::snprintf(message, sizeof message, "%s: DEPTH must be a number from %d to %d", name, min_depth,
                          MAX_PERFT_DEPTH);
            tool_fail(message);
            return 0;
        }
    }
    if (!tool_read_position(argv[0])) {
        std::snprintf(message, sizeof message, "%s: FEN rejected", name);
        tool_fail(message);
        return 0;
    }
    return 1;
}

}  // namespace

int cmd_perft(int argc, char** argv) {
    int depth = 0;
    if (!read_arguments("perft", argc, argv, 2, 0, &depth)) return 2;
    std::printf("%" PRIu64 "\n", perft(*current_position, depth));
    return 0;
}

// The minimum depth is 1 because each root move already uses up one ply: DEPTH 3 prints
// perft(child, 2) for each move, and DEPTH 1 calls perft with 0.
int cmd_divide(int argc, char** argv) {
    int depth = 0;
    if (!read_arguments("divide", argc, argv, 2, 1, &depth)) return 2;
    const Position root = *current_position;
    MoveList list;
    generate_moves(root, list);
    uint64_t total = 0;
    for (int i = 0; i < list.move_count; ++i) {
        // Each move is made on a fresh copy of root, so nothing has to be taken back before the
        // next one.
        Position child = root;
        make_move(child, list.moves[i]);
        const uint64_t leaves = perft(child, depth - 1);
        char text[MOVE_TEXT_SIZE];
        move_to_text(list.moves[i], text);
        std::printf("%s %" PRIu64 "\n", text, leaves);
        total += leaves;
    }
    // Without legal moves the loop prints nothing and this line reads "total 0".
    std::printf("total %" PRIu64 "\n", total);
    return 0;
}

int cmd_moves(int argc, char** argv) {
    if (!read_arguments("moves", argc, argv, 1, 0, nullptr)) return 2;
    MoveList list;
    generate_moves(*current_position, list);
    std::printf("count %d mate %d check %d\n", list.move_count, list.mate_flag, list.check_flag);
    for (int i = 0; i < list.move_count; ++i) {
        const Move& move = list.moves[i];
        char text[MOVE_TEXT_SIZE];
        move_to_text(move, text);
        // A move that takes nothing shows the raw NO_CAPTURE value as its captured slot.
        std::printf("%s slot %d captured %d promotion %d\n", text, move.slot, move.captured_slot, move.promotion);
    }
    return 0;
}

int cmd_legal(int argc, char** argv) {
    if (!read_arguments("legal", argc, argv, 1, 0, nullptr)) return 2;
    MoveList list;
    // The answer is read from the fields the test leaves in list, not from its return value.
    has_legal_move(*current_position, list);
    std::printf("count %d mate %d check %d\n", list.move_count, list.mate_flag, list.check_flag);
    return 0;
}
