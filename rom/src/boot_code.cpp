/*
 * Reads a ROM image's boot code in console byte order and works out which chip it belongs to. The
 * same bytes give three fingerprints: a plain sum of words, a CRC-32 and the PIF's checksum under
 * a given seed. The byte order must be known first, and sum_boot_code must have filled in boot_sum
 * before the header goes to identify_chip. That function tries the CRC, then the caller's PIF
 * rows, then the sum, and its answer tells which of them matched.
 */
#include "n64rom/boot_code.hpp"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <bitset>

namespace n64rom {

// Needs info.byte_order to be set already. The sum wraps modulo 2^32, and bytes beyond the image's
// head enter it as -1 through console_word, so a short image still gets a sum.
void sum_boot_code(const RomImage& image, RomHeaderInfo& info) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kBootCodeWords; ++i) {
        sum += console_word(image, info.byte_order, kBootCodeStart + 4 * i);
    }
    info.boot_sum = sum;
}

std::optional<std::string_view> identify_cic(std::uint32_t sum) {
    const auto* row = std::ranges::find(kCicChips, sum, &CicRow::sum);
    if (row == kCicChips.end()) return std::nullopt;
    return row->chip_line;
}

namespace {

// The inner call with a null pointer yields zlib's starting value, on which the outer call builds.
std::uint32_t crc_of(std::span<const std::uint8_t, kBootCodeSize> console) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), console.data(), static_cast<uInt>(console.size())));
}

// The PIF's step: the high half of a 64-bit product less its low half, or `a` when they are
// equal; a zero `b` takes `c` in its place.
std::uint32_t pif_mix(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // With a = 2 and b = 3 the product is 6, so the result is 0 - 6, which wraps to 0xFFFFFFFA.
    const std::uint64_t product = std::uint64_t{a} * (b != 0 ? b : c);
    const auto difference =
        static_cast<std::uint32_t>(product >> 32) - static_cast<std::uint32_t>(product);
    return difference != 0 ? difference : a;
}

// Keeps the low five bits, so a count of 33 rotates by 1; callers pass a word shifted right by 27
// to use its top five bits instead.
int rotation(std::uint32_t count) {
    return static_cast<int>(count & 31);
}

} // namespace

bool console_boot_code(const RomImage& image, ByteOrder order,
                       std::span<std::uint8_t, kBootCodeSize> console) {
    // A short head is refused before anything is written, so console keeps its contents on
    // failure.
    if (image.head.size() < kImageHeadSize) return false;
    for (std::size_t i = 0; i < console.size(); ++i) {
        console[i] = image.head[file_position(order, kBootCodeStart + i)];
    }
    return true;
}

// zlib's crc32 is the usual CRC-32 in one stateless call, where libgcrypt's would need a handle
// opened and closed for each image.
std::optional<std::uint32_t> boot_code_crc(const RomImage& image, ByteOrder order) {
    std::array<std::uint8_t, kBootCodeSize> console{};
    if (!console_boot_code(image, order, console)) return std::nullopt;
    return crc_of(console);
}

std::uint64_t pif_checksum(std::span<const std::uint8_t, kBootCodeSize> console,
                           std::uint8_t seed) {
    // Assembles word i most significant byte first, whatever the host's own byte order.
    const auto word = [&](std::size_t i) {
        const std::uint8_t* bytes = console.data() + 4 * i;
        return static_cast<std::uint32_t>(bytes[0]) << 24 |
               static_cast<std::uint32_t>(bytes[1]) << 16 |
               static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
    };
    std::array<std::uint32_t, 16> b{};
    b.fill((kPifMagic * seed + 1) ^ word(0));
    // The first round has no earlier word, so prev equals cur there and b[9] takes its plain
    // addition.
    std::uint32_t prev = word(0);
    std::uint32_t cur = word(0);
    for (std::uint32_t i = 1; i <= kBootCodeWords; ++i) {
        // Round i works on word i - 1. In the last round the first argument wraps to 0xFFFFFFFF,
        // as the unsigned subtraction goes one below zero.
        b[0] += pif_mix(static_cast<std::uint32_t>(kBootCodeWords - 1) - i, cur, i);
        b[1] = pif_mix(b[1], cur, i);
        b[2] ^= cur;
        b[3] += pif_mix(cur + 5, kPifMagic, i);
        const std::uint32_t r4 = std::rotr(cur, rotation(prev));
        b[4] += r4;
        const std::uint32_t r5 = std::rotl(cur, rotation(prev >> 27));
        b[5] += r5;
        // The slots must be updated in this order: b[6] reads the b[3] and b[4] of this same
        // round, and b[12] further down reads the new b[8].
        b[6] = cur < b[6] ? (b[3] + b[6]) ^ (cur + i) : (b[4] + cur) ^ b[6];
        b[7] = pif_mix(b[7], std::rotl(cur, rotation(prev)), i);
        b[8] = pif_mix(b[8], std::rotr(cur, rotation(prev >> 27)), i);
        b[9] = prev < cur ? pif_mix(b[9], cur, i) : b[9] + cur;
        // The last round has no following word, so slots 10 to 15 are updated one time fewer than
        // slots 0 to 9.
        if (i == kBootCodeWords) break;
        const std::uint32_t next = word(i);
        b[10] = pif_mix(b[10] + cur, next, i);
        b[11] = pif_mix(b[11] ^ cur, next, i);
        b[12] += b[8] ^ cur;
        b[13] += std::rotr(cur, rotation(cur)) + std::rotr(next, rotation(next));
        b[14] = pif_mix(pif_mix(b[14], r4, i), std::rotr(next, rotation(cur)), i);
        b[15] = pif_mix(pif_mix(b[15], r5, i), std::rotl(next, rotation(cur >> 27)), i);
        prev = cur;
        cur = next;
    }
    std::array<std::uint32_t, 4> f{};
    f.fill(b[0]);
    for (std::uint32_t i = 0; i < b.size(); ++i) {
        const std::uint32_t d = b[i];
        f[0] += std::rotr(d, rotation(d));
        // Compares with the f[0] that the line above has just changed, so these two steps cannot
        // trade places.
        f[1] = d < f[0] ? f[1] + d : pif_mix(f[1], d, i);
        // Adds when the two lowest bits of d are equal (0 or 3) and mixes when they differ (1 or
        // 2).
        f[2] = ((d & 2) >> 1) == (d & 1) ? f[2] + d : pif_mix(f[2], d, i);
        f[3] = (d & 1) != 0 ? f[3] ^ d : pif_mix(f[3], d, i);
    }
    // The result has 48 bits: 16 from the mix above 32 from the exclusive or.
    return std::uint64_t{pif_mix(f[0], f[1], 16) & 0xFFFF} << 32 | (f[3] ^ f[2]);
}

std::optional<NamedChip>
identify_chip(std::optional<std::span<const std::uint8_t, kBootCodeSize>> console,
              std::uint32_t sum, std::span<const PifRow> pif_rows) {
    if (console) {
        const std::uint32_t crc = crc_of(*console);
        const auto* row = std::ranges::find(kBootCodeCrcs, crc, &BootCodeCrcRow::crc);
        if (row != kBootCodeCrcs.end()) return NamedChip{row->chip, BootCode::Nintendo};
        // The checksum of a seed is worked out when a row first asks for it, as several rows
        // share one.
        std::array<std::uint64_t, 256> checksums{};
        // Marks the seeds already worked out, since a checksum of 0 in the array could not be told
        // from an unfilled entry.
        std::bitset<256> known;
        for (const PifRow& pif : pif_rows) {
            if (!known[pif.seed]) {
                checksums[pif.seed] = pif_checksum(*console, pif.seed);
                known[pif.seed] = true;
            }
            if (checksums[pif.seed] == pif.checksum) return NamedChip{pif.chip, BootCode::Own};
        }
    }
    // Reached without console bytes, or when neither the CRC nor a PIF row matched.
    const auto* row = std::ranges::find(kCicChips, sum, &CicRow::sum);
    if (row == kCicChips.end()) return std::nullopt;
    return NamedChip{row->chip, BootCode::Sum};
}

// An image too short to yield its boot code can still be named by its sum alone.
std::optional<NamedChip> identify_chip(const RomImage& image, const RomHeaderInfo& info,
                                       std::span<const PifRow> pif_rows) {
    std::array<std::uint8_t, kBootCodeSize> console{};
    if (!console_boot_code(image, info.byte_order, console)) {
        return identify_chip(std::nullopt, info.boot_sum, pif_rows);
    }
    return identify_chip(std::span<const std::uint8_t, kBootCodeSize>(console), info.boot_sum,
                         pif_rows);
}

} // namespace n64rom
