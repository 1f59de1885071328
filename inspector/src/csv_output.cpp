/*
 * Writes images as CSV by picking cells out of the JSON object that image_object builds. One
 * table, kColumns, gives the names, the order and the source of the cells, and wanted filters it
 * by the parts of the output. Header and records run through the same table and filter, so a
 * caller must pass equal parts to both for the cells to stand under their names.
 */
#include "json_object.hpp"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hdrpeek {

namespace {

enum class Part { Base, Checksum, Digests, Database, Dat, Error };

// A column takes the JSON member `member`, or the member `inner` of that object; a word
// column writes its number in hex, as the report does.
struct Column {
    std::string_view name;
    // The part that must be wanted for this column to appear; Base and Error columns appear
    // whatever the parts are.
    Part part;
    const char* member;
    const char* inner;
    bool word;
};

// The order here is the order in the output. The object of an image that failed holds just its
// file, an error and perhaps a member, so its other cells come out empty and the record still has
// its full width.
constexpr std::array kColumns{
    Column{"file", Part::Base, "file", nullptr, false},
    Column{"format", Part::Base, "format", nullptr, false},
    Column{"name", Part::Base, "name", nullptr, false},
    Column{"country", Part::Base, "country", nullptr, false},
    Column{"version", Part::Base, "version", nullptr, false},
    Column{"manufacturer", Part::Base, "manufacturer", nullptr, false},
    Column{"serial", Part::Base, "serial", nullptr, false},
    Column{"cic", Part::Base, "cic", nullptr, false},
    Column{"country_code", Part::Base, "country_code", nullptr, false},
    Column{"size", Part::Base, "size", nullptr, false},
    Column{"entry_point", Part::Base, "entry_point", nullptr, true},
    Column{"crc1", Part::Base, "crc1", nullptr, true},
    Column{"crc2", Part::Base, "crc2", nullptr, true},
    Column{"boot_sum", Part::Base, "boot_sum", nullptr, true},
    Column{"checksum", Part::Checksum, "checksum", "status", false},
    Column{"computed_crc1", Part::Checksum, "checksum", "crc1", true},
    Column{"computed_crc2", Part::Checksum, "checksum", "crc2", true},
    Column{"crc32", Part::Digests, "crc32", nullptr, false},
    Column{"md5", Part::Digests, "md5", nullptr, false},
    Column{"sha1", Part::Digests, "sha1", nullptr, false},
    Column{"rdb_key", Part::Database, "rdb", "key", false},
    Column{"rdb_found", Part::Database, "rdb", "found", false},
    Column{"good_name", Part::Database, "rdb", "good_name", false},
    Column{"status", Part::Database, "rdb", "status", false},
    Column{"dat_game", Part::Dat, "dat", "game", false},
    Column{"dat_status", Part::Dat, "dat", "status", false},
    Column{"error", Part::Error, "error", nullptr, false},
    Column{"member", Part::Error, "member", nullptr, false},
    Column{"boot_code", Part::Base, "boot_code", nullptr, false},
};

bool wanted(const OutputParts& parts, Part part) {
    switch (part) {
    case Part::Checksum:
        return parts.checksum;
    case Part::Digests:
        return parts.digests;
    case Part::Database:
        return parts.database;
    case Part::Dat:
        return parts.dat;
    case Part::Base:
    case Part::Error:
        break;
    }
    return true;
}

// RFC 4180: only a field that holds a separator, a quote or a line end is quoted.
void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (const char c : field) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// The cell of `column`: empty where the JSON has null or nothing.
std::string cell(const nlohmann::ordered_json& object, const Column& column) {
    const auto member = object.find(column.member);
    if (member == object.end()) return {};
    const nlohmann::ordered_json* value = &*member;
    if (column.inner != nullptr) {
        // The dat member is null, not an object, for an image that the DAT lacks, so its cells are
        // empty.
        if (!value->is_object()) return {};
        const auto inner = value->find(column.inner);
        if (inner == value->end()) return {};
        value = &*inner;
    }
    if (value->is_null()) return {};
    // Taken as it is, because dump would put JSON quotes and escapes around it.
    if (value->is_string()) return value->get<std::string>();
    if (column.word) {
        // The prefix and eight digits need ten characters and a terminator, so sixteen are enough;
        // 4096 becomes 0x00001000.
        std::array<char, 16> digits{};
        std::snprintf(digits.data(), digits.size(), "0x%.8" PRIX32, value->get<std::uint32_t>());
        return digits.data();
    }
    // What is left are plain numbers and booleans: the size in decimal, rdb_found as true or
    // false.
    return value->dump();
}

} // namespace

// The views refer to the string literals of the table, so they stay valid after the vector is
// gone.
std::vector<std::string_view> csv_columns(const OutputParts& parts) {
    std::vector<std::string_view> names;
    for (const Column& column : kColumns) {
        if (wanted(parts, column.part)) names.push_back(column.name);
    }
    return names;
}

void csv_cells(std::vector<std::string>& cells, const OutputParts& parts, std::string_view name,
               const ImageReport& report) {
    const nlohmann::ordered_json object = image_object(parts, name, report);
    // The old cells are dropped, so a caller can use one vector for image after image.
    cells.clear();
    for (const Column& column : kColumns) {
        // An empty cell is pushed too, which keeps the count equal to that of csv_columns for the
        // same parts.
        if (wanted(parts, column.part)) cells.push_back(cell(object, column));
    }
}

void append_csv_header(std::string& out, const OutputParts& parts) {
    bool first = true;
    for (const std::string_view name : csv_columns(parts)) {
        if (!first) out.push_back(',');
        // The names go out without append_field, since none in the table holds a comma, a quote or
        // a line end.
        out.append(name);
        first = false;
    }
    out.append("\r\n");
}

void append_csv_record(std::string& out, const OutputParts& parts, std::string_view name,
                       const ImageReport& report) {
    std::vector<std::string> cells;
    csv_cells(cells, parts, name, report);
    bool first = true;
    for (const std::string& field : cells) {
        if (!first) out.push_back(',');
        append_field(out, field);
        first = false;
    }
    out.append("\r\n");
}

} // namespace hdrpeek
