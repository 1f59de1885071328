/*
 * Reads a DAT, an XML list of games and their roms, into a table that can be searched by SHA-1 and
 * size, and tallies which games are complete. DumpDat::parse feeds XML events to DatCollector,
 * which fills a fresh Table; that table replaces the current one only once the whole text has
 * proved usable. Roms that share a SHA-1 and size share one key, an index into the table's roms.
 * DatTally keeps a flag for each key and judges a game by the flags of its roms.
 */
#include "n64rom/dump_dat.hpp"

#include "hex_digits.hpp"
#include "whole_file.hpp"
#include "xml_elements.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace n64rom {

namespace {

// Identifies a dump by both values, so equal SHA-1s listed with different sizes stay separate
// entries.
struct RomKey {
    std::array<std::uint8_t, 20> sha1{};
    std::uint64_t size = 0;

    friend bool operator==(const RomKey&, const RomKey&) = default;
};

// SHA-1 bytes are already evenly spread, so the first eight of them make the hash.
struct RomKeyHash {
    // Unequal keys may hash alike, and the map then tells them apart by operator==.
    std::size_t operator()(const RomKey& key) const {
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < 8; ++i) head = head << 8 | key.sha1[i];
        return static_cast<std::size_t>(head ^ key.size);
    }
};

// The text of each XML problem for "cannot read FILE: REASON", in the order of xml::Problem.
constexpr std::string_view kProblemTexts[] = {
    "",
    "not well-formed XML",
    "declarations inside its DOCTYPE are not read",
    "the system's XML reader is not available",
};
// DumpDat::parse indexes the texts by problem number, so the array must reach exactly as far as
// NoParser.
static_assert(std::size(kProblemTexts) == static_cast<std::size_t>(xml::Problem::NoParser) + 1);

// 40 hex digits of either case; false for anything else, which no image's SHA-1 matches.
bool parse_sha1(std::string_view text, std::array<std::uint8_t, 20>& sha1) {
    // On failure sha1 may already be partly overwritten, so a caller must discard it.
    if (text.size() != 2 * sha1.size()) return false;
    for (std::size_t i = 0; i < sha1.size(); ++i) {
        const std::uint8_t high = hex_digit(text[2 * i]);
        const std::uint8_t low = hex_digit(text[2 * i + 1]);
        if (high == kNotHex || low == kNotHex) return false;
        // The first digit of a pair is the high half: "a9" gives 10 << 4 | 9, which is 0xA9.
        sha1[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// Takes decimal digits only. A sign, a leading space or a number beyond 64 bits makes from_chars
// fail, and the check on stop turns down trailing text such as the unit in "12 KB".
bool parse_size(std::string_view text, std::uint64_t& size) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, size);
    return error == std::errc{} && stop == end && !text.empty();
}

// Gives an empty view both for a missing attribute and for one with an empty value; has_attribute
// tells the two apart.
std::string_view attribute(std::span<const xml::Attribute> attributes, std::string_view name) {
    for (const auto& a : attributes) {
        if (a.name == name) return a.value;
    }
    return {};
}

bool has_attribute(std::span<const xml::Attribute> attributes, std::string_view name) {
    for (const auto& a : attributes) {
        if (a.name == name) return true;
    }
    return false;
}

// The index in the DAT's roms of the first rom of each SHA-1 and size.
using FirstRoms = std::unordered_map<RomKey, std::size_t, RomKeyHash>;

// Gathers the header, the DOCTYPE and the game elements under the root, with the first rom of
// each SHA-1 and size, in document order.
class DatCollector final : public xml::ElementSink {
public:
    DatCollector(std::vector<DatRom>& roms, FirstRoms& first, DatHeader& header,
                 std::optional<DatDoctype>& doctype, std::vector<DatGame>& games)
        : roms_(roms), first_(first), header_(header), doctype_(doctype), games_(games) {}

    void doctype(const xml::Doctype& doctype) override {
        // An identifier that the DOCTYPE lacks stays unset, which keeps it distinct from an empty
        // one.
        DatDoctype& kept = doctype_.emplace();
        kept.root = doctype.root;
        if (doctype.public_id) kept.public_id = std::string(*doctype.public_id);
        if (doctype.system_id) kept.system_id = std::string(*doctype.system_id);
    }

    void element(std::size_t depth, std::string_view name,
                 std::span<const xml::Attribute> attributes) override {
        // An element at depth 2 or above ends the text being gathered, while a deeper one leaves
        // it open. Clearing the pointer here also matters for memory: it may point into the last
        // game, and the push_back below can move the games.
        if (depth <= kTextDepth) text_into_ = nullptr;
        if (depth == 0) {
            root_is_datafile_ = name == "datafile";
        } else if (depth == 1) {
            // Both flags are set afresh for each child of the root, so elements at depth 2 are
            // credited to the right parent.
            in_game_ = name == "game";
            // Must come before header_seen_ is updated, or even the first header would count as a
            // repeat. Later headers are ignored.
            in_header_ = name == "header" && !header_seen_;
            header_seen_ = header_seen_ || name == "header";
            if (in_game_) games_.push_back({std::string(attribute(attributes, "name")), {}, {}});
        } else if (depth == 2 && in_game_) {
            if (name == "rom") add_rom(attributes);
            if (name == "description") take_text(games_.back().description);
        } else if (depth == 2 && in_header_) {
            if (name == "name") take_text(header_.name);
            if (name == "description") take_text(header_.description);
            if (name == "version") take_text(header_.version);
            if (name == "author") take_text(header_.author);
        }
    }

    void text(std::size_t depth, std::string_view text) override {
        // Appends rather than assigns, so text that arrives in several pieces is joined.
        if (depth == kTextDepth && text_into_ != nullptr) text_into_->append(text);
    }

    bool root_is_datafile() const { return root_is_datafile_; }

private:
    // The texts kept are those of the elements inside a header or a game.
    static constexpr std::size_t kTextDepth = 2;

    // The first element of a name gives the text; a later one of the same name is left alone.
    void take_text(std::optional<std::string>& into) {
        if (into) return;
        // Creates an empty string at once, so an element without text is still recorded as
        // present.
        into.emplace();
        text_into_ = &*into;
    }

    void add_rom(std::span<const xml::Attribute> attributes) {
        // The element and its attributes are kept even when no key can be made from them, so the
        // game's list of roms stays whole.
        DatRomElement& element = games_.back().roms.emplace_back();
        for (const auto& a : attributes) {
            element.attributes.push_back({std::string(a.name), std::string(a.value)});
        }
        RomKey key;
        if (!parse_sha1(attribute(attributes, "sha1"), key.sha1) ||
            !parse_size(attribute(attributes, "size"), key.size)) {
            return;
        }
        // The candidate index is the place the next rom would take. With three roms stored, a new
        // key gets 3 and is appended below, while a repeat of the first rom gets 0 and adds
        // nothing.
        const auto [at, added] = first_.try_emplace(key, roms_.size());
        element.key = at->second;
        if (!added) return;
        DatRom& rom = roms_.emplace_back();
        rom.game = games_.back().name;
        rom.name = attribute(attributes, "name");
        // Set only when the attribute exists, so an empty status differs from none.
        if (has_attribute(attributes, "status"))
            rom.status = std::string(attribute(attributes, "status"));
        rom.size = key.size;
        rom.sha1 = key.sha1;
        rom.key = element.key;
    }

    std::vector<DatRom>& roms_;
    FirstRoms& first_;
    DatHeader& header_;
    std::optional<DatDoctype>& doctype_;
    std::vector<DatGame>& games_;
    bool root_is_datafile_ = false;
    bool in_game_ = false;
    bool in_header_ = false;
    bool header_seen_ = false;
    // Where text at depth 2 goes: a field of the header or of the last game, or null while no text
    // is wanted.
    std::string* text_into_ = nullptr;
};

} // namespace

// The map and the rom elements refer to roms by index, which stays valid as the vector grows;
// entries must not be removed or reordered.
struct DumpDat::Table {
    std::vector<DatRom> roms;
    FirstRoms first;
    DatHeader header;
    std::optional<DatDoctype> doctype;
    std::vector<DatGame> games;
};

// True when at least one rom element has a key; a game without any cannot be matched to an image.
bool DatGame::has_roms() const {
    return std::any_of(roms.begin(), roms.end(),
                       [](const DatRomElement& rom) { return rom.key != kNoKey; });
}

bool DumpDat::parse(std::string_view text, std::string& reason) {
    // The collector writes into this separate table, so a failed parse leaves the earlier contents
    // in place.
    auto table = std::make_shared<Table>();
    DatCollector collector(table->roms, table->first, table->header, table->doctype, table->games);
    const xml::Outcome outcome = xml::read_elements(text, collector);
    if (outcome.problem != xml::Problem::None) {
        reason = kProblemTexts[static_cast<std::size_t>(outcome.problem)];
        // A line of 0 means that the reader gave no position.
        if (outcome.line > 0) reason += " at line " + std::to_string(outcome.line);
        return false;
    }
    if (!collector.root_is_datafile()) {
        reason = "the root element is not datafile";
        return false;
    }
    table_ = std::move(table);
    return true;
}

// Gives null before a successful parse as well as for an unknown dump. The pointer leads into the
// table, so it must not be used after that table is gone.
const DatRom* DumpDat::find(const std::array<std::uint8_t, 20>& sha1, std::uint64_t size) const {
    if (!table_) return nullptr;
    const auto found = table_->first.find(RomKey{sha1, size});
    return found == table_->first.end() ? nullptr : &table_->roms[found->second];
}

// Counts distinct pairs of SHA-1 and size, not rom elements; valid keys run from 0 to one less.
std::size_t DumpDat::key_count() const {
    return table_ ? table_->roms.size() : 0;
}

const DatHeader& DumpDat::header() const {
    // A static empty header lets the function return a reference even when nothing has been
    // parsed.
    static const DatHeader none;
    return table_ ? table_->header : none;
}

const std::optional<DatDoctype>& DumpDat::doctype() const {
    static const std::optional<DatDoctype> none;
    return table_ ? table_->doctype : none;
}

std::span<const DatGame> DumpDat::games() const {
    if (!table_) return {};
    return table_->games;
}

// The flags are sized here, one for each key, so the DAT must be parsed before its tally is built.
DatTally::DatTally(const DumpDat& dat) : dat_(dat), seen_(dat.key_count(), false) {}

bool DatTally::found(const DatGame& game) const {
    // Without this check a game with no keyed roms would count as found, as all_of is true when no
    // rom fails it.
    if (!game.has_roms()) return false;
    return std::all_of(game.roms.begin(), game.roms.end(), [&](const DatRomElement& rom) {
        // Roms without a key are passed over: a game of three roms, one of them keyless, needs two
        // flags. A flag counts for each game that lists the same dump.
        return rom.key == kNoKey || seen_[rom.key];
    });
}

// Lists games in document order as pointers into the DAT's table. Games without keyed roms are
// left out, so this list and games_found together add up to games_with_roms.
std::vector<const DatGame*> DatTally::missing() const {
    std::vector<const DatGame*> games;
    for (const DatGame& game : dat_.games()) {
        if (game.has_roms() && !found(game)) games.push_back(&game);
    }
    return games;
}

std::size_t DatTally::games_with_roms() const {
    const auto games = dat_.games();
    return static_cast<std::size_t>(
        std::count_if(games.begin(), games.end(), [](const DatGame& g) { return g.has_roms(); }));
}

std::size_t DatTally::games_found() const {
    const auto games = dat_.games();
    return static_cast<std::size_t>(
        std::count_if(games.begin(), games.end(), [&](const DatGame& g) { return found(g); }));
}

// Stops at the first step that fails, which also supplies the reason; dat then keeps what it held.
bool load_dump_dat(const char* path, DumpDat& dat, std::string& reason) {
    std::string text;
    if (!read_whole_file(path, text, reason)) return false;
    return dat.parse(text, reason);
}

} // namespace n64rom
