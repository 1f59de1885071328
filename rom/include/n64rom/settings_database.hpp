#pragma once
// Looks images up in an emulator's ROM settings database (the INI-style file brindle reads)
// by the key that the database gives each entry: CRC1, CRC2 and the country code.

#include "n64rom/rom_header_info.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace n64rom {

struct SettingsKey {
    std::uint32_t crc1 = 0;
    std::uint32_t crc2 = 0;
    std::uint32_t country = 0; // 0-255, 0xFF past the end of a short file

    friend bool operator==(const SettingsKey&, const SettingsKey&) = default;
};

// The key as the databases write it: "%08X-%08X-C:%X".
std::string settings_key_text(const SettingsKey& key);

// The key of an image in a settings database: CRC1, CRC2 and its country byte, FF when the
// file ends before it.
SettingsKey settings_key(const RomHeaderInfo& info);

// What an entry says of the image; a value is the text after the "=", less trailing spaces
// and tabs, as bytes (older editions are Latin-1).
struct SettingsEntry {
    std::optional<std::string> good_name;
    std::optional<std::string> status;
};

class SettingsDatabase {
public:
    // Replaces the contents with the entries of `text`, a whole database in memory.
    void parse(std::string_view text);

    // The first entry whose header names `key`, or nullptr when there is none.
    const SettingsEntry* find(const SettingsKey& key) const;

private:
    struct Table;
    std::shared_ptr<const Table> table_;
};

// Reads the database at `path` (UTF-8) into `database`; false when it cannot be opened or read.
bool load_settings_database(const char* path, SettingsDatabase& database);

} // namespace n64rom
