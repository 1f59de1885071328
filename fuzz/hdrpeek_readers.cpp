// Fuzzes the two readers of outside text, the settings database and the dump DAT, with one input
// taken as each. For the database it checks that CR LF and LF line ends give the same entries
// for every key that the input's header lines name; the DAT's parse must end either way, and a
// lookup after it must hold, and a fixdat of all its games must read back as them.
#include "n64rom/dump_dat.hpp"
#include "n64rom/fixdat.hpp"
#include "n64rom/settings_database.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "hdrpeek_readers: %s\n", what);
    std::abort();
}

std::string without_cr_lf(std::string_view text) {
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf += text[i];
    }
    return lf;
}

// "[" then three hex numbers after "[", "-" and "-C:", as strtoul reads them.
bool probe_key(const std::string& line, n64rom::SettingsKey& key) {
    if (!line.starts_with('[')) return false;
    const char* at = line.c_str() + 1;
    char* end = nullptr;
    std::uint32_t* parts[] = {&key.crc1, &key.crc2, &key.country};
    const char* separators[] = {"-", "-C:", "]"};
    for (std::size_t i = 0; i < 3; ++i) {
        const unsigned long value = std::strtoul(at, &end, 16);
        const std::string_view separator = separators[i];
        if (end == at || value > 0xFFFFFFFFu ||
            std::string_view(end).substr(0, separator.size()) != separator) {
            return false;
        }
        *parts[i] = static_cast<std::uint32_t>(value);
        at = end + separator.size();
    }
    return true;
}

void check_database(std::string_view text) {
    n64rom::SettingsDatabase as_given;
    n64rom::SettingsDatabase as_lf;
    as_given.parse(text);
    const std::string lf = without_cr_lf(text);
    // A CR before a CR LF makes a CR LF again, which no LF form can keep apart.
    if (lf.find("\r\n") != std::string::npos) return;
    as_lf.parse(lf);
    // Probes from every header line, read independently of the parser; a probe that names no
    // entry checks that both forms agree on that too.
    std::size_t start = 0;
    while (start < lf.size()) {
        const std::size_t end = std::min(lf.find('\n', start), lf.size());
        const std::string line = lf.substr(start, end - start);
        start = end + 1;
        n64rom::SettingsKey key;
        if (!probe_key(line, key)) continue;
        const n64rom::SettingsEntry* a = as_given.find(key);
        const n64rom::SettingsEntry* b = as_lf.find(key);
        require((a == nullptr) == (b == nullptr), "CR LF changed whether a key is found");
        if (a == nullptr) continue;
        require(a->good_name == b->good_name && a->status == b->status,
                "CR LF changed an entry's values");
        for (const auto* value : {&a->good_name, &a->status}) {
            if (!value->has_value()) continue;
            const std::string& v = **value;
            require(v.find('\n') == std::string::npos, "a value holds a line end");
            require(v.empty() || (v.back() != ' ' && v.back() != '\t'),
                    "a value ends in a space or tab");
        }
    }
}

void check_dat(std::string_view text) {
    n64rom::DumpDat dat;
    std::string reason;
    const bool parsed = dat.parse(text, reason);
    require(parsed == reason.empty(), "a refused DAT gives no reason, or a read one gives one");
    std::array<std::uint8_t, 20> sha1{};
    const n64rom::DatRom* rom = dat.find(sha1, 0);
    require(rom == nullptr || (rom->size == 0 && rom->sha1 == sha1), "a lookup found another rom");
    if (!parsed) return;

    // A fixdat of every game reads back as those games, with their descriptions and every rom
    // element's attributes, and the header that it names.
    std::vector<const n64rom::DatGame*> games;
    for (const n64rom::DatGame& game : dat.games()) games.push_back(&game);
    std::string fixdat;
    n64rom::append_fixdat(fixdat, dat, games);
    n64rom::DumpDat back;
    require(back.parse(fixdat, reason), "a fixdat does not parse");
    require(back.games().size() == games.size(), "a fixdat has other games");
    for (std::size_t i = 0; i < games.size(); ++i) {
        const n64rom::DatGame& a = *games[i];
        const n64rom::DatGame& b = back.games()[i];
        require(a.name == b.name && a.description == b.description &&
                    a.roms.size() == b.roms.size(),
                "a fixdat's game differs");
        for (std::size_t r = 0; r < a.roms.size(); ++r) {
            const auto& x = a.roms[r].attributes;
            const auto& y = b.roms[r].attributes;
            require(x.size() == y.size(), "a fixdat's rom has other attributes");
            for (std::size_t k = 0; k < x.size(); ++k) {
                require(x[k].name == y[k].name && x[k].value == y[k].value,
                        "a fixdat's rom attribute differs");
            }
        }
    }
    require(back.header().name == (dat.header().name
                                       ? std::optional(*dat.header().name + " (fixdat)")
                                       : std::nullopt) &&
                back.header().description == dat.header().description &&
                back.header().version == dat.header().version &&
                back.header().author == dat.header().author,
            "a fixdat's header differs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_database(text);
    check_dat(text);
    return 0;
}
