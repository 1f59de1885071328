/*
 * Checks that a Comparison gives the right verdict however the reading of the input and the
 * writing of the output are interleaved. The helper pulls input through the comparison's source
 * and pushes output into its sink in turns, then calls finish() for the verdict and asks for the
 * line of the first difference. One test leaves the end of the input for finish() to read.
 */
#include "brindle/check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace brindle {
namespace {

struct Verdict {
    bool same;
    std::int64_t line;
};

// Reads `read_first` bytes of the input, then writes the output and reads the rest in turns of
// `step` bytes, as a run may; a run that stops early leaves the last `unread` bytes to finish().
Verdict compare(std::string_view input, std::string_view output, std::size_t step,
                std::size_t read_first, std::size_t unread = 0) {
    MemorySource memory(input);
    Comparison comparison(memory);
    std::string block(step, '\0');
    std::size_t read = 0;
    const auto read_some = [&](std::size_t most) {
        // The sizes are unsigned, so this must come before the subtraction: a sum past the input's
        // size would wrap to a huge count.
        if (read + unread >= input.size()) return;
        const std::size_t want = std::min(most, input.size() - unread - read);
        if (want == 0) return;
        read += static_cast<std::size_t>(comparison.source().read(block.data(), want));
    };
    read_some(read_first);
    for (std::size_t at = 0; at < output.size(); at += step) {
        comparison.sink().write(output.data() + at, std::min(step, output.size() - at));
        read_some(step);
    }
    while (read + unread < input.size()) read_some(step);
    const bool same = comparison.finish();
    return {same, comparison.difference_line()};
}

TEST(Comparison, FindsTheLineOfTheFirstDifference) {
    struct Case {
        const char* name;
        std::string input, output;
        bool same;
        std::int64_t line;
    };
    const Case cases[] = {
        {"same", "a\nb\n", "a\nb\n", true, 0},
        {"both empty", "", "", true, 0},
        {"a byte of the second line", "a\nbc\n", "a\nbd\n", false, 2},
        {"the line end of the first", "ab\nc\n", "abx\nc\n", false, 1},
        {"NUL ends a line too", std::string("a\0b\0c\n", 6), std::string("a\0b\0d\n", 6), false, 3},
        {"output longer: past the end of the input", "a\nb\n", "a\nb\n\n", false, 3},
        {"input longer", "a\nb\n\nc\n", "a\nb\n\n", false, 4},
        {"output empty", "x\n", "", false, 1},
        {"input empty", "", "x\n", false, 1},
    };
    for (const Case& c : cases) {
        for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{64}}) {
            for (const std::size_t first : {std::size_t{0}, std::size_t{3}, std::size_t{100}}) {
                SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(step) +
                             ", read first " + std::to_string(first));
                const Verdict verdict = compare(c.input, c.output, step, first);
                EXPECT_EQ(verdict.same, c.same);
                if (!c.same) {
                    EXPECT_EQ(verdict.line, c.line);
                }
            }
        }
    }
}

// A run that ends at an over-long line leaves input unread, which the check reads itself.
TEST(Comparison, ReadsWhatTheRunLeft) {
    const Verdict left = compare("a\nb\nccc\n", "a\nb\n", 2, 0, 4);
    EXPECT_FALSE(left.same);
    EXPECT_EQ(left.line, 3);
    // The whole output is written while the last 4 of the 8 input bytes are still unread, so the
    // surplus must wait for finish() and not count as a difference.
    const Verdict waiting = compare("a\nb\nccc\n", "a\nb\nccc\n", 2, 0, 4);
    EXPECT_TRUE(waiting.same);
}

} // namespace
} // namespace brindle
