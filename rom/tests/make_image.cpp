// Writes the image files of the whole-program tests and the shipped sample.
//
//   n64rom_mkimage CASE z64|v64|n64 FILE   an image case in one stored order
//   n64rom_mkimage chip_CHIP[_FORM] z64|v64|n64 FILE
//                                           an image of the boot chip CHIP (6101, 5101, 8303...)
//                                           named by its boot code's CRC-32, with the checksum
//                                           words of a plain implementation; FORM is one of
//                                           kChipForms
//   n64rom_mkimage CASE raw FILE           a file that is no image
//   n64rom_mkimage many COUNT DIR          COUNT images in folders under DIR, in turn in each
//                                           order, every seventh with its checked megabyte,
//                                           and a save file beside every ninth
//   n64rom_mkimage cuts z64|v64|n64 FIRST LAST DIR
//                                           the sample cut to FIRST..LAST bytes, as
//                                           DIR/cut_<length>.<order>, each with the standard
//                                           output that hdrpeek must print for it after its
//                                           banner in DIR/cut_<length>.expected
//
// The sample is regenerated with: n64rom_mkimage sample z64 samples/sample.z64

#include "image_builder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using n64rom::fixture::ConsoleImage;
using n64rom::fixture::kChecksumFixtures;

// A checked image: the header of a homebrew image and the checksum fixture `index`, whose
// words worked out by hand go into the header, CRC2 XOR `crc2_error`.
void checked(ConsoleImage& image, std::size_t index, std::uint32_t crc2_error = 0) {
    const auto& fixture = kChecksumFixtures[index];
    // The fixture returns a whole new image, so anything put into `image` before this call is lost
    // and callers add their own bytes afterwards. The lines below change header bytes under
    // 0x1000, outside the checked megabyte 0x1000 to 0x100FFF, so the checksum words still hold. A
    // crc2_error of 1 flips the lowest bit of CRC2 and leaves CRC1 matching.
    image = n64rom::fixture::checksum_image(fixture, fixture.crc1, fixture.crc2 ^ crc2_error);
    image.put_text(0x20, "CHECKED MEGABYTE    ");
    image.put32(0x08, 0x80000400);
    image.put_text(0x3B, "NCME");
    image.put8(0x3F, 2);
}

struct ImageCase {
    std::string_view name;
    // Bytes past the 4 KiB head are zeros, written as a sparse extension of the file.
    std::uint64_t length;
    void (*build)(ConsoleImage&);
};

// The entry "sample" must stay: write_cuts and write_many look it up by name and use the result
// directly. CutSample spells out the report texts for its codes, so the two have to change
// together.
constexpr std::array kImageCases{
    ImageCase{"sample", 0x1000,
              [](ConsoleImage& image) {
                  image.put_text(0x20, "STARFALL ORCHARD    ");
                  image.put32(0x08, 0x80000400);
                  image.put32(0x10, 0x3C1F9A27);
                  image.put32(0x14, 0xD48E6B05);
                  image.put_text(0x3B, "NSOE");
                  image.put8(0x3F, 0);
                  image.set_boot_sum(0x57C85244);
              }},
    ImageCase{"unknown_codes", 0x1000,
              [](ConsoleImage& image) {
                  image.put_text(0x20, "CODES OUTSIDE TABLES");
                  image.put32(0x08, 0x00000000);
                  image.put32(0x10, 0xFFFFFFFF);
                  image.put32(0x14, 0x80000000);
                  image.put_text(0x3B, "MXYD");
                  image.put8(0x3F, 10);
              }},
    ImageCase{"zero_in_serial", 0x4000,
              [](ConsoleImage& image) {
                  // The two texts fill 0x20 to 0x27 and 0x29 to 0x30 and leave 0x28 as the image
                  // had it. The serial below is split in the same way, with nothing written at
                  // 0x3C.
                  image.put_text(0x20, "NUL ENDS");
                  image.put_text(0x29, "THE NAME");
                  image.put32(0x08, 0x80246000);
                  image.put32(0x10, 0x00C0FFEE);
                  image.put32(0x14, 0x0BADF00D);
                  image.put_text(0x3B, "N");
                  image.put_text(0x3D, "AP");
                  image.put8(0x3F, 9);
                  image.set_boot_sum(0x49F60E96);
              }},
    ImageCase{"cut_48", 48,
              [](ConsoleImage& image) {
                  // Length 48 is 0x30, so 16 bytes of the name at 0x20 survive and it ends at
                  // SIXTEE. As 48 is a multiple of 4, the same characters survive in each order.
                  image.put_text(0x20, "CUT AFTER SIXTEEN   ");
                  image.put32(0x08, 0x80000400);
                  image.put32(0x10, 0x11223344);
                  image.put32(0x14, 0x55667788);
              }},
    ImageCase{"mark_only", 4, [](ConsoleImage&) {}},
    ImageCase{"good", 0x200000,
              [](ConsoleImage& image) {
                  checked(image, 1);
                  // Past the checked megabyte, so it must not count.
                  image.put8(0x101000, 0xA5);
              }},
    ImageCase{"bad", 0x200000, [](ConsoleImage& image) { checked(image, 1, 1); }},
    ImageCase{"one_short", 0x100FFF, [](ConsoleImage& image) { checked(image, 1); }},
    ImageCase{"cic6103", 0x101000, [](ConsoleImage& image) { checked(image, 2); }},
    ImageCase{"cic6105", 0x101000, [](ConsoleImage& image) { checked(image, 3); }},
    ImageCase{"cic6106", 0x101000, [](ConsoleImage& image) { checked(image, 4); }},
    ImageCase{"odd_name", 0x1000,
              [](ConsoleImage& image) {
                  // Exactly 20 bytes. The spaces after \x7F and \xE9 also end those escapes: a hex
                  // escape takes in each hex digit that follows it, and E and F are such digits.
                  image.put_text(0x20, "Q\"B\\T\tD\x7F E\xE9 F\xFF  \x01   ");
                  image.put32(0x08, 0x80000400);
                  image.put_text(0x3B, "N\xC3\xA9P");
                  image.put8(0x3F, 0);
              }},
    // A name of Latin-1 letters, each two bytes in UTF-8, at 2.5 megabits.
    ImageCase{"accented", 0x50000,
              [](ConsoleImage& image) {
                  // The last letter is written \x45 because a plain E after \xC9 would be read as
                  // a further digit of that escape. Four of the 20 bytes are above 0x7F, so the
                  // name takes 24 bytes in UTF-8.
                  image.put_text(0x20, "\xC9T\xC9 \xC0 LA PLAGE DOR\xC9\x45");
                  image.put32(0x08, 0x80000400);
                  image.put32(0x10, 0x5EA51DE5);
                  image.put32(0x14, 0x0A11CE00);
                  image.put_text(0x3B, "NETF");
                  image.put8(0x3F, 1);
                  image.set_boot_sum(0x49F60E96);
              }},
    ImageCase{"big_3gib", 3ULL << 30,
              [](ConsoleImage& image) {
                  image.put_text(0x20, "THREE GIBIBYTES     ");
                  image.put32(0x08, 0x80000400);
                  image.put32(0x10, 0xCAFEBABE);
                  image.put32(0x14, 0x13579BDF);
                  image.put_text(0x3B, "NTGJ");
                  image.put8(0x3F, 1);
                  image.set_boot_sum(0x497E414B);
              }},
};

// The forms of a chip image: its length, whether it starts at the 5101's long-range entry point,
// whether its CRC2 is one off, and whether a checked word equals the running value t2.
struct ChipForm {
    std::string_view suffix;
    // 0x101000 ends right after the checked megabyte, and 0x3FF000 is its counterpart for the long
    // forms. The short forms lack just the last byte of their range.
    std::uint64_t length;
    bool long_entry;
    std::uint32_t crc2_error;
    bool equal_word = false;
};

// main compares the whole rest of the case name with the suffix, so "_long" does not hide
// "_long_equal" and the order of the rows is free.
constexpr std::array kChipForms{
    ChipForm{"", 0x101000, false, 0},
    ChipForm{"_changed", 0x101000, false, 1},
    ChipForm{"_short", 0x100FFF, false, 0},
    ChipForm{"_cut", 0xFFF, false, 0},
    ChipForm{"_long", 0x3FF000, true, 0},
    ChipForm{"_long_changed", 0x3FF000, true, 1},
    ChipForm{"_long_short", 0x3FEFFF, true, 0},
    ChipForm{"_equal", 0x101000, false, 0, true},
    ChipForm{"_equal_changed", 0x101000, false, 1, true},
    ChipForm{"_long_equal", 0x3FF000, true, 0, true},
    ChipForm{"_long_equal_changed", 0x3FF000, true, 1, true},
};

struct RawCase {
    std::string_view name;
    // Rows with zero bytes give their length, because a string_view made from a bare literal stops
    // at the first NUL: "save" would come out empty.
    std::string_view bytes;
};

// Two rows hold the image mark 80 37 12 40 where it must not count: halves_exchanged swaps its
// 16-bit halves, and save has it at offset 4.
constexpr std::array kRawCases{
    RawCase{"empty_file", {}},
    RawCase{"one_byte", {"\x80", 1}},
    RawCase{"two_bytes", {"\x80\x37", 2}},
    RawCase{"three_bytes", {"\x80\x37\x12", 3}},
    RawCase{"halves_exchanged", {"\x12\x40\x80\x37\x00\x00\x00\x00", 8}},
    RawCase{"save", {"\x00\x00\x00\x00\x80\x37\x12\x40\xFF\xFF\xFF\xFF\x00\x01\x02\x03", 16}},
    RawCase{"notes", "A collection of homebrew images.\n"},
};

// Writes `size` bytes and then stretches the file to `length` with zeros. A length at or below
// size changes nothing, so a caller who wants a cut passes the smaller count as size. The inner
// block closes the stream before the resize, so no buffered write can follow it.
bool write_file(const char* path, const char* data, std::size_t size, std::uint64_t length) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data, static_cast<std::streamsize>(size));
        // A failed open or write leaves the stream in a failed state, so this one test covers them
        // as well as the flush.
        if (!out.flush()) return false;
    }
    std::error_code error;
    if (length > size) std::filesystem::resize_file(path, length, error);
    return !error;
}

// The report of the sample image cut to its first `length` bytes, written from the sample's own
// field values: a console byte whose file position lies at or past the cut is missing (-1),
// which turns a text character into 0xFF, a code into "Unknown 0xFFFFFFFF" and enters a word's
// multiply-add as -1.
class CutSample {
public:
    CutSample(const std::vector<std::uint8_t>& console, const n64rom::fixture::StoredOrder& order,
              std::size_t length)
        : console_(console), order_(order), length_(length) {}

    std::string report(std::string_view file_name, std::string_view format) const {
        std::string out;
        if (length_ < 4) return std::string(file_name) + " not a N64 ROM File !\n";
        out += "Input File = " + std::string(file_name) + "\n\n";
        out += "Rom Format    : " + std::string(format) + "\n";
        out += "Rom Name      : " + text(0x20, 20) + "\n";
        // This byte decides both the country line and the ending of the serial. It lies at file
        // position 0x3E in z64, 0x3F in v64 and 0x3D in n64, so it needs at least 63, 64 or 62
        // bytes.
        const bool country = byte(0x3E) >= 0;
        out += std::string("Country Code  : ") + (country ? "USA" : "Unknown 0xFFFFFFFF") + "\n";
        out += std::string("Rom Version   : ") + (byte(0x3F) >= 0 ? "1.0" : "Unknown") + "\n";
        out += std::string("Manufacturer  : ") +
               (byte(0x3B) >= 0 ? "Nintendo" : "Unknown 0xFFFFFFFF") + "\n";
        out += "Serial Number : NUS-" + text(0x3B, 4) + (country ? "-USA" : "-???") + "\n";
        // One megabit is 131072 bytes, so this is the size in hundredths of a megabit, rounded
        // half up. The whole 4096 bytes give 475136 / 131072 = 3, printed as 0.03; 655 bytes give
        // 0.00 and 656 give 0.01. two_digits needs a value below 100.
        out += "Rom Size      : 0." + two_digits((length_ * 100 + 65536) / 131072) + " Mbit\n";
        out += "Entry Point   : " + hex(word(0x08)) + "\n";
        out += "CRC1          : " + hex(word(0x10)) + "\n";
        out += "CRC2          : " + hex(word(0x14)) + "\n";
        std::uint32_t sum = 0;
        // Adds the 1008 words from 0x40 to 0xFFF modulo 2^32. Words past the cut are not skipped
        // but count with the value that word() gives for missing bytes.
        for (std::size_t offset = 0x40; offset < 0x1000; offset += 4) sum += word(offset);
        out += "CIC Chip      : Unknown " + hex(sum) + "\n";
        out += "Press any key to continue\n";
        return out;
    }

private:
    // Maps a console offset to its file position: the group of four stays, and `place` is where
    // the layout keeps that byte. For 0x3E in v64 the group is 0x3C and the place 3, so the byte
    // exists from length 0x40 on. The value itself is read at the console offset, since console_
    // is not reordered.
    int byte(std::size_t offset) const {
        const std::size_t group = offset - offset % 4;
        std::size_t place = 0;
        while (order_.layout[place] != offset % 4) ++place;
        return group + place < length_ ? console_[offset] : -1;
    }
    std::uint32_t word(std::size_t offset) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // A missing byte is added as 0xFFFFFFFF, which borrows from the bytes above it as an
            // OR would not. Four missing bytes run through FFFFFFFF, FFFFFEFF and FFFEFEFF to
            // FEFEFEFF.
            value = value * 256 + static_cast<std::uint32_t>(byte(offset + i));
        }
        return value;
    }
    std::string text(std::size_t offset, std::size_t count) const {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            out += static_cast<char>(static_cast<unsigned char>(byte(offset + i)));
        }
        return out;
    }
    static std::string hex(std::uint32_t value) {
        std::array<char, 16> digits{};
        std::snprintf(digits.data(), digits.size(), "0x%08X", static_cast<unsigned>(value));
        return digits.data();
    }
    static std::string two_digits(std::size_t value) {
        return std::string(1, static_cast<char>('0' + value / 10)) +
               static_cast<char>('0' + value % 10);
    }

    // Held by reference, so both must outlive the object; write_cuts makes and uses it within one
    // expression.
    const std::vector<std::uint8_t>& console_;
    const n64rom::fixture::StoredOrder& order_;
    std::size_t length_;
};

struct OrderFormat {
    std::string_view extension;
    std::string_view format;
};

constexpr std::array kOrderFormats{
    OrderFormat{"z64", "Big Endian [A B C D]"},
    OrderFormat{"v64", "Doctor V64 (Middle Endian) [B A D C]"},
    OrderFormat{"n64", "Little Endian [D C B A]"},
};

// Returns the exit code 2, so that callers report and leave in one statement. The precision is
// passed because a string_view need not end in a NUL.
int fail(const char* message, std::string_view detail) {
    std::fprintf(stderr, "n64rom_mkimage: %s: %.*s\n", message, static_cast<int>(detail.size()),
                 detail.data());
    return 2;
}

} // namespace

int write_cuts(const n64rom::fixture::StoredOrder& order, std::string_view format,
               std::size_t first, std::size_t last, const std::filesystem::path& dir) {
    const auto* sample = std::ranges::find(kImageCases, "sample", &ImageCase::name);
    ConsoleImage image;
    sample->build(image);
    // The image is put in stored order once and each cut is a prefix of that, so a length inside a
    // group of four loses different console bytes in each order.
    const std::vector<std::uint8_t> file = n64rom::fixture::stored(image.bytes(), order);
    // Both ends are included, and a `last` past the file's size stops at the whole file.
    for (std::size_t length = first; length <= last && length <= file.size(); ++length) {
        const std::string stem = "cut_" + std::to_string(length);
        const std::string name = stem + "." + std::string(order.extension);
        const std::string report = CutSample(image.bytes(), order, length).report(name, format);
        if (!write_file((dir / name).string().c_str(), reinterpret_cast<const char*>(file.data()),
                        length, length) ||
            !write_file((dir / (stem + ".expected")).string().c_str(), report.data(), report.size(),
                        report.size())) {
            return fail("cannot write in", dir.string());
        }
    }
    return 0;
}

// Image i of a collection: named by its number, so that an image out of its place shows.
int write_many(std::size_t count, const std::filesystem::path& dir) {
    const auto* sample = std::ranges::find(kImageCases, "sample", &ImageCase::name);
    for (std::size_t i = 0; i < count; ++i) {
        ConsoleImage image;
        // Seven shares no factor with 3, so these images pass through the three orders in turn: 0,
        // 7 and 14 get orders 0, 1 and 2.
        const bool whole = i % 7 == 0;
        if (whole) {
            checked(image, 1);
        } else {
            sample->build(image);
        }
        std::array<char, 48> name{};
        // This replaces the name the builder put in, so it has to come after it. i % 1000 keeps
        // the number at three digits and the text at the 20 bytes of the field.
        std::snprintf(name.data(), name.size(), "MANY %03zu            ", i % 1000);
        image.put_text(0x20, std::string_view(name.data(), 20));
        const auto& order = n64rom::fixture::kStoredOrders[i % 3];
        const std::vector<std::uint8_t> file = n64rom::fixture::stored(image.bytes(), order);
        // Image 1 goes to set1 and image 5 to set1/deep, as 5 % 8 is at least 4. An empty last
        // part adds no folder.
        const std::filesystem::path folder =
            dir / ("set" + std::to_string(i % 4)) / (i % 8 >= 4 ? "deep" : "");
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::snprintf(name.data(), name.size(), "img%03zu.", i);
        const std::string stem = name.data();
        if (!write_file((folder / (stem + std::string(order.extension))).string().c_str(),
                        reinterpret_cast<const char*>(file.data()), file.size(), file.size())) {
            return fail("cannot write in", folder.string());
        }
        const std::string_view save = std::ranges::find(kRawCases, "save", &RawCase::name)->bytes;
        if (i % 9 == 0 && !write_file((folder / (stem + "eep")).string().c_str(), save.data(),
                                      save.size(), save.size())) {
            return fail("cannot write in", folder.string());
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    // Tested first because `many` takes as many arguments as a single case and would otherwise be
    // looked up as one.
    if (argc == 4 && std::string_view(argv[1]) == "many") {
        return write_many(std::strtoul(argv[2], nullptr, 10), argv[3]);
    }
    if (argc == 6 && std::string_view(argv[1]) == "cuts") {
        const auto* order =
            std::ranges::find(n64rom::fixture::kStoredOrders, std::string_view(argv[2]),
                              &n64rom::fixture::StoredOrder::extension);
        const auto* format =
            std::ranges::find(kOrderFormats, std::string_view(argv[2]), &OrderFormat::extension);
        if (order == n64rom::fixture::kStoredOrders.end()) return fail("no order", argv[2]);
        return write_cuts(*order, format->format, std::strtoul(argv[3], nullptr, 10),
                          std::strtoul(argv[4], nullptr, 10), argv[5]);
    }
    if (argc != 4) return fail("usage", "n64rom_mkimage CASE z64|v64|n64|raw FILE");
    const std::string_view name = argv[1];
    const std::string_view order_name = argv[2];
    const char* path = argv[3];

    // No stored order is looked up for a raw case, since its bytes go out as they stand.
    if (order_name == "raw") {
        const auto* raw = std::ranges::find(kRawCases, name, &RawCase::name);
        if (raw == kRawCases.end()) return fail("no raw case", name);
        if (!write_file(path, raw->bytes.data(), raw->bytes.size(), raw->bytes.size())) {
            return fail("cannot write", path);
        }
        return 0;
    }

    const auto* order = std::ranges::find(n64rom::fixture::kStoredOrders, order_name,
                                          &n64rom::fixture::StoredOrder::extension);
    if (order == n64rom::fixture::kStoredOrders.end()) return fail("no order", order_name);

    ConsoleImage image;
    std::uint64_t length = 0;
    // Five characters of prefix and four of chip make 9, which also keeps substr(9) in range:
    // chip_5101_long splits into 5101 and _long, and chip_6101 leaves the empty suffix.
    if (name.starts_with("chip_") && name.size() >= 9) {
        const auto* chip = std::ranges::find(n64rom::fixture::kChipCases, name.substr(5, 4),
                                             &n64rom::fixture::ChipCase::chip);
        const auto* form = std::ranges::find(kChipForms, name.substr(9), &ChipForm::suffix);
        if (chip == n64rom::fixture::kChipCases.end() || form == kChipForms.end()) {
            return fail("no chip case", name);
        }
        image = n64rom::fixture::chip_image(*chip, form->long_entry, form->crc2_error,
                                            form->equal_word);
        length = form->length;
    } else {
        const auto* image_case = std::ranges::find(kImageCases, name, &ImageCase::name);
        if (image_case == kImageCases.end()) return fail("no image case", name);
        image_case->build(image);
        length = image_case->length;
    }
    const std::vector<std::uint8_t> file = n64rom::fixture::stored(image.bytes(), *order);
    // The cut comes after the reordering, so it counts file bytes. A case shorter than the image,
    // such as cut_48, is cut here; for a longer one the whole image is written and write_file adds
    // the zeros.
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(length, file.size()));
    if (!write_file(path, reinterpret_cast<const char*>(file.data()), head, length)) {
        return fail("cannot write", path);
    }
    return 0;
}
