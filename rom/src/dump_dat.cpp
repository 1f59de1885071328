#include "n64rom/dump_dat.hpp"

#include "hex_digits.hpp"
#include "whole_file.hpp"
#include "xml_elements.hpp"

#include <charconv>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace n64rom {

namespace {

struct RomKey {
    std::array<std::uint8_t, 20> sha1{};
    std::uint64_t size = 0;

    friend bool operator==(const RomKey&, const RomKey&) = default;
};

// SHA-1 bytes are already evenly spread, so the first eight of them make the hash.
struct RomKeyHash {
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
static_assert(std::size(kProblemTexts) == static_cast<std::size_t>(xml::Problem::NoParser) + 1);

// 40 hex digits of either case; false for anything else, which no image's SHA-1 matches.
bool parse_sha1(std::string_view text, std::array<std::uint8_t, 20>& sha1) {
    if (text.size() != 2 * sha1.size()) return false;
    for (std::size_t i = 0; i < sha1.size(); ++i) {
        const std::uint8_t high = hex_digit(text[2 * i]);
        const std::uint8_t low = hex_digit(text[2 * i + 1]);
        if (high == kNotHex || low == kNotHex) return false;
        sha1[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

bool parse_size(std::string_view text, std::uint64_t& size) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, size);
    return error == std::errc{} && stop == end && !text.empty();
}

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

// Gathers the rom elements of the game elements under the root, in document order.
class RomCollector final : public xml::ElementSink {
public:
    RomCollector(std::vector<DatRom>& roms, FirstRoms& first) : roms_(roms), first_(first) {}

    void element(std::size_t depth, std::string_view name,
                 std::span<const xml::Attribute> attributes) override {
        if (depth == 0) {
            root_is_datafile_ = name == "datafile";
        } else if (depth == 1) {
            in_game_ = name == "game";
            if (in_game_) game_ = attribute(attributes, "name");
        } else if (depth == 2 && in_game_ && name == "rom") {
            add_rom(attributes);
        }
    }

    bool root_is_datafile() const { return root_is_datafile_; }

private:
    void add_rom(std::span<const xml::Attribute> attributes) {
        RomKey key;
        if (!parse_sha1(attribute(attributes, "sha1"), key.sha1) ||
            !parse_size(attribute(attributes, "size"), key.size)) {
            return;
        }
        if (!first_.try_emplace(key, roms_.size()).second) return;
        DatRom& rom = roms_.emplace_back();
        rom.game = game_;
        rom.name = attribute(attributes, "name");
        if (has_attribute(attributes, "status"))
            rom.status = std::string(attribute(attributes, "status"));
        rom.size = key.size;
        rom.sha1 = key.sha1;
    }

    std::vector<DatRom>& roms_;
    FirstRoms& first_;
    bool root_is_datafile_ = false;
    bool in_game_ = false;
    std::string game_;
};

} // namespace

struct DumpDat::Table {
    std::vector<DatRom> roms;
    FirstRoms first;
};

bool DumpDat::parse(std::string_view text, std::string& reason) {
    auto table = std::make_shared<Table>();
    RomCollector collector(table->roms, table->first);
    const xml::Outcome outcome = xml::read_elements(text, collector);
    if (outcome.problem != xml::Problem::None) {
        reason = kProblemTexts[static_cast<std::size_t>(outcome.problem)];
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

const DatRom* DumpDat::find(const std::array<std::uint8_t, 20>& sha1, std::uint64_t size) const {
    if (!table_) return nullptr;
    const auto found = table_->first.find(RomKey{sha1, size});
    return found == table_->first.end() ? nullptr : &table_->roms[found->second];
}

bool load_dump_dat(const char* path, DumpDat& dat, std::string& reason) {
    std::string text;
    if (!read_whole_file(path, text, reason)) return false;
    return dat.parse(text, reason);
}

} // namespace n64rom
