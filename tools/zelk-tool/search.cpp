// zelk-tool: search: one "position" line and then "go", exactly as the
// engine answers them, printed as one line with the node count.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "uci/uci.h"
#include "tool.h"

namespace {

// The loop's word buffer when no session has allocated it.
char tool_word_buffer[WORD_BUFFER_SIZE];

}  // namespace

// The arguments, joined by blanks, are the rest of the position line:
// search 'startpos moves e2e4 e7e5' or search fen 8/8/... w - - 0 1.
int cmd_search(int argc, char** argv) {
    if (argc < 1) return tool_fail("search: expected 'startpos|fen FEN [moves ...]'");
    std::string line = "position";
    for (int i = 0; i < argc; ++i) {
        if (std::strchr(argv[i], '\n') != nullptr) return tool_fail("search: the position line holds a line end");
        line += ' ';
        line += argv[i];
    }
    line += '\n';
    if (!tool_init()) return tool_fail("search: the engine tables could not be allocated");
    if (word_buffer == nullptr) word_buffer = tool_word_buffer;

    pondering = 0;
    const int result = position_command(line.c_str(), std::strlen("position"));
    if (result == POSITION_FAIL) return tool_fail("search: the position line was rejected");
    if (result == POSITION_KEPT) return tool_fail("search: the position line sets no position, so go is ignored");

    char move_text[MOVE_TEXT_SIZE] = {};
    think(move_text);
    const MoveList& root = ply_moves[0];
    if (root.move_count == 0) {
        std::printf("depth - score - bestmove %s nodes %" PRIu64 "\n", move_text, search_nodes);
        return 0;
    }
    // The info line's score: White's score, negated on 16 bits for Black.
    int16_t score = root.moves[0].score;
    if (side_to_move(*current_position) != WHITE) score = wrap16(-score);
    std::printf("depth %d score %d bestmove %s nodes %" PRIu64 "\n", static_cast<int>(search_depth),
                static_cast<int>(score), move_text, search_nodes);
    return 0;
}
