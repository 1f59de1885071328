// Checks a file of hdrpeek's JSON Lines with a real JSON parser: every line parses on its own
// as one object, its members come in the documented order with the documented types, and it is
// exactly what the parser writes back, so no byte of it is left unchecked.
//
//   hdrpeek_jsoncheck FILE

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 14> kImageMembers{
    "file", "format",       "name", "country",     "version", "manufacturer", "serial",
    "cic",  "country_code", "size", "entry_point", "crc1",    "crc2",         "boot_sum",
};
constexpr std::array<std::string_view, 6> kTextMembers{"name",         "country", "version",
                                                       "manufacturer", "serial",  "cic"};

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

bool is_word(const Json& value) {
    return value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFu;
}

// The first thing wrong with one parsed line, or an empty text.
std::string problem(const Json& line) {
    if (!line.is_object()) return "not an object";
    const std::vector<std::string> keys = keys_of(line);
    if (keys.empty() || keys[0] != "file" || !line["file"].is_string()) return "no file first";
    if (keys.size() == 2 && keys[1] == "error") {
        const Json& error = line["error"];
        if (error != "not found" && error != "not a N64 ROM") return "unknown error";
        return {};
    }
    const bool checked = keys.size() == kImageMembers.size() + 1;
    if (keys.size() != kImageMembers.size() && !checked) return "wrong number of members";
    for (std::size_t i = 0; i < kImageMembers.size(); ++i) {
        if (keys[i] != kImageMembers[i]) return "member " + keys[i] + " out of order";
    }
    if (line["format"] != "z64" && line["format"] != "v64" && line["format"] != "n64") {
        return "unknown format";
    }
    for (const std::string_view member : kTextMembers) {
        if (!line[std::string(member)].is_string()) return std::string(member) + " is no text";
    }
    const Json& country = line["country_code"];
    if (!country.is_number_integer() || country < -1 || country > 255) return "bad country_code";
    if (!line["size"].is_number_integer() || line["size"] < -1) return "bad size";
    for (const char* member : {"entry_point", "crc1", "crc2", "boot_sum"}) {
        if (!is_word(line[member])) return std::string(member) + " is no 32-bit word";
    }
    if (!checked) return {};
    if (keys.back() != "checksum" || !line["checksum"].is_object()) return "no checksum last";
    const Json& checksum = line["checksum"];
    const std::vector<std::string> inner = keys_of(checksum);
    const std::set<std::string> computed{"ok", "bad"};
    const std::set<std::string> not_computed{"unknown cic", "short"};
    if (inner.empty() || inner[0] != "status" || !checksum["status"].is_string()) {
        return "no checksum status first";
    }
    const std::string status = checksum["status"].get<std::string>();
    if (not_computed.contains(status)) {
        return inner.size() == 1 ? std::string{} : "words with an unchecked status";
    }
    if (!computed.contains(status)) return "unknown checksum status";
    if (inner != std::vector<std::string>{"status", "crc1", "crc2"} || !is_word(checksum["crc1"]) ||
        !is_word(checksum["crc2"])) {
        return "computed words missing";
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: hdrpeek_jsoncheck FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 2;
    }
    if (all.empty() || all.back() != '\n') {
        std::fprintf(stderr, "%s: empty, or the last line has no line end\n", argv[1]);
        return 1;
    }
    std::size_t number = 0;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\n', start);
        const std::string text = all.substr(start, end - start);
        start = end + 1;
        ++number;
        std::string wrong;
        try {
            const Json line = Json::parse(text);
            wrong = problem(line);
            if (wrong.empty() && line.dump() != text) wrong = "not in the writer's own form";
        } catch (const Json::exception& error) {
            wrong = error.what();
        }
        if (!wrong.empty()) {
            std::fprintf(stderr, "%s:%zu: %s\n  %s\n", argv[1], number, wrong.c_str(),
                         text.c_str());
            return 1;
        }
    }
    return 0;
}
