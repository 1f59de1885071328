/*
 * Checks the block marking code, which sets one bit per byte for LF, CR and NUL in one set of
 * words and for equals signs in another. Random blocks go through the scalar path first, and its
 * bits are held against a plain test of each byte; the vector paths available here must then give
 * the same words. A second test checks that the path chosen for the process follows the
 * BRINDLE_PORTABLE environment variable.
 */
#include "brindle/marks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace brindle {
namespace {

// Bytes rich in what is marked, and in its neighbours, at every offset of a block.
std::vector<char> random_blocks(std::size_t blocks, std::mt19937& rng) {
    constexpr std::string_view kBytes = "\n\r\0=\x0b\x0c<>a\xff\x80 ";
    std::vector<char> bytes(blocks * kMarkBlock);
    for (char& c : bytes) {
        // The value is drawn as an int and then cast, since uniform_int_distribution is not
        // defined for char.
        c = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                ? static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng))
                : kBytes[std::uniform_int_distribution<std::size_t>(0, kBytes.size() - 1)(rng)];
    }
    return bytes;
}

TEST(Marks, EveryPathMarksTheSameBits) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const std::size_t blocks = 1 + round % 9;
        const std::vector<char> bytes = random_blocks(blocks, rng);
        std::vector<std::uint64_t> want_breaks(blocks), want_equals(blocks);
        mark_blocks_with(MarkPath::Scalar, bytes.data(), blocks,
                         {want_breaks.data(), want_equals.data()});
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            // Byte i is bit i % kMarkBlock of word i / kMarkBlock, lowest bit first, so byte
            // kMarkBlock + 3 is bit 3 of word 1.
            ASSERT_EQ((want_breaks[i / kMarkBlock] >> (i % kMarkBlock)) & 1,
                      c == '\n' || c == '\r' || c == '\0')
                << "byte " << i;
            ASSERT_EQ((want_equals[i / kMarkBlock] >> (i % kMarkBlock)) & 1, c == '=')
                << "byte " << i;
        }
        for (const MarkPath path : {MarkPath::Sse2, MarkPath::Avx2}) {
            if (!mark_path_available(path)) continue;
            SCOPED_TRACE(static_cast<int>(path));
            std::vector<std::uint64_t> breaks(blocks), equals(blocks);
            mark_blocks_with(path, bytes.data(), blocks, {breaks.data(), equals.data()});
            ASSERT_EQ(breaks, want_breaks);
            ASSERT_EQ(equals, want_equals);
        }
    }
}

// The test runs twice, once with BRINDLE_PORTABLE=1, so both paths run the whole suite.
TEST(Marks, TheEnvironmentCanAskForThePortablePath) {
    const char* const portable = std::getenv("BRINDLE_PORTABLE");
    // The null check must come first: a string_view cannot be built from a null pointer.
    const bool asked = portable != nullptr && std::string_view(portable) == "1";
    if (asked) {
        EXPECT_NE(mark_path(), MarkPath::Avx2);
    } else if (mark_path_available(MarkPath::Avx2)) {
        EXPECT_EQ(mark_path(), MarkPath::Avx2);
    }
    EXPECT_TRUE(mark_path_available(mark_path()));
}

} // namespace
} // namespace brindle
