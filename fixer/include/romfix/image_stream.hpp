#pragma once
// Makes the new image from the old one block by block, between a source and a sink that may be
// files or memory, so that memory does not grow with the image.

#include "n64rom/boot_code.hpp"
#include "n64rom/byte_order.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/image_source.hpp"
#include "n64rom/rom_header_info.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace romfix {

using n64rom::ImageSource;
using n64rom::MemorySource;

// Where the new image goes; false with a reason when a write fails.
class ImageSink {
public:
    virtual bool write(std::span<const std::uint8_t> bytes, std::string& reason) = 0;

protected:
    ~ImageSink() = default;
};

// What makes the new image from the old: its order, and the two checksum words to store.
struct NewImage {
    n64rom::ByteOrder from = n64rom::ByteOrder::BigEndian;
    n64rom::ByteOrder to = n64rom::ByteOrder::BigEndian;
    std::optional<n64rom::ChecksumWords> checksum;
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

// UnknownChip: no chip is named; NoChecksum: the chip's checksum is not known; OwnBootCode: the
// chip is named by a boot code of its own, which checks no checksum that is known.
enum class ChecksumCheck { Computed, UnknownChip, NoChecksum, Short, ReadError, OwnBootCode };

// The CRC1 and CRC2 that the boot code of the image computes, which hdrpeek --verify shows: the
// chip is checked first, as hdrpeek does, then the length. `info` is the image's header as
// hdrpeek reads it from `head`, and `chip` the chip that hdrpeek names for it; the checked bytes
// are read from `source` into `block`.
ChecksumCheck compute_checksum(ImageSource& source, const n64rom::RomHeaderInfo& info,
                               std::optional<n64rom::NamedChip> chip,
                               std::span<const std::uint8_t> head,
                               std::span<std::uint8_t, n64rom::kChecksumBlock> block,
                               n64rom::ChecksumWords& words);

} // namespace romfix
