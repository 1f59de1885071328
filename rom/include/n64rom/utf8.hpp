#pragma once
// Well-formed UTF-8, as the outputs need every text to be.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace n64rom {

struct Utf8Lead {
    std::uint8_t first_low, first_high;
    std::size_t length;
    std::uint8_t second_low, second_high;
};

// Every lead byte of a sequence longer than one byte, with the range its second byte must be in
// (which rules out overlong forms, surrogates and code points past U+10FFFF).
inline constexpr std::array kUtf8Leads{
    Utf8Lead{0xC2, 0xDF, 2, 0x80, 0xBF}, Utf8Lead{0xE0, 0xE0, 3, 0xA0, 0xBF},
    Utf8Lead{0xE1, 0xEC, 3, 0x80, 0xBF}, Utf8Lead{0xED, 0xED, 3, 0x80, 0x9F},
    Utf8Lead{0xEE, 0xEF, 3, 0x80, 0xBF}, Utf8Lead{0xF0, 0xF0, 4, 0x90, 0xBF},
    Utf8Lead{0xF1, 0xF3, 4, 0x80, 0xBF}, Utf8Lead{0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the well-formed sequence that starts `bytes` (not empty), or 0 when none does.
constexpr std::size_t utf8_sequence_length(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    if (byte(0) < 0x80) return 1;
    for (const Utf8Lead& lead : kUtf8Leads) {
        if (byte(0) < lead.first_low || byte(0) > lead.first_high) continue;
        if (bytes.size() < lead.length) return 0;
        if (byte(1) < lead.second_low || byte(1) > lead.second_high) return 0;
        for (std::size_t i = 2; i < lead.length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
        }
        return lead.length;
    }
    return 0;
}

constexpr bool valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

// `bytes` with each byte that starts no well-formed sequence replaced by U+FFFD, as the
// Windows conversions do.
inline void repair_utf8(std::string_view bytes, std::string& into) {
    into.clear();
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        if (length == 0) {
            into += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        } else {
            into.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
}

// Each byte as the code point of the same value, in UTF-8: a header text holds no encoding.
void append_code_points(std::string& out, std::string_view bytes);

// Each well-formed UTF-8 sequence as it is and any other byte as the code point of its value,
// so that a file name in UTF-8 stays readable and any other still gives valid UTF-8.
void append_utf8_or_code_points(std::string& out, std::string_view bytes);

} // namespace n64rom
