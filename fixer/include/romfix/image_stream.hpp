#pragma once
// Makes the new image from the old one block by block, between a source and a sink that may be
// files or memory, so that memory does not grow with the image.

#include "hdrpeek/byte_order.hpp"
#include "hdrpeek/checksum.hpp"
#include "hdrpeek/inspection.hpp"
#include "hdrpeek/rom_header_info.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace romfix {

// The image's bytes in the order that its file stores them, from the start, as often as asked.
class ImageSource {
public:
    // Goes back to the first byte; false when the source cannot (a pipe).
    virtual bool rewind() = 0;

    // Fills `into` as far as the image goes and gives the count, short only at its end or on an
    // error, which `failed` then tells.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
    virtual bool failed() const = 0;

protected:
    ~ImageSource() = default;
};

class MemorySource final : public ImageSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool rewind() override {
        at_ = 0;
        return true;
    }
    std::size_t read(std::span<std::uint8_t> into) override;
    bool failed() const override { return false; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Where the new image goes; false with a reason when a write fails.
class ImageSink {
public:
    virtual bool write(std::span<const std::uint8_t> bytes, std::string& reason) = 0;

protected:
    ~ImageSink() = default;
};

// What makes the new image from the old: its order, and the two checksum words to store.
struct NewImage {
    hdrpeek::ByteOrder from = hdrpeek::ByteOrder::BigEndian;
    hdrpeek::ByteOrder to = hdrpeek::ByteOrder::BigEndian;
    std::optional<hdrpeek::ChecksumWords> checksum;
    std::int64_t length = 0; // of the image, which the new one keeps; -1 for a pipe
};

// The block that a run reads and writes at a time: large enough that a system call is cheap
// beside it, small enough to stay in a cache.
inline constexpr std::size_t kStreamBlock = 0x40000;
static_assert(kStreamBlock % 4 == 0);

enum class StreamResult { Done, ReadError, WriteError };

// Reads the image from its start into `buffer` (a multiple of four bytes), makes each block the
// new image's and hands it to `sink`. ReadError when the source fails or does not hold exactly
// `length` bytes (any number for a pipe); WriteError, with the sink's reason, when a write fails.
StreamResult stream_new_image(ImageSource& source, const NewImage& image, ImageSink& sink,
                              std::span<std::uint8_t> buffer, std::string& reason);

enum class ChecksumCheck { Computed, UnknownChip, Short, ReadError };

// The CRC1 and CRC2 that the boot code of the image computes, which hdrpeek --verify shows: the
// chip is checked first, as hdrpeek does, then the length. `info` is the image's header as
// hdrpeek reads it from `head`; the checked megabyte is read from `source` into `block`.
ChecksumCheck compute_checksum(ImageSource& source, const hdrpeek::RomHeaderInfo& info,
                               std::span<const std::uint8_t> head,
                               std::span<std::uint8_t, hdrpeek::kChecksumBlock> block,
                               hdrpeek::ChecksumWords& words);

} // namespace romfix
