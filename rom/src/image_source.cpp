/*
 * Hands out the bytes of an image piece by piece, from memory or from an open file; each read
 * returns how many bytes it copied. A file may be a pipe, so read_head remembers the first bytes
 * and rewind has read replay them when seeking fails.
 */
#include "n64rom/image_source.hpp"

#include "n64tools/files.hpp"

#include <algorithm>

namespace n64rom {

std::size_t MemoryBlocks::read(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), bytes_.size());
    std::copy_n(bytes_.begin(), count, into.begin());
    bytes_ = bytes_.subspan(count);
    return count;
}

std::size_t MemorySource::read(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, into.begin());
    at_ += count;
    return count;
}

FileSource::FileSource(std::FILE* file) : file_(file) {
    if (file_ == nullptr) return;
    // Callers read in blocks of their own, and setvbuf must come before any other use of the
    // stream.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    length_ = n64tools::file_length(file_);
    // A pipe cannot seek, and then it is still at its start.
    std::fseek(file_, 0, SEEK_SET);
}

std::size_t FileSource::read_head(std::span<std::uint8_t> head) {
    const std::size_t count = read(head);
    // A view of the caller's buffer, which must stay unchanged until a replay is over.
    head_ = head.first(count);
    return count;
}

bool FileSource::rewind() {
    if (file_ == nullptr) return false;
    replay_ = {};
    if (std::fseek(file_, 0, SEEK_SET) == 0) return true;
    // A pipe can be replayed once, and correctly only if nothing past the head was read.
    if (replayed_) return false;
    replayed_ = true;
    replay_ = head_;
    return true;
}

std::size_t FileSource::read(std::span<std::uint8_t> into) {
    std::size_t count = std::min(into.size(), replay_.size());
    std::copy_n(replay_.begin(), count, into.begin());
    replay_ = replay_.subspan(count);
    while (file_ != nullptr && count < into.size()) {
        const std::size_t got = std::fread(into.data() + count, 1, into.size() - count, file_);
        if (got == 0) break;
        count += got;
    }
    return count;
}

void FileSource::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

std::FILE* open_image(const char* path) {
    if (n64tools::is_directory(path)) return nullptr;
    return n64tools::open_file(path, "rb");
}

} // namespace n64rom
