// zelk-tool: order: a position's legal moves in the order one of the
// orderings gives them at the root, one "<move> <score>" line per move.
#include <cstdio>
#include <cstring>

#include "movegen/movegen.h"
#include "search/search.h"
#include "tool.h"
#include "uci/uci.h"

namespace {

struct OrderKind {
    const char* name;
    void (*order)(int ply);
};

const OrderKind ORDER_KINDS[] = {
    {"root", order_root_moves},
    {"threat", order_ply_moves},
    {"buckets", order_moves},
};

}  // namespace

// Sets up ply 0 as the move choice does (depth and piece counts included,
// since the root ordering evaluates) and applies the ordering to it.
int cmd_order(int argc, char** argv) {
    if (argc != 2) return tool_fail("usage: order FEN root|threat|buckets");
    const OrderKind* kind = nullptr;
    for (const OrderKind& k : ORDER_KINDS)
        if (std::strcmp(argv[1], k.name) == 0) kind = &k;
    if (kind == nullptr) return tool_fail("order: KIND is one of root, threat, buckets");
    if (!tool_read_position(argv[0])) return tool_fail("order: the position was rejected");

    ply_positions[0] = *current_position;
    MoveList& list = ply_moves[0];
    generate_moves(ply_positions[0], list);
    white_piece_count = count_slots(current_position->white_squares);
    black_piece_count = count_slots(current_position->black_squares);
    search_depth = root_search_depth(list.move_count, white_piece_count + black_piece_count);
    kind->order(0);

    char text[8];
    for (int i = 0; i < list.move_count; ++i) {
        move_to_text(list.moves[i], text);
        std::printf("%s %d\n", text, list.moves[i].score);
    }
    return 0;
}
