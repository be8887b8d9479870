// zelk-tool: eval: both static evaluations of one position, White-based, with
// the piece counts taken from the position and the search depth set to 7.
#include <cstdio>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tool.h"

int cmd_eval(int argc, char** argv) {
    if (argc != 1) return tool_fail("usage: eval FEN");
    if (!tool_read_position(argv[0])) return tool_fail("eval: the position was rejected");
    const Position& pos = *current_position;
    white_piece_count = count_slots(pos.white_squares);
    black_piece_count = count_slots(pos.black_squares);
    search_depth = 7;
    std::printf("evaluate %d\n", evaluate(pos));
    std::printf("evaluate_opening %d\n", evaluate_opening(pos));
    return 0;
}
