// Fuzz target: a whole UCI session on arbitrary bytes, run in memory from a
// fresh engine each time, stopping where "go" or "ponderhit" would search.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "movegen/movegen.h"
#include "uci/uci.h"

namespace {

// Before a search the engine can only answer with these lines.
constexpr const char* KNOWN_REPLIES[] = {"id name ZELK 0.3a QO\n", "id author Ardel Quimbrix\n", "uciok\n",
                                         "readyok\n"};

struct Replies {
    size_t pending;  // bytes of the current reply line seen so far
    char line[32];
};

void check_reply(void* context, const char* bytes, size_t count) {
    Replies& r = *static_cast<Replies*>(context);
    for (size_t i = 0; i < count; ++i) {
        if (r.pending == sizeof r.line) __builtin_trap();
        r.line[r.pending++] = bytes[i];
        if (bytes[i] != '\n') continue;
        bool known = false;
        for (const char* reply : KNOWN_REPLIES)
            known |= std::strlen(reply) == r.pending && std::memcmp(reply, r.line, r.pending) == 0;
        if (!known) __builtin_trap();
        r.pending = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input is a session of its own: no tables, no position, loop state
    // as at start-up, so a finding replays from its input alone.
    free_engine();
    uci_reset();
    Replies replies{};
    // The session ends where a search would start: a search of a full
    // position takes seconds, which would bring the fuzzer to a crawl and
    // leave everything after the first "go" unexplored. The search itself is
    // fuzzed on positions of its own by fuzz_search.
    UciSession session{reinterpret_cast<const char*>(data), size, check_reply, &replies, 1, 0};
    if (uci_run(session) != 0) __builtin_trap();
    // Every reply is written whole, so none is left half-written.
    if (replies.pending != 0) __builtin_trap();
    return 0;
}
