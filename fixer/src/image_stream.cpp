#include "romfix/image_stream.hpp"

#include "romfix/convert.hpp"

#include <algorithm>

namespace romfix {

std::size_t MemorySource::read(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, into.begin());
    at_ += count;
    return count;
}

StreamResult stream_new_image(ImageSource& source, const NewImage& image, ImageSink& sink,
                              std::span<std::uint8_t> buffer, std::string& reason) {
    if (!source.rewind()) return StreamResult::ReadError;
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t count = source.read(buffer);
        if (source.failed()) return StreamResult::ReadError;
        if (count == 0) break;
        const std::span<std::uint8_t> block = buffer.first(count);
        // A short block is the last; a file whose length is a multiple of the block has no tail.
        convert_order(image.from, image.to, block, count < buffer.size());
        if (image.checksum) put_checksum(image.to, offset, block, *image.checksum);
        if (!sink.write(block, reason)) return StreamResult::WriteError;
        offset += count;
        if (count < buffer.size()) break;
    }
    // A pipe has no length to hold to; a file that is shorter or longer than it was changed
    // while it was read.
    return image.length < 0 || offset == static_cast<std::uint64_t>(image.length)
               ? StreamResult::Done
               : StreamResult::ReadError;
}

} // namespace romfix
