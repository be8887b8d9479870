// zelk-tool: command-line access to the engine's parts for testers and
// developers (perft, move lists, evaluations, orderings, searches, bench,
// files of positions, seeded random positions).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "movegen/movegen.h"
#include "tool.h"

namespace {

struct Subcommand {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};

// One row per subcommand; argc/argv hold the arguments after the name.
const Subcommand SUBCOMMANDS[] = {
    {"perft", "perft FEN DEPTH", cmd_perft},
    {"divide", "divide FEN DEPTH", cmd_divide},
    {"moves", "moves FEN", cmd_moves},
    {"legal", "legal FEN", cmd_legal},
    {"eval", "eval FEN", cmd_eval},
    {"order", "order FEN root|threat|buckets", cmd_order},
    {"search", "search 'startpos|fen FEN [moves ...]'", cmd_search},
    {"bench", "bench", cmd_bench},
    {"epd", "epd FILE [-j N] [--json] [--lines] [--shard K/N] [--time-limit S] [--max-depth D] [--max-nodes N]", cmd_epd},
    {"epd-join", "epd-join FILE SHARE_1 ... SHARE_N", cmd_epd_join},
    {"positions", "positions SEED COUNT [all|legal|impossible] [--kinds]", cmd_positions},
};

int usage() {
    std::fputs("usage: zelk-tool SUBCOMMAND ARGS (FEN is one argument; startpos is the start position)\n", stderr);
    for (const Subcommand& sub : SUBCOMMANDS) std::fprintf(stderr, "  zelk-tool %s\n", sub.usage);
    return 2;
}

}  // namespace

int tool_fail(const char* message) {
    std::fprintf(stderr, "zelk-tool: %s\n", message);
    return 2;
}

int tool_init() { return move_tables != nullptr || init_engine(); }

int tool_read_position(const char* fen) {
    if (!tool_init()) return 0;
    return read_fen(std::strcmp(fen, "startpos") == 0 ? START_FEN : fen);
}

int tool_parse_count(const char* text) {
    int value = 0;
    int digits = 0;
    for (; *text; ++text, ++digits) {
        if (*text < '0' || *text > '9' || digits == 9) return -1;
        value = value * 10 + (*text - '0');
    }
    return digits ? value : -1;
}

int tool_output_failed() {
    static bool reported = false;  // the loss is told once, at the first failure seen
    if (reported) return 1;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    reported = true;
    const int error = errno;
    if (error != 0) std::fprintf(stderr, "zelk-tool: the output could not be written: %s\n", std::strerror(error));
    else std::fputs("zelk-tool: the output could not be written\n", stderr);
    return 1;
}

// Every subcommand's output is flushed and checked here: a write that
// failed (a full disk, a closed output) must not pass for a complete result.
int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as on every other platform: lines end in LF.
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc < 2) return usage();
    for (const Subcommand& sub : SUBCOMMANDS) {
        if (std::strcmp(argv[1], sub.name) != 0) continue;
        errno = 0;
        const int status = sub.run(argc - 2, argv + 2);
        return tool_output_failed() ? 1 : status;
    }
    return usage();
}
