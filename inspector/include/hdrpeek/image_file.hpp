#pragma once

#include "hdrpeek/inspection.hpp"

#include "n64rom/image_source.hpp"

#include <cstdio>

namespace hdrpeek {

// Examines image files one after another in buffers made once, whatever their number and size:
// the head of each and, for what is wanted, the rest once from start to end in blocks.
class ImageReader {
public:
    explicit ImageReader(const ImageWants& wants);

    // Reads the open `file`, or takes nullptr for a file that could not be opened; the report
    // stays valid until the next call.
    const ImageReport& examine(std::FILE* file);

private:
    n64rom::ImageHead head_;
    ImagePass pass_;
    ImageReport report_;
};

} // namespace hdrpeek
