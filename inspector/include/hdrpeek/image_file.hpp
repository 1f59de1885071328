#pragma once

#include "hdrpeek/byte_order.hpp"
#include "hdrpeek/inspection.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace hdrpeek {

// The head of an image file, as much of its first kImageHeadSize bytes as it has, and its
// length.
struct ImageHead {
    std::array<std::uint8_t, kImageHeadSize> bytes{};
    std::size_t count = 0;
    std::int64_t length = -1;

    RomImage image() const { return {{bytes.data(), count}, length}; }
};

// Opens the image at `path` (UTF-8 on Windows, as utf8_arguments gives it) for reading in binary
// mode, or gives nullptr when it cannot be opened as a file: a directory opens on some systems
// but holds no image, so it counts as such.
std::FILE* open_image(const char* path);

// Reads the head of `file` and learns the length by seeking to the end, so an image of any
// size costs the same; the length is -1 when the file cannot seek.
void load_image_head(std::FILE* file, ImageHead& head);

// Examines image files one after another in buffers made once, whatever their number and size:
// the head of each and, for what is wanted, the rest once from start to end in blocks.
class ImageReader {
public:
    explicit ImageReader(const ImageWants& wants);

    // Reads the open `file`, or takes nullptr for a file that could not be opened; the report
    // stays valid until the next call.
    const ImageReport& examine(std::FILE* file);

private:
    ImageHead head_;
    ImagePass pass_;
    ImageReport report_;
};

} // namespace hdrpeek
