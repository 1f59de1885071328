/*
 * Serves a view of memory in pieces: 2500 bytes with chunk_ 1000 and ample capacity give 1000,
 * 1000, 500, then 0.
 */
#include "brindle/io.hpp"

#include <algorithm>
#include <cstring>

namespace brindle {

std::ptrdiff_t MemorySource::read(char* into, std::size_t capacity) {
    const std::size_t count = std::min({capacity, chunk_, bytes_.size()});
    std::memcpy(into, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}

} // namespace brindle
