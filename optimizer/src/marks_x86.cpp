/*
 * Turns text into bit masks, one pair of 64-bit words for each block: one word marks LF, CR and
 * NUL bytes, the other marks equals signs. Bit n of a word stands for byte n of its block, so a
 * later scan can find line ends and keys without looking at the bytes again. The SSE2 and AVX2
 * routines give the same words and differ only in how many bytes they compare at once. The caller
 * picks a path from what the processor offers and passes it back in for the sweep.
 */
#include "marks_simd.hpp"

#include <immintrin.h>

namespace brindle::detail {
namespace {

std::uint64_t low_bits(__m128i hits) {
    // The cast to unsigned comes before the widening, so no sign bit can spread into the upper
    // half.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits)) & 0xFFFFU;
}

void mark_sse2(const char* bytes, std::size_t blocks, MarkWords into) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    const __m128i eq = _mm_set1_epi8('=');
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint64_t breaks = 0;
        std::uint64_t equals = 0;
        for (std::size_t part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(bytes + block * kMarkBlock + part * 16));
            const __m128i br = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, nul));
            // An LF at byte 37 is bit 5 of part 2 and lands at 5 + 32 = 37; the shift needs the
            // 64-bit type, as it reaches 48.
            breaks |= low_bits(br) << (part * 16);
            equals |= low_bits(_mm_cmpeq_epi8(v, eq)) << (part * 16);
        }
        into.breaks[block] = breaks;
        into.equals[block] = equals;
    }
}

// Everything AVX2 stays inside this one function: a helper taking or giving a 256-bit value
// would need the AVX2 target too, and its calling convention differs without it.
__attribute__((target("avx2"))) void mark_avx2(const char* bytes, std::size_t blocks,
                                               MarkWords into) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i nul = _mm256_setzero_si256();
    const __m256i eq = _mm256_set1_epi8('=');
    for (std::size_t block = 0; block < blocks; ++block) {
        const char* const p = bytes + block * kMarkBlock;
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i lo_breaks =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(lo, lf), _mm256_cmpeq_epi8(lo, cr)),
                            _mm256_cmpeq_epi8(lo, nul));
        const __m256i hi_breaks =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(hi, lf), _mm256_cmpeq_epi8(hi, cr)),
                            _mm256_cmpeq_epi8(hi, nul));
        // A match at byte 31 makes the mask a negative int; widened directly, it would set all 32
        // upper bits too.
        const auto bits = [](int mask) { return std::uint64_t{static_cast<std::uint32_t>(mask)}; };
        into.breaks[block] =
            bits(_mm256_movemask_epi8(lo_breaks)) | bits(_mm256_movemask_epi8(hi_breaks)) << 32;
        into.equals[block] = bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, eq))) |
                             bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, eq))) << 32;
    }
}

} // namespace

MarkPath portable_mark_path() {
    return MarkPath::Sse2;
}

MarkPath widest_mark_path() {
    return simd_mark_path_available(MarkPath::Avx2) ? MarkPath::Avx2 : MarkPath::Sse2;
}

bool simd_mark_path_available(MarkPath path) {
    switch (path) {
    case MarkPath::Sse2:
        return true; // part of x86-64 itself
    case MarkPath::Avx2:
        return __builtin_cpu_supports("avx2") != 0;
    case MarkPath::Scalar:
        break;
    }
    return false;
}

// AVX2 must have been found available first, since nothing is checked here and its instructions
// fault on a processor without them.
void mark_blocks_simd(MarkPath path, const char* bytes, std::size_t blocks, MarkWords into) {
    if (path == MarkPath::Avx2) {
        mark_avx2(bytes, blocks, into);
    } else {
        mark_sse2(bytes, blocks, into);
    }
}

} // namespace brindle::detail
