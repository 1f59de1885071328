// Checks a file of hdrpeek's JSON Lines with a real JSON parser: every line parses on its own
// as one object, its members come in the documented order with the documented types, and it is
// exactly what the parser writes back, so no byte of it is left unchecked. The missing games of
// a DAT come last, one object each.
//
//   hdrpeek_jsoncheck FILE

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Both contents and order count here: problem() compares the i-th key of a line with the i-th
// entry, and the array's size is the index at which the optional parts begin.
constexpr std::array<std::string_view, 15> kImageMembers{
    "file",         "format",      "name", "country",   "version",
    "manufacturer", "serial",      "cic",  "boot_code", "country_code",
    "size",         "entry_point", "crc1", "crc2",      "boot_sum",
};
// Each entry must also stand in kImageMembers. problem() reads these through operator[] on a const
// object, which requires the key to exist, and the order check has proved only the kImageMembers
// keys by then.
constexpr std::array<std::string_view, 6> kTextMembers{"name",         "country", "version",
                                                       "manufacturer", "serial",  "cic"};

// Json is ordered_json, so the keys come back in the order the line has them; a plain
// nlohmann::json would sort them and make every order check meaningless.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// The parser stores an integer as unsigned only when it has no minus sign, so -1 and 1.0 fail on
// type and 4294967296 fails on range.
bool is_word(const Json& value) {
    return value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFu;
}

// Length and alphabet must both match, so a sum that lost its leading zeros fails, as does one
// with upper-case digits.
bool is_hex(const Json& value, std::size_t digits) {
    if (!value.is_string()) return false;
    const std::string text = value.get<std::string>();
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool is_text_or_null(const Json& value) {
    return value.is_string() || value.is_null();
}

// Runs only after problem() has matched the image members and found the checksum key, so
// line["checksum"] and line["boot_code"] exist.
std::string check_checksum(const Json& line) {
    const Json& checksum = line["checksum"];
    if (!checksum.is_object()) return "checksum is no object";
    const std::vector<std::string> inner = keys_of(checksum);
    const std::set<std::string> computed{"ok", "bad"};
    const std::set<std::string> not_computed{"unknown cic", "short", "no checksum",
                                             "own boot code"};
    // The order of the tests matters: status is looked up only once the first key is known to be
    // status.
    if (inner.empty() || inner[0] != "status" || !checksum["status"].is_string()) {
        return "no checksum status first";
    }
    const std::string status = checksum["status"].get<std::string>();
    // Holds in both directions: the status "own boot code" needs boot_code "own", and boot_code
    // "own" allows no other status. A null boot_code compares unequal to "own".
    if ((status == "own boot code") != (line["boot_code"] == "own")) {
        return "own boot code status without a boot code of its own";
    }
    if (not_computed.contains(status)) {
        return inner.size() == 1 ? std::string{} : "words with an unchecked status";
    }
    if (!computed.contains(status)) return "unknown checksum status";
    // The key list is compared first, so crc1 and crc2 are read only when they exist; extra
    // members fail here too.
    if (inner != std::vector<std::string>{"status", "crc1", "crc2"} || !is_word(checksum["crc1"]) ||
        !is_word(checksum["crc2"])) {
        return "computed words missing";
    }
    return {};
}

// The widths are two digits a byte: 8 for the 4 bytes of a CRC-32, 32 for the 16 of an MD5 and 40
// for the 20 of a SHA-1.
std::string check_digests(const Json& line) {
    if (!is_hex(line["crc32"], 8) || !is_hex(line["md5"], 32) || !is_hex(line["sha1"], 40)) {
        return "a sum is not in lower-case hex";
    }
    return {};
}

std::string check_database(const Json& line) {
    const Json& rdb = line["rdb"];
    if (!rdb.is_object() || !rdb["key"].is_string() || !rdb["found"].is_boolean()) {
        return "rdb has no key and found";
    }
    const std::vector<std::string> inner = keys_of(rdb);
    // The found flag decides the shape: false allows key and found alone, true also demands
    // good_name and status, either of which may be null.
    if (!rdb["found"].get<bool>()) {
        return inner == std::vector<std::string>{"key", "found"} ? ""
                                                                 : "an entry not found has texts";
    }
    if (inner != std::vector<std::string>{"key", "found", "good_name", "status"} ||
        !is_text_or_null(rdb["good_name"]) || !is_text_or_null(rdb["status"])) {
        return "a found entry lacks its texts";
    }
    return {};
}

// A null dat is valid and differs from an absent one, which never gets here. For an object the
// exact key list is tested before its members are read.
std::string check_dat(const Json& line) {
    const Json& dat = line["dat"];
    if (dat.is_null()) return {};
    if (!dat.is_object() || keys_of(dat) != std::vector<std::string>{"game", "rom", "status"} ||
        !dat["game"].is_string() || !dat["rom"].is_string() || !is_text_or_null(dat["status"])) {
        return "dat is neither null nor a game, rom and status";
    }
    return {};
}

// One optional group of members. The first entry of members tells whether the group is present, so
// it must not be empty, and check runs only after all of them were found in sequence.
struct Part {
    // A view, not a copy: the arrays it points into have static storage and so outlive kParts.
    std::span<const std::string_view> members;
    std::string (*check)(const Json&);
};

constexpr std::array<std::string_view, 1> kChecksumMembers{"checksum"};
constexpr std::array<std::string_view, 3> kDigestMembers{"crc32", "md5", "sha1"};
constexpr std::array<std::string_view, 1> kDatabaseMembers{"rdb"};
constexpr std::array<std::string_view, 1> kDatMembers{"dat"};

// The sequence is that of the output. problem() goes through it once and never back, so swapping
// two entries would reject lines that hold both parts.
constexpr std::array kParts{
    Part{kChecksumMembers, check_checksum},
    Part{kDigestMembers, check_digests},
    Part{kDatabaseMembers, check_database},
    Part{kDatMembers, check_dat},
};

// The first thing wrong with one parsed line, or an empty text; `missing_seen` tells whether a
// line of a missing game came before, after which only such lines may follow.
std::string problem(const Json& line, bool& missing_seen) {
    if (!line.is_object()) return "not an object";
    const std::vector<std::string> keys = keys_of(line);
    // Matches only a line whose sole key is missing. The flag is the caller's, so it lasts from
    // one line to the next.
    if (keys == std::vector<std::string>{"missing"}) {
        missing_seen = true;
        return line["missing"].is_string() ? std::string() : "missing is no text";
    }
    if (missing_seen) return "an image after the missing games";
    if (keys.empty() || keys[0] != "file" || !line["file"].is_string()) return "no file first";
    // An error line has exactly these two members; with a third it is judged as an image line and
    // fails there.
    if (keys.size() == 2 && keys[1] == "error") {
        const Json& error = line["error"];
        if (error != "not found" && error != "not a N64 ROM" && error != "read error") {
            return "unknown error";
        }
        return {};
    }
    // Must come before the loop, which indexes keys up to the last image member.
    if (keys.size() < kImageMembers.size()) return "too few members";
    for (std::size_t i = 0; i < kImageMembers.size(); ++i) {
        if (keys[i] != kImageMembers[i]) return "member " + keys[i] + " out of order";
    }
    if (line["format"] != "z64" && line["format"] != "v64" && line["format"] != "n64") {
        return "unknown format";
    }
    for (const std::string_view member : kTextMembers) {
        if (!line[std::string(member)].is_string()) return std::string(member) + " is no text";
    }
    // A chip that is named is named in one of three ways; an unknown one in none.
    const Json& boot_code = line["boot_code"];
    // The text loop above has shown that cic is a string, so get cannot throw a type error here.
    const bool unknown = line["cic"].get<std::string>().starts_with("Unknown ");
    // With cic "Unknown 0x57C85245" only null passes. With a named chip null fails, as it differs
    // from all three words.
    if (unknown ? !boot_code.is_null()
                : boot_code != "nintendo" && boot_code != "own" && boot_code != "sum") {
        return "boot_code does not fit cic";
    }
    const Json& country = line["country_code"];
    // The range is that of one byte, plus -1.
    if (!country.is_number_integer() || country < -1 || country > 255) return "bad country_code";
    if (!line["size"].is_number_integer() || line["size"] < -1) return "bad size";
    for (const char* member : {"entry_point", "crc1", "crc2", "boot_sum"}) {
        if (!is_word(line[member])) return std::string(member) + " is no 32-bit word";
    }
    // The optional parts, each whole or not at all, in their order.
    std::size_t next = kImageMembers.size();
    // Keys crc32, md5, sha1 and dat after the 15 image members take next from 15 to 18, then 19,
    // with the absent parts skipped. If dat comes before rdb, the rdb entry is passed over, dat is
    // taken, and rdb is left for the final test.
    for (const Part& part : kParts) {
        if (next >= keys.size() || keys[next] != part.members.front()) continue;
        for (const std::string_view member : part.members) {
            if (next >= keys.size() || keys[next] != member)
                return "part " + keys[next - 1] + " cut";
            ++next;
        }
        if (std::string wrong = part.check(line); !wrong.empty()) return wrong;
    }
    // A key left over is unknown, repeated out of place or behind its turn.
    if (next != keys.size()) return "member " + keys[next] + " out of order";
    return {};
}

} // namespace

// Exits with 0 when all lines pass, 1 for a fault in the contents and 2 for a wrong call or a file
// that cannot be opened. Checking stops at the first bad line.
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
    // Besides being a rule of the format, the closing newline guarantees that find in the loop
    // below always has one to return, so end is never npos.
    if (all.empty() || all.back() != '\n') {
        std::fprintf(stderr, "%s: empty, or the last line has no line end\n", argv[1]);
        return 1;
    }
    std::size_t number = 0;
    bool missing_seen = false;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\n', start);
        const std::string text = all.substr(start, end - start);
        start = end + 1;
        ++number;
        std::string wrong;
        try {
            const Json line = Json::parse(text);
            wrong = problem(line, missing_seen);
            // Compares bytes, not values: a space after a colon or a carriage return parses well
            // but is absent from dump(), so the line fails.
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
