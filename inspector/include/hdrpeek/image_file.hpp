#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace hdrpeek {

// The start of an image file, as much of its first `bytes.size()` bytes as it has, and its
// length; one buffer, sized once, serves every image of a run.
struct ImageHead {
    explicit ImageHead(std::size_t capacity) : bytes(capacity) {}

    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
    std::int64_t length = -1;

    std::span<std::uint8_t> start() { return {bytes.data(), count}; }
};

// Opens the image at `path` for reading in binary mode, or gives nullptr when it cannot be
// opened as a file: a directory opens on some systems but holds no image, so it counts as such.
std::FILE* open_image(const char* path);

// Reads the head of `file` in one large block and learns the length by seeking to the end, so
// an image of any size costs the same; the length is -1 when the file cannot seek.
void load_image_head(std::FILE* file, ImageHead& head);

// The length of `file` in bytes from a 64-bit seek to its end, or -1; platform code.
std::int64_t file_length(std::FILE* file);

} // namespace hdrpeek
