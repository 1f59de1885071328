#include "n64rom/settings_database.hpp"

#include "hex_digits.hpp"
#include "whole_file.hpp"

#include <unordered_map>

namespace n64rom {

namespace {

struct KeyHash {
    std::size_t operator()(const SettingsKey& key) const {
        const std::uint64_t mixed =
            (static_cast<std::uint64_t>(key.crc1) << 32 | key.crc2) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(mixed ^ (mixed >> 29) ^ key.country);
    }
};

constexpr std::string_view kGoodName = "Good Name=";
constexpr std::string_view kStatus = "Status=";

// Takes one or more hex digits off the front of `text` into `value`; false when there are none
// or their number does not fit in 32 bits, which no key holds.
bool take_hex(std::string_view& text, std::uint32_t& value) {
    std::uint64_t total = 0;
    std::size_t count = 0;
    while (count < text.size()) {
        const std::uint8_t digit = hex_digit(text[count]);
        if (digit == kNotHex) break;
        total = total * 16 + digit;
        if (total > 0xFFFFFFFFu) return false;
        ++count;
    }
    if (count == 0) return false;
    value = static_cast<std::uint32_t>(total);
    text.remove_prefix(count);
    return true;
}

bool take(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
}

// The key of a header line "[CRC1-CRC2-C:COUNTRY]", whatever follows the "]"; false for any
// other line that starts with "[".
bool header_key(std::string_view line, SettingsKey& key) {
    return take(line, "[") && take_hex(line, key.crc1) && take(line, "-") &&
           take_hex(line, key.crc2) && take(line, "-C:") && take_hex(line, key.country) &&
           take(line, "]");
}

// The text after the key, less the trailing spaces and tabs that older editions leave.
std::string value_after(std::string_view line, std::string_view key) {
    std::string_view value = line.substr(key.size());
    const std::size_t end = value.find_last_not_of(" \t");
    value = end == std::string_view::npos ? std::string_view{} : value.substr(0, end + 1);
    return std::string(value);
}

} // namespace

std::string settings_key_text(const SettingsKey& key) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X-%08X-C:%X", static_cast<unsigned>(key.crc1),
                  static_cast<unsigned>(key.crc2), static_cast<unsigned>(key.country));
    return text;
}

struct SettingsDatabase::Table {
    std::unordered_map<SettingsKey, SettingsEntry, KeyHash> entries;
};

void SettingsDatabase::parse(std::string_view text) {
    auto table = std::make_shared<Table>();
    // The entry whose lines are being read; none inside a block that is no key or that repeats
    // a key, whose first block alone counts.
    SettingsEntry* current = nullptr;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        if (line.starts_with('[')) {
            current = nullptr;
            SettingsKey key;
            if (header_key(line, key)) {
                const auto [entry, added] = table->entries.try_emplace(key);
                if (added) current = &entry->second;
            }
        } else if (current == nullptr) {
            continue;
        } else if (!current->good_name && line.starts_with(kGoodName)) {
            current->good_name = value_after(line, kGoodName);
        } else if (!current->status && line.starts_with(kStatus)) {
            current->status = value_after(line, kStatus);
        }
    }
    table_ = std::move(table);
}

const SettingsEntry* SettingsDatabase::find(const SettingsKey& key) const {
    if (!table_) return nullptr;
    const auto entry = table_->entries.find(key);
    return entry == table_->entries.end() ? nullptr : &entry->second;
}

bool load_settings_database(const char* path, SettingsDatabase& database) {
    std::string text;
    std::string reason;
    if (!read_whole_file(path, text, reason)) return false;
    database.parse(text);
    return true;
}

SettingsKey settings_key(const RomHeaderInfo& info) {
    const std::int32_t country = info.country_code;
    return {info.crc1, info.crc2, country < 0 ? 0xFFu : static_cast<std::uint32_t>(country)};
}

} // namespace n64rom
