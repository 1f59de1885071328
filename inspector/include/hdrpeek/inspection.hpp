#pragma once

#include "hdrpeek/byte_order.hpp"
#include "hdrpeek/checksum.hpp"
#include "hdrpeek/rom_header_info.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hdrpeek {

enum class ImageStatus { NotFound, NotRom, Read };

// What a run found out about one image; the printers of every output take this alone.
struct ImageReport {
    ImageStatus status = ImageStatus::NotFound;
    RomHeaderInfo info;
    bool checked = false; // the checksum was asked for and the file is an image
    ChecksumResult checksum;
};

// Examines the head of an image file, as much of its first kImageHeadSize bytes as it has.
void examine_head(const RomImage& head, ImageReport& report);

// The rest of an image file after its head, read on from where the last read stopped.
class BlockSource {
public:
    // Fills `into` as far as the file goes and gives the count, short only at the end of the
    // file or on an error.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;

protected:
    ~BlockSource() = default;
};

// A BlockSource over bytes in memory.
class MemoryBlocks final : public BlockSource {
public:
    explicit MemoryBlocks(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t read(std::span<std::uint8_t> into) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// The block that check_image reads at a time: large, yet small enough to stay in a cache.
inline constexpr std::size_t kChecksumBlock = 0x10000;
static_assert(kCheckedSize % kChecksumBlock == 0);

// Checks an image that examine_head has read, whose head was `head`: for a known chip, reads
// the checked megabyte from `rest` into `block` one block at a time, never past kCheckedEnd,
// and compares the computed words with CRC1 and CRC2.
void check_image(std::span<const std::uint8_t> head, BlockSource& rest,
                 std::span<std::uint8_t, kChecksumBlock> block, ImageReport& report);

// An image that could not be opened, is no image or has a BAD checksum fails a run for scripts.
bool passes(const ImageReport& report);

enum class OutputStyle {
    Classic, // the report for a person at a console, with its prompt
    Text,    // the report for scripts: images apart by an empty line, no prompt
    Json,    // one JSON object a line
};

// Appends what `style` prints for the image `name`; `first` tells whether it is the run's first.
void append_image_output(std::string& out, OutputStyle style, std::string_view name,
                         const ImageReport& report, bool first);

// "Input File = NAME", an empty line, the report and, for a checked image, its checksum line;
// or the one line for a file that cannot be opened or is no image.
void append_text_report(std::string& out, std::string_view name, const ImageReport& report);

// One JSON object and its line end.
void append_json_line(std::string& out, std::string_view name, const ImageReport& report);

// Each byte as the code point of the same value, in UTF-8: a header text holds no encoding.
void append_code_points(std::string& out, std::string_view bytes);

// Each well-formed UTF-8 sequence as it is and any other byte as the code point of its value,
// so that a file name in UTF-8 stays readable and any other still gives valid UTF-8.
void append_utf8_or_code_points(std::string& out, std::string_view bytes);

} // namespace hdrpeek
