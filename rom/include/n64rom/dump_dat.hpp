#pragma once
// Looks images up in a dump database in the XML format that dump-verification groups publish:
// a datafile of games, each with roms listed by size and sums over the console's byte order.
// It keeps what a DAT of some of its games needs too: the header, the DOCTYPE and every game.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace n64rom {

// Every text below is UTF-8 (a byte that starts no UTF-8 sequence gives U+FFFD).

// The first rom of the DAT with a SHA-1 and size: what an image with them is.
struct DatRom {
    std::string game;                  // the game element's name
    std::string name;                  // the rom element's name
    std::optional<std::string> status; // absent when the rom has no status
    std::uint64_t size = 0;
    std::array<std::uint8_t, 20> sha1{};
    std::size_t key = 0; // the index of its SHA-1 and size among the DAT's distinct ones

    bool bad_dump() const { return status && *status == "baddump"; }
};

inline constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

struct DatAttribute {
    std::string name;
    std::string value;
};

// A rom element of a game as the DAT has it.
struct DatRomElement {
    std::vector<DatAttribute> attributes; // in the DAT's order
    std::size_t key = kNoKey; // of its SHA-1 and size, kNoKey when it lacks either or they do
                              // not parse: no image can be that rom
};

// A game element under the root.
struct DatGame {
    std::string name;                       // its name attribute
    std::optional<std::string> description; // the text of its first description element
    std::vector<DatRomElement> roms;        // its rom elements, in the DAT's order

    // True when an image can be one of its roms: the games that a collection can have.
    bool has_roms() const;
};

// The texts of the first elements of these names in the DAT's first header; absent where it
// has none.
struct DatHeader {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> version;
    std::optional<std::string> author;
};

struct DatDoctype {
    std::string root;
    std::optional<std::string> public_id;
    std::optional<std::string> system_id;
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

    // The number of distinct SHA-1 and size pairs, one DatRom each: the range of the keys.
    std::size_t key_count() const;

    const DatHeader& header() const;
    const std::optional<DatDoctype>& doctype() const;
    std::span<const DatGame> games() const;

private:
    struct Table;
    std::shared_ptr<const Table> table_;
};

// Which of a DAT's roms the images of a run were, and so which games the run found: a game is
// found when every rom of it that an image can be was one of the run's images. Marking costs a
// flag, so the run may mark image after image; the DAT must outlive the tally.
class DatTally {
public:
    explicit DatTally(const DumpDat& dat);

    // An image of the run is this rom of the DAT (a bad dump counts: it is that rom).
    void saw(const DatRom& rom) { seen_[rom.key] = true; }

    bool found(const DatGame& game) const;

    // The games with roms that were not found, in the DAT's order.
    std::vector<const DatGame*> missing() const;

    // The DAT's games that have roms, and of them those found.
    std::size_t games_with_roms() const;
    std::size_t games_found() const;

private:
    const DumpDat& dat_;
    std::vector<bool> seen_; // by key
};

// Reads and parses the DAT at `path` (UTF-8); false with a reason when it cannot be opened or
// read, or does not parse.
bool load_dump_dat(const char* path, DumpDat& dat, std::string& reason);

} // namespace n64rom
