#pragma once
// Hex digits of either case, as the settings database writes its keys and a DAT its sums.

#include <array>
#include <cstdint>

namespace n64rom {

inline constexpr std::uint8_t kNotHex = 0xFF;

inline constexpr std::array<std::uint8_t, 256> kHexDigits = [] {
    std::array<std::uint8_t, 256> digits{};
    digits.fill(kNotHex);
    for (std::uint8_t i = 0; i < 10; ++i) digits['0' + i] = i;
    for (std::uint8_t i = 0; i < 6; ++i) {
        digits['A' + i] = static_cast<std::uint8_t>(10 + i);
        digits['a' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return digits;
}();

// The value of a hex digit, or kNotHex for any other character.
constexpr std::uint8_t hex_digit(char c) {
    return kHexDigits[static_cast<unsigned char>(c)];
}

} // namespace n64rom
