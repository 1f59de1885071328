#pragma once

#include "hdrpeek/inspection.hpp"

#include "n64rom/image_source.hpp"

#include <cstdint>
#include <vector>

namespace hdrpeek {

// Examines images one after another in buffers made once, whatever their number and size: the
// head of each and, for what is wanted, the rest once from start to end in blocks. A file, a
// member of a zip archive and a gzip file are all read through their ImageSource.
class ImageReader {
public:
    explicit ImageReader(const ImageWants& wants);

    // Reads `source` from its start; the report stays valid until the next call.
    const ImageReport& examine(n64rom::ImageSource& source);

    // The report of a file that could not be opened.
    const ImageReport& missing();

private:
    n64rom::ImageHead head_;
    ImagePass pass_;
    ImageReport report_;
    std::vector<std::uint8_t> drain_; // for an image whose length is known only at its end
};

} // namespace hdrpeek
