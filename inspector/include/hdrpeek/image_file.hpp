#pragma once

#include "hdrpeek/inspection.hpp"

#include "n64rom/image_cache.hpp"
#include "n64rom/image_source.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace hdrpeek {

// Examines images one after another in buffers made once, whatever their number and size: the
// head of each and, for what is wanted, the rest once from start to end in blocks. A file, a
// member of a zip archive and a gzip file are all read through their ImageSource.
class ImageReader {
public:
    explicit ImageReader(const ImageWants& wants);

    // Reads `source` from its start; the report stays valid until the next call. What `known`
    // holds of an earlier read of the same image (a cache's entry, or nullptr) is taken instead
    // of reading past the head, when it holds all that is wanted.
    const ImageReport& examine(n64rom::ImageSource& source,
                               const n64rom::ImageFindings* known = nullptr);

    // What the last examine found past the head, for a cache to keep: empty when it read
    // nothing there, took it from `known`, or failed.
    const std::optional<n64rom::ImageFindings>& findings() const { return findings_; }

    // The report of a file that could not be opened.
    const ImageReport& missing();

private:
    n64rom::ImageHead head_;
    ImagePass pass_;
    ImageReport report_;
    std::optional<n64rom::ImageFindings> findings_;
    std::vector<std::uint8_t> drain_; // for an image whose length is known only at its end
};

} // namespace hdrpeek
