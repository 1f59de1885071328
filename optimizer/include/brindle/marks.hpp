#pragma once

#include <cstddef>
#include <cstdint>

namespace brindle {

// The bytes that the line reader and the key scan look for, found for a whole block at a time:
// each 64-byte block gives one word of bits for the line breaks (LF, CR and NUL) and one for
// the "=" signs, bit i standing for byte i of the block.
inline constexpr std::size_t kMarkBlock = 64;

struct MarkWords {
    std::uint64_t* breaks;
    std::uint64_t* equals;
};

// How the marks are found: byte by byte, with the SSE2 instructions that every x86-64 has, or
// with AVX2 where the processor has it.
enum class MarkPath { Scalar, Sse2, Avx2 };

// The path of this process: the widest one the processor has, or the portable one (SSE2 on
// x86-64, else bytes one by one) when the environment sets BRINDLE_PORTABLE=1, so that tests
// can run both on one machine.
MarkPath mark_path();
bool mark_path_available(MarkPath path);

// Marks `blocks` whole blocks of `bytes` into words [0, blocks) of `into`.
void mark_blocks(const char* bytes, std::size_t blocks, MarkWords into);
void mark_blocks_with(MarkPath path, const char* bytes, std::size_t blocks, MarkWords into);

} // namespace brindle
