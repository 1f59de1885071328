#pragma once
// The fixed parts of the zip format that both the archive reader and the TorrentZip writer use:
// the records' signatures and sizes, little-endian fields, and CP437, the names' code page when
// an entry does not say UTF-8.

#include "n64tools/files.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace n64rom::zip {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kEnd64Signature = 0x06064b50;
inline constexpr std::uint32_t kLocatorSignature = 0x07064b50;

inline constexpr std::size_t kLocalSize = 30;
inline constexpr std::size_t kCentralSize = 46;
inline constexpr std::size_t kEndSize = 22;
inline constexpr std::size_t kLocatorSize = 20;
inline constexpr std::size_t kEnd64Size = 56;
inline constexpr std::size_t kLongestComment = 0xFFFF;
inline constexpr std::uint16_t kZip64Extra = 0x0001;
inline constexpr std::uint16_t kUtf8Flag = 1U << 11;

inline std::uint16_t le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(le16(bytes)) |
           (static_cast<std::uint32_t>(le16(bytes + 2)) << 16);
}

inline std::uint64_t le64(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(le32(bytes)) |
           (static_cast<std::uint64_t>(le32(bytes + 4)) << 32);
}

inline bool read_at(std::FILE* file, std::uint64_t offset, std::span<std::uint8_t> into) {
    return n64tools::seek_file(file, offset) &&
           std::fread(into.data(), 1, into.size(), file) == into.size();
}

// CP437's characters 0x80 to 0xFF as Unicode code points; the lower half is ASCII in names.
inline constexpr std::array<std::uint16_t, 128> kCp437High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Cp437Byte {
    std::uint16_t point;
    std::uint8_t byte;
};

// The same table the other way, sorted by code point, for a writer that looks up each character.
inline constexpr std::array<Cp437Byte, 128> kCp437ByPoint = [] {
    std::array<Cp437Byte, 128> rows{};
    std::uint8_t byte = 0x80;
    for (Cp437Byte& row : rows) {
        row = {kCp437High[byte - 0x80], byte};
        ++byte;
    }
    std::sort(rows.begin(), rows.end(),
              [](const Cp437Byte& a, const Cp437Byte& b) { return a.point < b.point; });
    return rows;
}();

// The CP437 byte of the code point `point`, or -1 when CP437 has none.
constexpr int cp437_byte(std::uint32_t point) {
    if (point < 0x80) return static_cast<int>(point);
    const auto* row =
        std::lower_bound(kCp437ByPoint.begin(), kCp437ByPoint.end(), point,
                         [](const Cp437Byte& a, std::uint32_t wanted) { return a.point < wanted; });
    return row != kCp437ByPoint.end() && row->point == point ? row->byte : -1;
}

static_assert(cp437_byte(0x00E9) == 0x82 && cp437_byte(0x00A0) == 0xFF &&
              cp437_byte(0x0041) == 0x41 && cp437_byte(0x3042) == -1);

// Appends the CP437 name `bytes` as UTF-8.
inline void append_cp437(std::string& out, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        const unsigned point = kCp437High[byte - 0x80];
        if (point < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

} // namespace n64rom::zip
