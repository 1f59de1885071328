/*
 * Moves raw bytes through a C stdio stream, keeping an error apart from the end of the input.
 */
#include "brindle/file_io.hpp"

namespace brindle {

std::ptrdiff_t FileSource::read(char* into, std::size_t capacity) {
    const std::size_t got = std::fread(into, 1, capacity, file_);
    // fread gives 0 for both end and error; bytes read before an error are still delivered first.
    if (got == 0 && std::ferror(file_) != 0) return -1;
    return static_cast<std::ptrdiff_t>(got);
}

bool FileSink::write(const char* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file_) == count;
}

} // namespace brindle
