// UCI dialogues: each case of tests/data/uci_dialogues.txt is piped into the
// built zelk, each of tests/data/zelk_uci_dialogues.txt into zelk-uci, and
// the exact stdout bytes, an empty stderr and the exit status are checked;
// against a Windows build (ZELK_TEST_WINDOWS), also with CR LF line ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

struct Dialogue {
    std::string binary;    // the program the case runs
    std::string table;     // the file it comes from
    std::string name;
    std::string input;
    std::string output;
    std::string windows_output;  // the Windows build's output, where it differs
    bool has_windows_output = false;
    int status = 0;
    bool closed = false;   // the program's standard output is closed at once
    int line = 0;          // where the case starts in the file
    std::string error;     // a parse error, reported as a failing case
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// In an expected output, \# stands for any decimal number (times, speeds).
constexpr char ANY_NUMBER = '\x01';

// Decodes the escapes of a field: \n \t \r \0 \\ \xNN, \# (ANY_NUMBER),
// and {{N:text}} for text (itself escaped) repeated N times.
bool decode(const std::string& text, std::string& bytes, std::string& error) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' && text.compare(i, 2, "{{") == 0) {
            const size_t colon = text.find(':', i);
            const size_t close = text.find("}}", i);
            if (colon == std::string::npos || close == std::string::npos || colon > close) {
                error = "unclosed {{N:text}}";
                return false;
            }
            const long count = std::strtol(text.c_str() + i + 2, nullptr, 10);
            std::string unit;
            if (count <= 0 || !decode(text.substr(colon + 1, close - colon - 1), unit, error)) {
                if (error.empty()) error = "bad repeat count";
                return false;
            }
            for (long k = 0; k < count; ++k) bytes += unit;
            i = close + 1;
            continue;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i == text.size()) {
            error = "a lone backslash ends the field";
            return false;
        }
        switch (text[i]) {
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case 'r': bytes += '\r'; break;
            case '0': bytes += '\0'; break;
            case '\\': bytes += '\\'; break;
            case '#': bytes += ANY_NUMBER; break;
            case 'x': {
                const int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
                const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "\\x needs two hex digits";
                    return false;
                }
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + text[i];
                return false;
        }
    }
    return true;
}

std::vector<Dialogue> load_dialogues(const std::string& table, const std::string& binary) {
    const std::string path = std::string(ZELK_TEST_DATA) + "/" + table;
    std::ifstream file(path);
    std::vector<Dialogue> cases;
    auto fail = [&](int line, const std::string& what) {
        Dialogue bad;
        bad.table = table;
        bad.name = "file_error_" + std::to_string(cases.size()) + "_line_" + std::to_string(line);
        bad.line = line;
        bad.error = path + ":" + std::to_string(line) + ": " + what;
        cases.push_back(bad);
    };
    if (!file) {
        fail(0, "cannot open");
        return cases;
    }
    std::string text;
    int number = 0;
    bool ended = false;
    bool open = false;
    while (std::getline(file, text)) {
        ++number;
        if (ended) {
            if (!text.empty()) fail(number, "text after the end line");
            continue;
        }
        if (text == "end") {
            ended = true;
            continue;
        }
        if (text.empty() || text[0] == '#') {
            open = false;
            continue;
        }
        const size_t colon = text.find(':');
        if (colon == std::string::npos) {
            fail(number, "a line that is no field (key: value)");
            continue;
        }
        const std::string key = text.substr(0, colon);
        std::string value = text.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (key == "name") {
            Dialogue d;
            d.binary = binary;
            d.table = table;
            d.name = value;
            d.line = number;
            for (const char ch : value)
                if (!isalnum(static_cast<unsigned char>(ch)) && ch != '_') fail(number, "name must be A-Za-z0-9_");
            for (const Dialogue& other : cases)
                if (other.name == value) fail(number, "duplicate name " + value);
            cases.push_back(d);
            open = true;
            continue;
        }
        if (!open) {
            fail(number, "a field outside a case (start one with name:)");
            continue;
        }
        Dialogue& d = cases.back();
        std::string error;
        if (key == "in" || key == "out") {
            std::string bytes;
            if (!decode(value, bytes, error)) fail(number, error);
            if (key == "in" && bytes.find(ANY_NUMBER) != std::string::npos) fail(number, "\\# in an input");
            (key == "in" ? d.input : d.output) += bytes;
        } else if (key == "windows-out") {
            std::string bytes;
            if (!decode(value, bytes, error)) fail(number, error);
            d.windows_output += bytes;
            d.has_windows_output = true;
        } else if (key == "status") {
            d.status = std::atoi(value.c_str());
        } else if (key == "closed") {
            d.closed = value == "yes";
        } else {
            fail(number, "unknown field " + key);
        }
    }
    if (!ended) fail(number, "no end line: the file is truncated");
    return cases;
}

// 1 when out equals expected, each ANY_NUMBER of expected matching one or
// more decimal digits.
bool matches(const std::string& out, const std::string& expected) {
    size_t o = 0;
    for (const char c : expected) {
        if (c == ANY_NUMBER) {
            const size_t digits_at = o;
            while (o < out.size() && out[o] >= '0' && out[o] <= '9') ++o;
            if (o == digits_at) return false;
        } else {
            if (o == out.size() || out[o] != c) return false;
            ++o;
        }
    }
    return o == out.size();
}

// zelk-uci's progress lines ("info currmove ...", and "info depth D nodes
// ..." without a score) come only after a search's first second, so how
// many there are depends on the machine: the tables leave them out and the
// SearchThread tests check them.
std::string without_progress(const std::string& out) {
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(start, end - start);
        const bool progress = line.rfind("info currmove ", 0) == 0 ||
                              (line.rfind("info depth ", 0) == 0 && line.find(" score ") == std::string::npos);
        if (!progress) kept += line;
        start = end;
    }
    return kept;
}

// Printable form of bytes for failure messages.
std::string shown(const std::string& bytes) {
    std::string s;
    for (const char c : bytes) {
        if (c == '\n') s += "\\n\n";
        else if (c == '\r') s += "\\r";
        else if (c == '\t') s += "\\t";
        else if (c == '\0') s += "\\0";
        else if (c == ANY_NUMBER) s += "\\#";
        else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            s += hex;
        } else s += c;
    }
    return s.size() > 4000 ? s.substr(0, 4000) + "..." : s;
}

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Dialogue& d, std::ostream* os) { *os << d.name << " (line " << d.line << ")"; }

class Dialogues : public testing::TestWithParam<Dialogue> {};

// The Windows build takes a CR LF line end as one line end, so where the
// CR would otherwise end a word ("go\r") its replies differ.
const std::string& expected_output(const Dialogue& d) {
    return testing_windows_build() && d.has_windows_output ? d.windows_output : d.output;
}

void expect_replies(const Dialogue& d, const std::string& input) {
    ASSERT_TRUE(d.error.empty()) << d.error;
    // Generous: a depth-7 search takes about 2 s optimised and 20 s in a
    // sanitizer build; only a hang should run into it.
    const ProcessResult r = run_process(d.binary, {}, input, 180000, d.closed);
    SCOPED_TRACE("tests/data/" + d.table + ":" + std::to_string(d.line));
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    const std::string out = d.binary == ZELK_UCI_BINARY ? without_progress(r.out) : r.out;
    const std::string& expected = expected_output(d);
    EXPECT_TRUE(matches(out, expected)) << "output:\n" << shown(r.out) << "\nexpected:\n" << shown(expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, d.status);
}

TEST_P(Dialogues, ExactReplies) { expect_replies(GetParam(), GetParam().input); }

// The same input with every LF line end written as CR LF, as Windows GUIs
// send it: the Windows build answers as to LF (cases that already hold CR
// LF keep it). Off Windows a CR is an ordinary character, and the suite
// has no cases.
class CrLfDialogues : public testing::TestWithParam<Dialogue> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CrLfDialogues);

TEST_P(CrLfDialogues, ExactReplies) {
    const std::string& input = GetParam().input;
    std::string crlf;
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')) crlf += '\r';
        crlf += input[i];
    }
    expect_replies(GetParam(), crlf);
}

std::vector<Dialogue> windows_only(std::vector<Dialogue> cases) {
    if (!testing_windows_build()) cases.clear();
    return cases;
}

// A reader that takes the first reply line and goes away, as `zelk | head -c
// 10` does: the next replies go to a closed pipe and are lost, and the engine
// still reads its input to the end and exits with 0 rather than by SIGPIPE.
TEST(DialogueReader, GoneReaderLeavesExitStatusZero) {
    LineChild engine;
    ASSERT_TRUE(start_child(engine, ZELK_BINARY, {}));
    ASSERT_TRUE(send_text(engine, "uci\n"));
    std::string line;
    ASSERT_TRUE(read_line(engine, line, 20000));
    EXPECT_EQ(line, "id name ZELK 0.3a QO");
    close(engine.from_child);
    engine.from_child = -1;
    ASSERT_TRUE(send_text(engine, "uci\nisready\n"));
    const int status = end_child(engine, 20000);
    ASSERT_NE(status, -1) << "the engine did not end";
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string case_name(const testing::TestParamInfo<Dialogue>& param_info) { return param_info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, Dialogues, testing::ValuesIn(load_dialogues("uci_dialogues.txt", ZELK_BINARY)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(StandardTable, Dialogues,
                         testing::ValuesIn(load_dialogues("zelk_uci_dialogues.txt", ZELK_UCI_BINARY)), case_name);
INSTANTIATE_TEST_SUITE_P(Table, CrLfDialogues,
                         testing::ValuesIn(windows_only(load_dialogues("uci_dialogues.txt", ZELK_BINARY))), case_name);
INSTANTIATE_TEST_SUITE_P(StandardTable, CrLfDialogues,
                         testing::ValuesIn(windows_only(load_dialogues("zelk_uci_dialogues.txt", ZELK_UCI_BINARY))),
                         case_name);

}  // namespace
