// zelk-tool: search: one "position" line and then "go", exactly as the
// engine answers them, printed as one line with the node count. The bench
// runs its positions through the same steps.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "uci/uci.h"
#include "tool.h"

int tool_search_line(int argc, const char* const* argv, ToolSearch& result) {
    if (argc < 1) return tool_fail("search: expected 'startpos|fen FEN [moves ...]'");
    std::string line = "position";
    for (int i = 0; i < argc; ++i) {
        if (std::strchr(argv[i], '\n') != nullptr) return tool_fail("search: the position line holds a line end");
        line += ' ';
        line += argv[i];
    }
    line += '\n';
    if (!tool_init()) return tool_fail("search: the engine tables could not be allocated");
    if (!alloc_loop_buffers()) return tool_fail("search: the line buffers could not be allocated");

    pondering = 0;
    const int status = position_command(line.c_str(), std::strlen("position"));
    if (status == POSITION_FAIL) return tool_fail("search: the position line was rejected");
    if (status == POSITION_KEPT) return tool_fail("search: the position line sets no position, so go is ignored");

    result = ToolSearch{};
    think(result.move_text);
    result.nodes = search_nodes;
    const MoveList& root = ply_moves[0];
    result.has_move = root.move_count != 0;
    if (!result.has_move) return 0;
    result.depth = search_depth;
    result.score = reported_score();
    return 0;
}

// The arguments, joined by blanks, are the rest of the position line:
// search 'startpos moves e2e4 e7e5' or search fen 8/8/... w - - 0 1.
int cmd_search(int argc, char** argv) {
    ToolSearch result;
    const int status = tool_search_line(argc, argv, result);
    if (status != 0) return status;
    if (!result.has_move) {
        std::printf("depth - score - bestmove %s nodes %" PRIu64 "\n", result.move_text, result.nodes);
        return 0;
    }
    std::printf("depth %d score %d bestmove %s nodes %" PRIu64 "\n", result.depth, static_cast<int>(result.score),
                result.move_text, result.nodes);
    return 0;
}
