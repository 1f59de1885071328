/*
 * Turns blocks of text into bit masks, one word a block for line breaks and one for equals signs.
 * mark_blocks uses a path picked once for the process, while mark_blocks_with takes the caller's
 * choice and falls back to the scalar loop when that path is unavailable.
 */
#include "brindle/marks.hpp"

#include "marks_simd.hpp"

#include <cstdlib>
#include <string_view>

namespace brindle {
namespace {

void mark_blocks_scalar(const char* bytes, std::size_t blocks, MarkWords into) {
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint64_t breaks = 0;
        std::uint64_t equals = 0;
        for (std::size_t i = 0; i < kMarkBlock; ++i) {
            const char c = bytes[block * kMarkBlock + i];
            // Bit i stands for byte i, so the lowest set bit is the first break: a block starting
            // "ab\n=" sets bit 2 here and bit 3 in equals.
            breaks |= std::uint64_t{c == '\n' || c == '\r' || c == '\0'} << i;
            equals |= std::uint64_t{c == '='} << i;
        }
        into.breaks[block] = breaks;
        into.equals[block] = equals;
    }
}

MarkPath choose_mark_path() {
    const char* const portable = std::getenv("BRINDLE_PORTABLE");
    // "0" keeps the widest path, but a value such as "no" selects the portable one.
    if (portable != nullptr && std::string_view(portable) != "" &&
        std::string_view(portable) != "0") {
        return detail::portable_mark_path();
    }
    return detail::widest_mark_path();
}

} // namespace

MarkPath mark_path() {
    // Initialised on the first call, even with several threads; later changes to the environment
    // have no effect.
    static const MarkPath path = choose_mark_path();
    return path;
}

bool mark_path_available(MarkPath path) {
    return path == MarkPath::Scalar || detail::simd_mark_path_available(path);
}

void mark_blocks_with(MarkPath path, const char* bytes, std::size_t blocks, MarkWords into) {
    if (path == MarkPath::Scalar || !detail::simd_mark_path_available(path)) {
        mark_blocks_scalar(bytes, blocks, into);
    } else {
        detail::mark_blocks_simd(path, bytes, blocks, into);
    }
}

void mark_blocks(const char* bytes, std::size_t blocks, MarkWords into) {
    mark_blocks_with(mark_path(), bytes, blocks, into);
}

} // namespace brindle
