#pragma once
// Looks images up in a dump database in the XML format that dump-verification groups publish:
// a datafile of games, each with roms listed by size and sums over the console's byte order.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace n64rom {

// One rom of the DAT, its texts in UTF-8 (a byte that starts no UTF-8 sequence gives U+FFFD).
struct DatRom {
    std::string game;                  // the game element's name
    std::string name;                  // the rom element's name
    std::optional<std::string> status; // absent when the rom has no status
    std::uint64_t size = 0;
    std::array<std::uint8_t, 20> sha1{};

    bool bad_dump() const { return status && *status == "baddump"; }
};

class DumpDat {
public:
    // Replaces the contents with the roms of the XML in `text`; false with a reason (for
    // "cannot read FILE: REASON"), the contents as they were, when it is not well-formed, its
    // root is not datafile or its DOCTYPE has declarations of its own. No DTD, entity or
    // external file is ever fetched or expanded.
    bool parse(std::string_view text, std::string& reason);

    // The first rom whose SHA-1 and size are these, or nullptr.
    const DatRom* find(const std::array<std::uint8_t, 20>& sha1, std::uint64_t size) const;

private:
    struct Table;
    std::shared_ptr<const Table> table_;
};

// Reads and parses the DAT at `path` (UTF-8); false with a reason when it cannot be opened or
// read, or does not parse.
bool load_dump_dat(const char* path, DumpDat& dat, std::string& reason);

} // namespace n64rom
