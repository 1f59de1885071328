/*
 * Appends bytes to a string as UTF-8, either taking each byte as the code point of its value or
 * keeping the sequences that utf8_sequence_length measures and converting the rest.
 */
#include "n64rom/utf8.hpp"

namespace n64rom {

namespace {

void append_code_point(std::string& out, std::uint8_t byte) {
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    // 0xE9 becomes 0xC3 0xA9; two bytes are enough up to 0xFF.
    out.push_back(static_cast<char>(0xC0 | byte >> 6));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

} // namespace

void append_code_points(std::string& out, std::string_view bytes) {
    for (const char c : bytes) append_code_point(out, static_cast<std::uint8_t>(c));
}

void append_utf8_or_code_points(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        // Dropping one byte here keeps the loop moving.
        if (length == 0) {
            append_code_point(out, static_cast<std::uint8_t>(bytes.front()));
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
}

} // namespace n64rom
