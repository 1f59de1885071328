#pragma once

#include "n64rom/boot_code.hpp"
#include "n64rom/byte_order.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/digests.hpp"
#include "n64rom/dump_dat.hpp"
#include "n64rom/image_source.hpp"
#include "n64rom/rom_header_info.hpp"
#include "n64rom/settings_database.hpp"
#include "n64rom/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hdrpeek {

// What an image is comes from the image library; hdrpeek's reports are made of it.
using n64rom::BlockSource;
using n64rom::BootCode;
using n64rom::ByteOrder;
using n64rom::ChecksumResult;
using n64rom::ChecksumStatus;
using n64rom::Chip;
using n64rom::DatRom;
using n64rom::DigestPass;
using n64rom::DumpDat;
using n64rom::ImageDigests;
using n64rom::kChecksumBlock;
using n64rom::kImageHeadSize;
using n64rom::MemoryBlocks;
using n64rom::RomHeaderInfo;
using n64rom::RomImage;
using n64rom::SettingsDatabase;
using n64rom::SettingsEntry;
using n64rom::SettingsKey;

enum class ImageStatus { NotFound, NotRom, Read };

// What the settings database says of an image, when it was asked.
struct DatabaseLookup {
    bool asked = false;
    SettingsKey key;
    const SettingsEntry* entry = nullptr; // into the database, which outlives every report
};

// Which rom of the dump DAT an image is, when it was asked.
struct DatLookup {
    bool asked = false;
    const DatRom* rom = nullptr; // into the DAT, which outlives every report
};

// What a run found out about one image; the printers of every output take this alone.
struct ImageReport {
    ImageStatus status = ImageStatus::NotFound;
    RomHeaderInfo info;
    // The chip that the boot code belongs to, by its CRC-32, else the PIF's checksum of a boot
    // code of its own, else its sum, which every run with an option names and checks; the
    // classic report names it by the sum alone.
    std::optional<Chip> chip;
    BootCode boot_code = BootCode::Nintendo; // how `chip` was named, when there is one
    // The file ended before its length, or a read failed: a script run reports only that.
    bool read_failed = false;
    const char* failure = "read error"; // what the messages say of a failed read
    // The name of the image's member inside its zip archive; the name of the report is then
    // the archive's.
    std::optional<std::string> member;
    bool checked = false; // the checksum was asked for and the file is an image
    ChecksumResult checksum;
    bool digested = false; // the three sums were asked for and the whole file was read
    ImageDigests digests;
    DatabaseLookup database;
    DatLookup dat;
};

// Examines the head of an image file, as much of its first kImageHeadSize bytes as it has; a
// boot code of its own is named by `pif_rows`, where tests enter checksums of their own.
void examine_head(const RomImage& head, ImageReport& report,
                  std::span<const n64rom::PifRow> pif_rows = n64rom::kPifRows);

// Checks an image that examine_head has read, whose head was `head`: for a chip with a known
// checksum, reads the bytes that it checks from `rest` into `block` one block at a time, never
// past their end, and compares the computed words with CRC1 and CRC2.
void check_image(std::span<const std::uint8_t> head, BlockSource& rest,
                 std::span<std::uint8_t, kChecksumBlock> block, ImageReport& report);

// What one read of an image is for, beyond its head.
struct ImageWants {
    bool checksum = false; // the checked bytes
    bool digests = false;  // the whole file
};

// The buffers of reading images, made once and reused for image after image.
class ImagePass {
public:
    explicit ImagePass(const ImageWants& wants);

    const ImageWants& wants() const { return wants_; }
    std::span<std::uint8_t, kChecksumBlock> block() {
        return std::span<std::uint8_t, kChecksumBlock>(block_);
    }
    DigestPass& digests() { return *digests_; }

private:
    ImageWants wants_;
    std::vector<std::uint8_t> block_;
    std::optional<DigestPass> digests_;
};

// Reads on after the head of an image that examine_head has read, once from start to end in
// blocks, for what `pass` wants: the checked bytes are folded from the same blocks that the
// sums take. Sets read_failed when `rest` fails or ends before the file's length.
void read_image_rest(std::span<const std::uint8_t> head, BlockSource& rest, ImagePass& pass,
                     ImageReport& report);

// Looks a read image up in the database and the DAT that are given (either may be nullptr);
// the DAT matches by the sums, so it needs a digested report.
void look_up(const SettingsDatabase* database, const DumpDat* dat, ImageReport& report);

// An image that could not be opened or read, is no image, has a BAD checksum, is not in the
// DAT or is a bad dump fails a run for scripts.
bool passes(const ImageReport& report);

enum class OutputStyle {
    Classic, // the report for a person at a console, with its prompt
    Text,    // the report for scripts: images apart by an empty line, no prompt
    Json,    // one JSON object a line
    Csv,     // one CSV record a line, after a record of column names
    List,    // one aligned line per image, printed as a table once every image is known
};

// Which optional parts each output of a run holds; the CSV columns follow them too.
struct OutputParts {
    bool checksum = false;
    bool digests = false;
    bool database = false;
    bool dat = false;
};

// Appends what `style` prints for the image `name`; `first` tells whether it is the run's first.
void append_image_output(std::string& out, OutputStyle style, std::string_view name,
                         const ImageReport& report, bool first);

// The same with the optional parts of `parts`, for styles other than Classic. A read error
// prints nothing in Text.
void append_image_output(std::string& out, OutputStyle style, const OutputParts& parts,
                         std::string_view name, const ImageReport& report, bool first);

// "Input File = NAME", an empty line, the report and, for a checked image, its checksum line;
// or the one line for a file that cannot be opened or is no image. The Classic style names the
// chip by the sum table alone, as it always has; every other names report.chip.
void append_text_report(std::string& out, std::string_view name, const ImageReport& report,
                        OutputStyle style = OutputStyle::Text);

// The text lines of the optional parts, after the report and its checksum line.
void append_text_parts(std::string& out, const OutputParts& parts, const ImageReport& report);

// One JSON object and its line end.
void append_json_line(std::string& out, std::string_view name, const ImageReport& report);
void append_json_line(std::string& out, const OutputParts& parts, std::string_view name,
                      const ImageReport& report);

// The CSV column names for `parts`, in their order.
std::vector<std::string_view> csv_columns(const OutputParts& parts);

// The cells of the image's CSV record, unquoted, one for each of csv_columns(parts): what every
// output made of the CSV record (the record itself, the listing) takes its values from.
void csv_cells(std::vector<std::string>& cells, const OutputParts& parts, std::string_view name,
               const ImageReport& report);

// The record of CSV column names for `parts`, and its line end.
void append_csv_header(std::string& out, const OutputParts& parts);

// One CSV record and its line end: the values of the JSON line, the words in hex.
void append_csv_record(std::string& out, const OutputParts& parts, std::string_view name,
                       const ImageReport& report);

// A text of a settings database: as it is when it is valid UTF-8, else each byte as the code
// point of its value (older editions are Latin-1).
void append_database_text(std::string& out, std::string_view bytes);

} // namespace hdrpeek
