/*
 * Fills a RomHeaderInfo from the header of an image. read_rom_header detects the byte order first,
 * and the field readers pass it to console_byte and console_word, so that offsets are those the
 * console sees. A reader called on its own needs info.byte_order set beforehand.
 */
#include "n64rom/rom_header.hpp"

#include "n64rom/boot_code.hpp"

#include <cstddef>

namespace n64rom {

namespace {

// Console offsets of the header fields.
constexpr std::size_t kEntryPointOffset = 0x08;
constexpr std::size_t kCrc1Offset = 0x10;
constexpr std::size_t kCrc2Offset = 0x14;
constexpr std::size_t kNameOffset = 0x20;
constexpr std::size_t kManufacturerOffset = 0x3B;
// The serial begins at the manufacturer's byte, so that byte is both a field of its own and the
// serial's first character.
constexpr std::size_t kSerialOffset = 0x3B;
constexpr std::size_t kCountryOffset = 0x3E;
constexpr std::size_t kVersionOffset = 0x3F;

// A missing byte (-1) keeps its low eight bits, so it shows as the character 0xFF.
char as_char(int byte) {
    return static_cast<char>(static_cast<unsigned char>(byte));
}

template <std::size_t N>
void read_text(const RomImage& image, ByteOrder order, std::size_t offset,
               std::array<char, N>& text) {
    // Fills all but the last place, which takes the terminator: an array of 5 reads 4 bytes.
    for (std::size_t i = 0; i + 1 < N; ++i)
        text[i] = as_char(console_byte(image, order, offset + i));
    text[N - 1] = '\0';
}

} // namespace

void read_image_name(const RomImage& image, RomHeaderInfo& info) {
    read_text(image, info.byte_order, kNameOffset, info.name);
}

// Stays a number, so a missing byte remains -1 and can be told from a real 0xFF.
void read_country_code(const RomImage& image, RomHeaderInfo& info) {
    info.country_code = console_byte(image, info.byte_order, kCountryOffset);
}

void read_version(const RomImage& image, RomHeaderInfo& info) {
    info.version = console_byte(image, info.byte_order, kVersionOffset);
}

void read_manufacturer(const RomImage& image, RomHeaderInfo& info) {
    info.manufacturer = console_byte(image, info.byte_order, kManufacturerOffset);
}

void read_serial(const RomImage& image, RomHeaderInfo& info) {
    read_text(image, info.byte_order, kSerialOffset, info.serial);
}

void read_image_size(const RomImage& image, RomHeaderInfo& info) {
    info.size = image.length;
}

void read_entry_point(const RomImage& image, RomHeaderInfo& info) {
    info.entry_point = console_word(image, info.byte_order, kEntryPointOffset);
}

void read_crcs(const RomImage& image, RomHeaderInfo& info) {
    info.crc1 = console_word(image, info.byte_order, kCrc1Offset);
    info.crc2 = console_word(image, info.byte_order, kCrc2Offset);
}

// Returns 0, or -1 for an image that is no ROM; then only byte_order has been set and the other
// fields keep what they held.
int read_rom_header(const RomImage& image, RomHeaderInfo& info) {
    info.byte_order = detect_byte_order(image);
    if (info.byte_order == ByteOrder::NotRom) return -1;
    read_image_name(image, info);
    read_country_code(image, info);
    read_version(image, info);
    read_manufacturer(image, info);
    read_serial(image, info);
    read_image_size(image, info);
    read_entry_point(image, info);
    read_crcs(image, info);
    sum_boot_code(image, info);
    return 0;
}

} // namespace n64rom
