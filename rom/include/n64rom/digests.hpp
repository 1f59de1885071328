#pragma once
// The CRC-32, MD5 and SHA-1 of an image in the console's byte order, the three sums that dump
// databases list, computed in one pass by a well-kept library rather than code of our own.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace n64rom {

struct ImageDigests {
    std::uint32_t crc32 = 0;
    std::array<std::uint8_t, 16> md5{};
    std::array<std::uint8_t, 20> sha1{};

    friend bool operator==(const ImageDigests&, const ImageDigests&) = default;
};

// Folds bytes in the console's order into all three sums at once; blocks may have any size.
class DigestPass {
public:
    DigestPass();
    ~DigestPass();
    DigestPass(const DigestPass&) = delete;
    DigestPass& operator=(const DigestPass&) = delete;

    void add(std::span<const std::uint8_t> console_bytes);

    // The sums of everything added since construction or the last reset; the pass then starts
    // over, as after reset().
    ImageDigests finish();

    // Starts over, keeping what was set up, so that one pass serves image after image.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lower-case hex digits of `bytes`, as the text, JSON and CSV outputs write digests.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// The CRC-32 as its 8 lower-case hex digits, as the other two sums are written.
std::string crc32_hex(std::uint32_t crc);

} // namespace n64rom
