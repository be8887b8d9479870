// zelk-tool epd run as a child process on fixture files the tests write:
// results in file order on several workers, the solved count of a
// hand-counted file, answers equal to zelk-tool search, bad lines, a worker
// that dies or stops, stop signals and a parent that dies, shares of a file,
// bad arguments and progress on a terminal.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace {

ProcessResult tool(const std::vector<std::string>& args) { return run_process(ZELK_TOOL_BINARY, args, "", 60000); }

// Writes text to a file of its own in the test folder and returns its path.
std::string fixture(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "zelk_epd_" + name + "_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The end of the JSON value (a number, null, true, false or a string
// without escapes) that starts at begin.
size_t value_end(const std::string& json, size_t begin) {
    if (json[begin] == '"') return json.find('"', begin + 1) + 1;
    return json.find_first_of(",}", begin);
}

// The times differ from run to run; everything else must not: each time
// field, its name included, becomes "#".
std::string without_times(std::string text) {
    for (const char* key : {"\"ms\":", "\"nps\":", "\"seconds\":"}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            const size_t end = value_end(text, at + std::strlen(key));
            text.replace(at, end - at, "#");
        }
    }
    return text;
}

// The raw value of "key" in one JSON line (a string keeps its quotes).
std::string field(const std::string& json, const std::string& key) {
    const std::string name = "\"" + key + "\":";
    const size_t at = json.find(name);
    if (at == std::string::npos) return "<absent>";
    const size_t begin = at + name.size();
    return json.substr(begin, value_end(json, begin) - begin);
}

std::string unquoted(const std::string& text) {
    return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
}

// Line numbers count the comment and the blank line. Worked out by hand
// from what the engine plays in each (its pinned searches): a7a8q, a8a1,
// e2e3 twice, d1d8, so solved 4 (lines 3, 5, 7, 8) of the 6 tests; line 9
// has none, line 10 names a move the mated side does not have, line 11 is
// a stalemate.
constexpr char HAND_COUNTED[] =
    "# hand-counted fixture\n"
    "\n"
    "8/P7/8/8/8/8/8/K6k w - - bm a8=Q; id \"promote\";\n"
    "8/P7/8/8/8/8/8/K6k w - - bm a8=N; id \"underpromote\";\n"
    "r5k1/8/8/8/8/8/5PPP/6K1 b - - bm Ra1#; id \"back rank\";\n"
    "8/8/4k3/8/2R5/8/4K3/8 w - - am Ke3; id \"avoid\";\n"
    "8/8/4k3/8/2R5/8/4K3/8 w - - 3 40 am Rc5 Rc6;\r\n"
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8# Rd7; am Kf1; c0 \"two; tests\";\n"
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - hmvc 7; c0 \"no test\";\n"
    "R5k1/5ppp/8/8/8/8/8/6K1 b - - bm Kf8;\n"
    "7k/5Q2/6K1/8/8/8/8/8 b - - id \"stalemate\"";

const char* const HAND_COUNTED_JSON[] = {
    R"({"line":3,"id":"promote","fen":"8/P7/8/8/8/8/8/K6k w - - 0 1","bestmove":"a7a8q","san":"a8=Q+","score":941,"depth":8,"nodes":147864,#,"bm":["a8=Q+"],"am":[],"solved":true})",
    R"({"line":4,"id":"underpromote","fen":"8/P7/8/8/8/8/8/K6k w - - 0 1","bestmove":"a7a8q","san":"a8=Q+","score":941,"depth":8,"nodes":147864,#,"bm":["a8=N"],"am":[],"solved":false})",
    R"({"line":5,"id":"back rank","fen":"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1","bestmove":"a8a1","san":"Ra1#","score":14985,"depth":8,"nodes":184573,#,"bm":["Ra1#"],"am":[],"solved":true})",
    R"({"line":6,"id":"avoid","fen":"8/8/4k3/8/2R5/8/4K3/8 w - - 0 1","bestmove":"e2e3","san":"Ke3","score":443,"depth":8,"nodes":372469,#,"bm":[],"am":["Ke3"],"solved":false})",
    R"({"line":7,"id":null,"fen":"8/8/4k3/8/2R5/8/4K3/8 w - - 3 40","bestmove":"e2e3","san":"Ke3","score":443,"depth":8,"nodes":372469,#,"bm":[],"am":["Rc5","Rc6+"],"solved":true})",
    R"({"line":8,"id":null,"fen":"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1","bestmove":"d1d8","san":"Rd8#","score":14985,"depth":8,"nodes":284783,#,"bm":["Rd8#","Rd7"],"am":["Kf1"],"solved":true})",
    R"({"line":9,"id":null,"fen":"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 7 1","bestmove":"b4f4","san":"Rxf4+","score":93,"depth":8,"nodes":352032,#,"bm":[],"am":[],"solved":null})",
    R"({"line":10,"error":"bm Kf8 matches no legal move"})",
    R"({"line":11,"id":"stalemate","fen":"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1","bestmove":"0000","san":null,"score":null,"depth":null,"nodes":0,#,"bm":[],"am":[],"solved":null})",
    R"({"summary":{"positions":8,"with_expectation":6,"solved":4,"skipped":1,"nodes":1862054,#,#}})",
};

std::string hand_counted_json() {
    std::string text;
    for (const char* line : HAND_COUNTED_JSON) text += std::string(line) + '\n';
    return text;
}

}  // namespace

TEST(ToolEpd, WritesEveryPositionInFileOrderWithTheSolvedCount) {
    const std::string path = fixture("hand", HAND_COUNTED);
    // One worker, and more workers than positions: the same lines in the same order.
    for (const char* workers : {"1", "3", "12"}) {
        const ProcessResult r = tool({"epd", path, "--json", "-j", workers});
        EXPECT_EQ(r.status, 1) << describe(r);  // line 10 was skipped
        EXPECT_EQ(without_times(r.out), hand_counted_json()) << "-j " << workers;
        EXPECT_EQ(r.err, "");  // no terminal, no progress
    }
    const ProcessResult table = tool({"epd", path, "-j", "2"});
    EXPECT_EQ(table.status, 1);
    const std::vector<std::string> rows = lines_of(table.out);
    ASSERT_EQ(rows.size(), 12u) << table.out;
    EXPECT_EQ(rows[0].rfind("  line  move", 0), 0u) << rows[0];
    // The milliseconds column, 8 wide, sits between the nodes and "solved".
    EXPECT_EQ(rows[3].substr(0, 48), "     5  a8a1   Ra1#      14985     8      184573") << rows[3];
    EXPECT_EQ(rows[3].substr(56), "  yes    bm Ra1#          back rank") << rows[3];
    EXPECT_EQ(rows[8], "    10  error: bm Kf8 matches no legal move");
    EXPECT_EQ(rows[10], "8 positions searched, 1 skipped; solved 4 of the 6 with bm or am");
    EXPECT_EQ(rows[11].rfind("1862054 nodes, ", 0), 0u) << rows[11];
    EXPECT_NE(rows[11].find(" nodes per second over 2 workers, wall time "), std::string::npos) << rows[11];
}

// The README's example file is the fixture above, line for line.
TEST(ToolEpd, ExampleFileGivesTheHandCountedResults) {
    const ProcessResult r = tool({"epd", ZELK_TEST_DATA "/example.epd", "--json"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(without_times(r.out), hand_counted_json());
}

// A sample searched both ways: each line of epd must equal zelk-tool
// search on the same position, to the node.
TEST(ToolEpd, AnswersAsZelkToolSearch) {
    const std::string epd_path = fixture("sample", HAND_COUNTED);
    const std::string lines_path = fixture("lines",
                                           "startpos moves f2f3 e7e5 g2g4 d8h4\n"
                                           "position fen 8/P7/8/8/8/8/8/K6k w - - 0 1 moves a1b2 h1g2  \n"
                                           "fen 8/8/4k3/8/2R5/8/4K3/8 w - - 0 1 moves c4c5 e6d6 e2e3\n"
                                           "fen 7K/8/k7/8/1p4P1/8/8/8 w - - 0 1\n");
    struct Run {
        std::string path;
        std::vector<std::string> extra;
        std::vector<std::string> search_lines;  // what zelk-tool search is given
    };
    const Run runs[] = {
        {epd_path, {}, {}},
        {lines_path, {"--lines"},
         {"startpos moves f2f3 e7e5 g2g4 d8h4", "fen 8/P7/8/8/8/8/8/K6k w - - 0 1 moves a1b2 h1g2",
          "fen 8/8/4k3/8/2R5/8/4K3/8 w - - 0 1 moves c4c5 e6d6 e2e3", "fen 7K/8/k7/8/1p4P1/8/8/8 w - - 0 1"}},
    };
    for (const Run& run : runs) {
        std::vector<std::string> args = {"epd", run.path, "--json", "-j", "2"};
        args.insert(args.end(), run.extra.begin(), run.extra.end());
        const ProcessResult r = tool(args);
        std::vector<std::string> results;
        for (const std::string& line : lines_of(r.out))
            if (field(line, "bestmove") != "<absent>") results.push_back(line);
        ASSERT_EQ(results.size(), run.extra.empty() ? 8u : 4u) << describe(r);
        for (size_t k = 0; k < results.size(); ++k) {
            const std::string& json = results[k];
            const std::string line = run.extra.empty() ? "fen " + unquoted(field(json, "fen")) : run.search_lines[k];
            const ProcessResult search = tool({"search", line});
            ASSERT_EQ(search.status, 0) << line << ' ' << describe(search);
            const std::string score = field(json, "score") == "null" ? "-" : field(json, "score");
            const std::string depth = field(json, "depth") == "null" ? "-" : field(json, "depth");
            EXPECT_EQ("depth " + depth + " score " + score + " bestmove " + unquoted(field(json, "bestmove")) +
                          " nodes " + field(json, "nodes") + "\n",
                      search.out)
                << line;
        }
    }
}

TEST(ToolEpd, PositionLinesNameTheSearchedPosition) {
    const std::string path = fixture("position_lines",
                                     "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f6e4 d2d4 d7d5\n");
    // Searched at depth 7 from the position after the last move, written back as FEN.
    const ProcessResult r = tool({"epd", path, "--lines", "--json"});
    EXPECT_EQ(r.status, 0) << describe(r);
    const std::string first = lines_of(r.out).at(0);
    EXPECT_EQ(field(first, "fen"), R"("r1bqkb1r/1pp2ppp/p1n5/3pp3/B2Pn3/5N2/PPP2PPP/RNBQ1RK1 w kq d6 0 1")");
    EXPECT_EQ(field(first, "id"), "null");
    EXPECT_EQ(field(first, "solved"), "null");
}

TEST(ToolEpd, ReportsBadLinesAndGoesOn) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case epd_cases[] = {
        {"8/P7/8/8/8/8/8/K6k w -", "expected the four FEN fields"},
        {"8/P7/8/8/8/8/8/K6k w - - id \"open;", "operation id: a string is not closed"},
        {"8/P7/8/8/8/8/8/K6k w - - 5bm a8=Q;", "expected an operation, found '5bm'"},
        {"8/P7/8/8/8/8/8/K6k w - - bm;", "bm names no move"},
        {"8/P7/8/8/8/8/8/K6k w - - id a b;", "id takes one operand"},
        {"8/P7/8/8/8/8/8/K6k w - - hmvc x;", "hmvc takes one number"},
        {"8/P7/8/8/8/8/8/K6k w - - bm Zz9;", "bm Zz9 is not a move in standard algebraic notation"},
        {"4k3/8/8/8/8/8/8/RN2KN2 w - - am Nd2;", "am Nd2 matches more than one legal move"},
        {"8/P7/8/8/8/8/8/K6k x - - bm a8=Q;", "the FEN is rejected"},
        {"k7/8/8/8/8/8/8/R5K1 w - -", "the side not to move is in check"},
        {"Pk6/8/8/8/8/8/8/K7 w - -", "a pawn stands on the first or last rank"},
        {"8/8/8/8/8/8/8/K1K4k w - -", "each side must have exactly one king"},
    };
    const Case lines_cases[] = {
        {"startpos moves e2e5", "the position line is rejected"},
        {"startpos moves", "the position line sets no position"},
        {"go", "expected 'startpos' or 'fen'"},
        {"fen 8/8/8/8/8/8/8/8 w - - 0 1", "each side must have exactly one king"},
    };
    for (const bool position_lines : {false, true}) {
        std::string text;
        std::string expected;
        int line = 0;
        for (const Case& c : position_lines ? std::vector<Case>(std::begin(lines_cases), std::end(lines_cases))
                                            : std::vector<Case>(std::begin(epd_cases), std::end(epd_cases))) {
            text += std::string(c.line) + '\n';
            expected += "{\"line\":" + std::to_string(++line) + ",\"error\":\"" + c.error + "\"}\n";
        }
        // The run goes on after them: a good line last.
        text += position_lines ? "fen 8/P7/8/8/8/8/8/K6k w - - 0 1\n" : "8/P7/8/8/8/8/8/K6k w - -\n";
        std::vector<std::string> args = {"epd", fixture("bad", text), "--json"};
        if (position_lines) args.push_back("--lines");
        const ProcessResult r = tool(args);
        EXPECT_EQ(r.status, 1) << describe(r);
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_EQ(out.size(), static_cast<size_t>(line) + 2) << r.out;
        std::string errors;
        for (int k = 0; k < line; ++k) errors += out[static_cast<size_t>(k)] + '\n';
        EXPECT_EQ(errors, expected);
        EXPECT_EQ(field(out[static_cast<size_t>(line)], "bestmove"), "\"a7a8q\"");
        EXPECT_EQ(field(out.back(), "skipped"), std::to_string(line));
    }
    // A file with nothing wrong exits with 0; an en passant note may stand
    // as a word of its own after its move.
    const ProcessResult clean =
        tool({"epd", fixture("clean", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6 e.p.; am e6;\n"), "--json"});
    EXPECT_EQ(clean.status, 0) << describe(clean);
    EXPECT_EQ(field(lines_of(clean.out).at(0), "bm"), R"(["exd6"])");
}

// Perft suites: "FEN ;D1 20 ;D2 400" lines are counted with the engine's
// perft, not searched; a line is solved when every counted depth is right,
// and --max-depth / --max-nodes leave deep counts out.
TEST(ToolEpd, ChecksPerftCounts) {
    const std::string path = fixture("perft",
                                     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20 ;D2 400 ;D3 8902\n"
                                     "4k3/8/8/8/8/8/8/4K2R w K - 0 1 ;D1 15 ;D2 67\n"
                                     "4k3/8/8/8/8/8/8/4K2R w K - ;D4 7059; id \"deep\";\n"
                                     "4k3/8/8/8/8/8/8/4K2R w K - ;D2 x\n"
                                     "4k3/8/8/8/8/8/8/4K2R w K - ;D17 1\n"
                                     "8/P7/8/8/8/8/8/K6k w - - ;D1 6 ;bm a8=Q\n");
    const ProcessResult r = tool({"epd", path, "--json", "-j", "2", "--max-depth", "3"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(without_times(r.out),
              R"({"line":1,"id":null,"fen":"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1","nodes":9322,#,"perft":[{"depth":1,"expected":20,"counted":20},{"depth":2,"expected":400,"counted":400},{"depth":3,"expected":8902,"counted":8902}],"solved":true})" "\n"
              R"({"line":2,"id":null,"fen":"4k3/8/8/8/8/8/8/4K2R w K - 0 1","nodes":81,#,"perft":[{"depth":1,"expected":15,"counted":15},{"depth":2,"expected":67,"counted":66}],"solved":false})" "\n"
              R"({"line":3,"id":"deep","fen":"4k3/8/8/8/8/8/8/4K2R w K - 0 1","nodes":0,#,"perft":[{"depth":4,"expected":7059,"counted":null}],"solved":null})" "\n"
              R"({"line":4,"error":"D2 takes one count"})" "\n"
              R"({"line":5,"error":"D17: perft depths go up to 16"})" "\n"
              R"({"line":6,"id":null,"fen":"8/P7/8/8/8/8/8/K6k w - - 0 1","bestmove":"a7a8q","san":"a8=Q+","score":941,"depth":8,"nodes":147871,#,"bm":["a8=Q+"],"am":[],"perft":[{"depth":1,"expected":6,"counted":7}],"solved":false})" "\n"
              R"({"summary":{"positions":4,"with_expectation":3,"solved":1,"skipped":2,"nodes":157274,#,#}})" "\n");
    // The table names a wrong count and a skipped one; a line with bm and
    // counts is solved only when both hold.
    const ProcessResult table = tool({"epd", path, "--max-nodes", "1000"});
    const std::vector<std::string> rows = lines_of(table.out);
    ASSERT_EQ(rows.size(), 9u) << table.out;
    EXPECT_EQ(rows[1].substr(56), "  yes    perft D1 D2 D3 skipped -") << rows[1];
    EXPECT_EQ(rows[2].substr(56), "  no     perft D1 D2 got 66 not 67 -") << rows[2];
    EXPECT_EQ(rows[6].substr(0, 48), "     6  a7a8q  a8=Q+       941     8      147871") << rows[6];
    EXPECT_EQ(rows[6].substr(56), "  no     bm a8=Q+ perft D1 got 7 not 6 -") << rows[6];
    EXPECT_EQ(rows[7], "4 positions searched, 2 skipped; solved 1 of the 3 with bm, am or perft counts");
}

// The project's own suite, at its cheap depths, in one command (its last
// line has one count alone, over the bound).
TEST(ToolEpd, ChecksThePerftSuite) {
    const ProcessResult r = tool({"epd", ZELK_TEST_DATA "/perft.epd", "--json", "-j", "4", "--max-nodes", "100000"});
    EXPECT_EQ(r.status, 0) << describe(r);
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 129u) << r.out;
    EXPECT_EQ(field(out.back(), "positions"), "128");
    EXPECT_EQ(field(out.back(), "with_expectation"), "127");
    EXPECT_EQ(field(out.back(), "solved"), "127");
}

// Every count of the suite, 4.8 billion leaves (about 30 s of one core).
// Not in the sanitizer build, where it would take most of an hour: the deep
// perft counts are the engine's perft, which the quick suite checks there.
TEST(SlowToolEpd, ChecksEveryCountOfThePerftSuite) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow instrumented";
#endif
    const ProcessResult r = run_process(ZELK_TOOL_BINARY, {"epd", ZELK_TEST_DATA "/perft.epd", "-j", "4"}, "", 600000);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_NE(r.out.find("\n128 positions searched, 0 skipped; solved 128 of the 128 with bm, am or perft counts\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n4805793839 nodes, "), std::string::npos) << r.out;
}

// Ids and error texts are bytes of the file: in the table, a control
// character (ESC, CR, a C1 control) or a broken UTF-8 sequence is written
// as \xNN, so none reaches the terminal; good UTF-8 passes.
TEST(ToolEpd, TableShowsNoRawControlBytes) {
    const std::string path = fixture("bytes",
                                     "8/P7/8/8/8/8/8/K6k w - - id \"\x1b[2Jred\r\";\n"
                                     "8/P7/8/8/8/8/8/K6k w - - id \"caf\xc3\xa9 \xff\xc3 \xc2\x9b\";\n"
                                     "8/P7/8/8/8/8/8/K6k w - - bm \x1b[2J;\n");
    const ProcessResult r = tool({"epd", path});
    const std::vector<std::string> rows = lines_of(r.out);
    ASSERT_EQ(rows.size(), 6u) << r.out;
    EXPECT_EQ(rows[1].substr(rows[1].rfind("  ")), "  \\x1b[2Jred\\x0d") << rows[1];
    const std::string id = "caf\xc3\xa9 \\xff\\xc3 \\xc2\\x9b";
    EXPECT_EQ(rows[2].substr(rows[2].size() - id.size()), id) << rows[2];
    EXPECT_EQ(rows[3], "     3  error: bm \\x1b[2J is not a move in standard algebraic notation") << rows[3];
    // JSON escapes them its own way.
    const ProcessResult json = tool({"epd", path, "--json"});
    EXPECT_EQ(field(lines_of(json.out).at(0), "id"), "\"\\u001b[2Jred\\r\"");
}

// The test hook makes the worker that is handed line 2 abort: that line is
// reported, the others are searched (a new worker takes over when -j 1),
// and the run neither hangs nor claims success.
TEST(ToolEpd, ReportsAWorkerThatDies) {
    const std::string path = fixture("dies",
                                     "8/P7/8/8/8/8/8/K6k w - - id \"a\";\n"
                                     "r5k1/8/8/8/8/8/5PPP/6K1 b - - id \"b\";\n"
                                     "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - id \"c\";\n");
    setenv("ZELK_TOOL_EPD_TEST_ABORT_LINE", "2", 1);
    for (const char* workers : {"1", "2"}) {
        const ProcessResult r = tool({"epd", path, "--json", "-j", workers});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << describe(r);
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_EQ(out.size(), 4u) << r.out;
        EXPECT_EQ(field(out[0], "id"), "\"a\"");
        // abort() ends a Windows process with status 3.
        EXPECT_EQ(out[1], testing_windows_build()
                              ? R"x({"line":2,"error":"the worker process searching this position exited with status 3"})x"
                              : R"x({"line":2,"error":"the worker process searching this position was killed by signal 6 (Aborted)"})x");
        EXPECT_EQ(field(out[2], "id"), "\"c\"");
        EXPECT_EQ(field(out[3], "skipped"), "1");
    }
    unsetenv("ZELK_TOOL_EPD_TEST_ABORT_LINE");
}

// The shares of a file, joined in order, are the whole file's lines, each
// line in exactly one share; each share ends with its own summary.
// A worker that stops (the test hook stops it as SIGSTOP would) is given
// up after the time limit: its line says so, a new worker takes over and
// the run ends. The lines are cheap perft counts, done well within the
// limit also in a sanitizer build.
TEST(ToolEpd, GivesUpAWorkerThatGivesNoAnswer) {
    const std::string path = fixture("stops",
                                     "8/P7/8/8/8/8/8/K6k w - - ;D1 7; id \"a\";\n"
                                     "r5k1/8/8/8/8/8/5PPP/6K1 b - - ;D1 17; id \"b\";\n"
                                     "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - ;D1 20; id \"c\";\n");
    setenv("ZELK_TOOL_EPD_TEST_STOP_LINE", "2", 1);
    for (const char* workers : {"1", "2"}) {
        const ProcessResult r = tool({"epd", path, "--json", "-j", workers, "--time-limit", "1"});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << describe(r);
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_EQ(out.size(), 4u) << r.out;
        EXPECT_EQ(field(out[0], "id"), "\"a\"");
        EXPECT_EQ(out[1], R"({"line":2,"error":"the worker gave no answer within 1 s"})");
        EXPECT_EQ(field(out[2], "id"), "\"c\"");
        EXPECT_EQ(field(out[3], "skipped"), "1");
    }
    unsetenv("ZELK_TOOL_EPD_TEST_STOP_LINE");
}

namespace {

// The processes whose parent is pid, from /proc.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = readdir(proc)) {
        const pid_t candidate = std::atoi(entry->d_name);
        if (candidate <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            children.push_back(candidate);
    }
    closedir(proc);
    return children;
}

// A process that has ended: gone, or a zombie nobody has reaped yet.
bool has_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
}

// Starts zelk-tool epd on FILE with two workers, output to /dev/null, and
// waits until both workers run; their ids are put in workers.
pid_t start_epd_with_workers(const std::string& path, std::vector<pid_t>& workers) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(ZELK_TOOL_BINARY, ZELK_TOOL_BINARY, "epd", path.c_str(), "-j", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int tries = 0; tries < 500 && workers.size() < 2; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        workers = children_of(pid);
    }
    return pid;
}

bool all_end_within(const std::vector<pid_t>& pids, int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
        bool ended = true;
        for (const pid_t pid : pids) ended = ended && has_ended(pid);
        if (ended) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// SIGTERM or SIGINT sent to the parent alone reaches its workers: the tool
// ends by that signal and no worker outlives it, not even one that has
// stopped. When the parent is killed outright, the workers die with it.
TEST(ToolEpd, WorkersEndWithTheirParent) {
    // One worker is stopped from outside; the other searches on.
    std::string text;
    for (int k = 0; k < 20; ++k) text += "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 0 8\n";
    const std::string path = fixture("signals", text);
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        std::vector<pid_t> workers;
        const pid_t pid = start_epd_with_workers(path, workers);
        ASSERT_EQ(workers.size(), 2u) << "signal " << signal;
        ASSERT_EQ(kill(workers[0], SIGSTOP), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << " status " << status;
        if (signal == SIGKILL) {
            EXPECT_TRUE(all_end_within(workers, 2000)) << "the workers outlived a killed parent";
        } else {
            // Ended before the parent was.
            EXPECT_TRUE(all_end_within(workers, 0)) << "a worker outlived its parent after signal " << signal;
        }
        for (const pid_t worker : workers) (void)kill(worker, SIGKILL);  // none should be left to kill
    }
}

TEST(ToolEpd, SharesJoinBackInOrder) {
    const std::string path = fixture("shares", HAND_COUNTED);
    std::string joined;
    for (const char* share : {"1/3", "2/3", "3/3"}) {
        const ProcessResult r = tool({"epd", path, "--json", "--shard", share});
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_GE(out.size(), 2u) << share << ' ' << describe(r);
        EXPECT_EQ(out.back().rfind("{\"summary\":", 0), 0u);
        for (size_t k = 0; k + 1 < out.size(); ++k) joined += out[k] + '\n';
    }
    const std::string whole = hand_counted_json();
    EXPECT_EQ(without_times(joined), whole.substr(0, whole.rfind("{\"summary\"")));
    // More shares than lines: some shares are empty, none fails.
    const ProcessResult empty = tool({"epd", path, "--json", "--shard", "1/20"});
    EXPECT_EQ(empty.status, 0) << describe(empty);
    EXPECT_EQ(without_times(empty.out),
              "{\"summary\":{\"positions\":0,\"with_expectation\":0,\"solved\":0,\"skipped\":0,\"nodes\":0,#,#}}\n");
}

// epd-join checks each share whole before it writes anything: joined, the
// shares equal the run of the whole file but for the times; a share cut
// short, out of place or with a line missing is named and nothing written.
TEST(ToolEpd, JoinChecksEverySharePiece) {
    const std::string path = fixture("join", HAND_COUNTED);
    std::vector<std::string> shares;
    for (const char* share : {"1/3", "2/3", "3/3"}) {
        const ProcessResult r = tool({"epd", path, "--json", "--shard", share});
        ASSERT_EQ(r.err, "") << describe(r);
        shares.push_back(r.out);
    }
    const auto share_files = [&](const std::vector<std::string>& texts) {
        std::vector<std::string> args = {"epd-join", path};
        for (size_t k = 0; k < texts.size(); ++k) args.push_back(fixture("share" + std::to_string(k + 1), texts[k]));
        return args;
    };
    const ProcessResult joined = tool(share_files(shares));
    EXPECT_EQ(joined.status, 1) << describe(joined);  // line 10 was skipped, as in the whole run
    EXPECT_EQ(without_times(joined.out), hand_counted_json());
    EXPECT_EQ(joined.err, "");

    const std::string second = shares[1];
    const size_t second_line = second.find('\n') + 1;  // the share holds lines 6, 7 and 8
    const size_t summary = second.rfind("{\"summary\"");
    struct Broken {
        std::vector<std::string> shares;
        const char* error;
    };
    const Broken cases[] = {
        {{shares[0], second.substr(0, summary), shares[2]}, "share 2/3 (#) has no summary line: its run did not finish"},
        {{shares[0], second.substr(0, summary + 5), shares[2]}, "share 2/3 (#) ends in the middle of a line"},
        {{shares[0], second.substr(0, second_line) + second.substr(second.find('\n', second_line) + 1), shares[2]},
         "share 2/3 (#): holds line 8 where line 7 of the file should be (was it made from this file with --shard 2/3?)"},
        {{shares[0], shares[2], shares[1]},
         "share 2/3 (#): holds line 9 where line 6 of the file should be (was it made from this file with --shard 2/3?)"},
        {{shares[0], second.substr(0, second_line) + second.substr(summary), shares[2]},
         "share 2/3 (#): line 7 of the file is missing"},
        {{shares[0], second + "{\"line\":1}\n", shares[2]}, "share 2/3 (#): there is more after its summary line"},
        {{shares[0], "6  error: x\n" + second, shares[2]}, "share 2/3 (#): a line is not a JSON result of zelk-tool epd --json"},
        {{shares[0].substr(0, shares[0].rfind("{\"summary\"")) + second.substr(0, second_line) +
              shares[0].substr(shares[0].rfind("{\"summary\"")),
          second, shares[2]},
         "share 1/3 (#): holds line 6 where its summary should be (was it made from this file with --shard 1/3?)"},
    };
    for (const Broken& c : cases) {
        const ProcessResult r = tool(share_files(c.shares));
        EXPECT_EQ(r.status, 2) << c.error << ' ' << describe(r);
        EXPECT_EQ(r.out, "");
        // The share's file name is the fixture's; the rest is fixed.
        std::string err = r.err;
        const size_t open = err.find(" (");
        if (open != std::string::npos) err.replace(open + 2, err.find(')', open) - open - 2, "#");
        EXPECT_EQ(err, std::string("zelk-tool: epd-join: ") + c.error + "\n");
    }
}

TEST(ToolEpd, BadArgumentsExitWithTwoAndOneLine) {
    const std::string path = fixture("args", "8/P7/8/8/8/8/8/K6k w - -\n");
    const std::vector<std::string> cases[] = {
        {"epd"},
        {"epd", testing::TempDir() + "zelk_epd_no_such_file"},
        {"epd", path, "-j", "0"},
        {"epd", path, "-j"},
        {"epd", path, "--shard", "4/3"},
        {"epd", path, "--shard", "0/3"},
        {"epd", path, "--shard", "2"},
        {"epd", path, "--frob"},
        {"epd", path, "--time-limit"},
        {"epd", path, "--time-limit", "-1"},
        {"epd", path, "--max-depth", "17"},
        {"epd", path, "--max-nodes", "0"},
        {"epd-join", path},
        {"epd-join", testing::TempDir() + "zelk_epd_no_such_file", path},
        {"epd-join", path, testing::TempDir() + "zelk_epd_no_such_file"},
        {"epd", path, path},
    };
    for (const std::vector<std::string>& args : cases) {
        const ProcessResult r = tool(args);
        EXPECT_EQ(r.status, 2) << args.back() << ' ' << describe(r);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("zelk-tool: ", 0), 0u) << r.err;
    }
}

// On a terminal, standard error shows "done / total" with the rate and the
// time left, and the line is cleared before the summary.
TEST(ToolEpd, ShowsProgressOnATerminal) {
    const std::string path = fixture("tty", HAND_COUNTED);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(ZELK_TOOL_BINARY, ZELK_TOOL_BINARY, "epd", path.c_str(), "-j", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(got));
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Two workers can finish in the same poll, so the first count shown may
    // be 2 rather than 1.
    const size_t progress = seen.find("\repd: ");
    ASSERT_NE(progress, std::string::npos) << seen;
    EXPECT_NE(seen.find("/8 done, ", progress), std::string::npos) << seen;
    EXPECT_NE(seen.find(" positions/s, ", progress), std::string::npos) << seen;
    EXPECT_NE(seen.find(" left", progress), std::string::npos) << seen;
    EXPECT_NE(seen.find("\repd: 8/8 done, "), std::string::npos) << seen;
    EXPECT_NE(seen.find("solved 4 of the 6 with bm or am"), std::string::npos) << seen;
}
