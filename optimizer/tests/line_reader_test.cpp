/*
 * Checks how input is cut into lines: what ends a line, how long one may be, and that the result
 * does not depend on how the source splits its bytes. A helper fetches until the reader gives
 * something other than a whole line and collects the results, which are compared with tables for
 * the normal mode and for long lines taken whole. Further tests fetch directly, to cover many
 * refills and to tell a read error from a plain end.
 */
#include "brindle/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle {
namespace {

// The text is a copy, so it does not depend on the reader and source, which are gone when read_all
// returns.
struct Got {
    FetchResult result;
    std::string line;
    bool operator==(const Got&) const = default;
};

// Lets the test library print a failed comparison readably; it finds this by the argument's type,
// so it must stay in the namespace of Got.
std::ostream& operator<<(std::ostream& os, const Got& got) {
    return os << static_cast<int>(got.result) << ":\"" << got.line << "\"";
}

// Every result up to and including the first that is not a whole line.
std::vector<Got> read_all(std::string_view input, std::size_t chunk, bool whole = false) {
    MemorySource source(input, chunk);
    LineReader reader(source);
    // Set before the first fetch, so that the mode holds for the whole input.
    reader.take_long_lines(whole);
    std::vector<Got> got;
    for (;;) {
        std::string_view line;
        const FetchResult result = fetch_line(reader, line);
        // The last result carries text too: End gives an unterminated last line, and TooLong gives
        // the first 1024 characters of the line.
        got.push_back({result, std::string(line)});
        if (result != FetchResult::Line && result != FetchResult::Long) return got;
    }
}

constexpr auto L = FetchResult::Line;
constexpr auto E = FetchResult::End;
constexpr auto T = FetchResult::TooLong;
constexpr auto G = FetchResult::Long;

struct Case {
    const char* name;
    std::string input;
    std::vector<Got> want;
};

// A line may have 1023 characters, not counting the CRs that belong to its end. Whether a CR
// belongs there is known only from what follows the run: 1023 characters, 3000 CRs and LF make a
// good line, but 1000 characters and 3000 CRs before a "z" are too long, and the text given is
// 1000 characters plus 24 CRs, 1024 in all.
std::vector<Case> cases() {
    using namespace std::string_literals;
    const std::string a1023(1023, 'a');
    const std::string a1024(1024, 'a');
    return {
        {"empty input", "", {{E, ""}}},
        {"LF", "a\nb\n", {{L, "a"}, {L, "b"}, {E, ""}}},
        {"CR LF", "a\r\nb\r\n", {{L, "a"}, {L, "b"}, {E, ""}}},
        {"NUL ends a line", "a\0b\n"s, {{L, "a"}, {L, "b"}, {E, ""}}},
        {"lone CR stays in the text", "a\rb\n", {{L, "a\rb"}, {E, ""}}},
        {"CRs before a line end belong to it",
         "a\r\r\nb\r\r\r\n\r\n",
         {{L, "a"}, {L, "b"}, {L, ""}, {E, ""}}},
        {"CR then NUL", "a\r\0b\r\r\0"s, {{L, "a"}, {L, "b"}, {E, ""}}},
        {"CRs inside a line stay", "a\r\rb\r\n", {{L, "a\r\rb"}, {E, ""}}},
        {"CRs as the last bytes", "a\nb\r\r", {{L, "a"}, {E, "b"}}},
        {"CRs alone at the end", "a\n\r", {{L, "a"}, {E, ""}}},
        {"unterminated last line", "a\nlast", {{L, "a"}, {E, "last"}}},
        {"empty lines", "\n\r\n\n", {{L, ""}, {L, ""}, {L, ""}, {E, ""}}},
        {"1023 characters", a1023 + "\nz\n", {{L, a1023}, {L, "z"}, {E, ""}}},
        {"1023 characters and CR LF", a1023 + "\r\nz\n", {{L, a1023}, {L, "z"}, {E, ""}}},
        {"1024 characters then LF", a1024 + "\nz\n", {{T, a1024}}},
        {"1023 characters then a lone CR", a1023 + "\rz\n", {{T, a1023 + "\r"}}},
        {"long line after a short one", "ok\n" + a1024 + "b", {{L, "ok"}, {T, a1024}}},
        {"a run of CRs across the limit ends the line",
         a1023 + std::string(3000, '\r') + "\nz\n",
         {{L, a1023}, {L, "z"}, {E, ""}}},
        {"a run of CRs across the limit before a character",
         std::string(1000, 'a') + std::string(3000, '\r') + "z\n",
         {{T, std::string(1000, 'a') + std::string(24, '\r')}}},
    };
}

// With long lines taken whole, a line of any length is a line, and the buffer grows for it.
std::vector<Case> whole_cases() {
    // Both lengths are far over 1023, so such lines come back as Long. A long last line without a
    // line end is still End, with all its 5000 characters.
    const std::string a5000(5000, 'a');
    const std::string b300k(300000, 'b');
    return {
        {"5000 characters", "x\n" + a5000 + "\nz\n", {{L, "x"}, {G, a5000}, {L, "z"}, {E, ""}}},
        {"300000 characters and CR LF",
         b300k + "\r\n" + a5000 + "\n",
         {{G, b300k}, {G, a5000}, {E, ""}}},
        {"1024 characters", std::string(1024, 'a') + "\n", {{G, std::string(1024, 'a')}, {E, ""}}},
        {"a long last line", "x\n" + a5000, {{L, "x"}, {E, a5000}}},
        {"a long line with CRs in it and after it",
         a5000 + "\r" + a5000 + "\r\r\n",
         {{G, a5000 + "\r" + a5000}, {E, ""}}},
    };
}

TEST(LineReader, LineEndsAndLimits) {
    // Small chunks put every refill boundary inside a line end at least once.
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1 << 20}}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(read_all(c.input, chunk), c.want);
        }
    }
}

TEST(LineReader, LongLinesTakenWhole) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{777}, std::size_t{1 << 20}}) {
        for (const Case& c : whole_cases()) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(read_all(c.input, chunk, true), c.want);
        }
        // Lines of up to 1023 characters are read as they are without it.
        for (const Case& c : cases()) {
            // These rows would give Long in this mode. Looking at the last result is enough, as
            // reading stops at TooLong; each row has at least one result, so back() is valid.
            if (c.want.back().result == T) continue;
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(read_all(c.input, chunk, true), c.want);
        }
    }
}

// Lines of changing length, with LF and CR LF in turn, meet the 4093-byte chunks at shifting
// places. The first wrong line ends the test, because every later one would probably be wrong too.
TEST(LineReader, ManyLinesAcrossRefills) {
    std::string input;
    for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    MemorySource source(input, 4093);
    LineReader reader(source);
    std::string_view line;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(fetch_line(reader, line), FetchResult::Line);
        ASSERT_EQ(line, "line " + std::to_string(i));
    }
    EXPECT_EQ(fetch_line(reader, line), FetchResult::End);
    // End alone does not tell a complete input from a broken one; failed() does.
    EXPECT_FALSE(reader.failed());
}

// Gives two lines' worth of text once, the second without a line end, and then a read error on
// each further call.
class FailingSource final : public Source {
public:
    std::ptrdiff_t read(char* into, std::size_t capacity) override {
        if (served_) return -1;
        served_ = true;
        const std::string_view text = "a\nb";
        const std::size_t n = text.size() < capacity ? text.size() : capacity;
        text.copy(into, n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    bool served_ = false;
};

TEST(LineReader, ReadErrorEndsTheInputAndIsReported) {
    FailingSource source;
    LineReader reader(source);
    std::string_view line;
    EXPECT_EQ(fetch_line(reader, line), FetchResult::Line);
    // The first line is complete before the error is met, so it must come out with no failure
    // reported yet. The second fetch needs more bytes for "b", runs into the error and ends the
    // input.
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(fetch_line(reader, line), FetchResult::End);
    EXPECT_TRUE(reader.failed());
}

} // namespace
} // namespace brindle
