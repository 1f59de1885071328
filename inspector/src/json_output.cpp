/*
 * Builds the JSON object of one image and writes it as one line. Members appear in the order in
 * which image_object adds them, because ordered_json keeps that order. An image that was not
 * found, is no ROM or failed to read ends early with an error member in place of the header
 * values. Names and texts pass through helpers that make them valid UTF-8, on which the strict
 * writer depends.
 */
#include "json_object.hpp"

#include "hdrpeek/report.hpp"

#include "n64rom/utf8.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace hdrpeek {

using n64rom::append_code_points;
using n64rom::append_utf8_or_code_points;
using n64rom::crc32_hex;
using n64rom::kByteOrderCount;
using n64rom::lower_hex;
using n64rom::utf8_sequence_length;

namespace {

// Indexed by the ByteOrder code: the file name extension that each order usually has.
constexpr std::array kFormatNames{"z64", "v64", "n64"};
// The byte order indexes the table without a check, so a new order needs a name here.
static_assert(kFormatNames.size() == kByteOrderCount);

// Indexed by ChecksumStatus.
constexpr std::array kChecksumStatusNames{"ok",    "bad",         "unknown cic",
                                          "short", "no checksum", "own boot code"};
static_assert(kChecksumStatusNames.size() ==
              static_cast<std::size_t>(ChecksumStatus::OwnBootCode) + 1);

// Indexed by BootCode: how the chip was named.
constexpr std::array kBootCodeNames{"nintendo", "own", "sum"};
static_assert(kBootCodeNames.size() == static_cast<std::size_t>(BootCode::Sum) + 1);

struct TextMember {
    const char* key;
    ReportField field;
};

constexpr std::array kTextMembers{
    TextMember{"name", ReportField::Name},
    TextMember{"country", ReportField::Country},
    TextMember{"version", ReportField::Version},
    TextMember{"manufacturer", ReportField::Manufacturer},
    TextMember{"serial", ReportField::Serial},
    TextMember{"cic", ReportField::Cic},
};

// The report line's value without its line end, and for the name without trailing spaces.
std::string member_text(const ImageReport& report, ReportField field) {
    const RomHeaderInfo& info = report.info;
    ReportText line;
    format_report_value(info, field, line, report.chip);
    std::string_view value = line.view();
    // This drops the line end. It needs a value of at least one character, which the formatter
    // must supply even for an empty field.
    value.remove_suffix(1);
    // Only the name loses its padding; one made of spaces alone becomes an empty string.
    if (field == ReportField::Name) {
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    }
    std::string text;
    append_code_points(text, value);
    return text;
}

} // namespace

// Writes the text wholly as UTF-8 or wholly through append_code_points, not a mix. In "Caf"
// followed by the single byte 0xE9, the scan accepts three letters, stops at the fourth byte and
// hands over all four. Nothing reaches `out` before that is decided.
void append_database_text(std::string& out, std::string_view bytes) {
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t length = utf8_sequence_length(rest);
        // Zero means that no valid sequence starts here; going on would also leave `rest`
        // unchanged and the loop without an end.
        if (length == 0) {
            append_code_points(out, bytes);
            return;
        }
        rest.remove_prefix(length);
    }
    out.append(bytes);
}

namespace {

nlohmann::ordered_json database_text(const std::optional<std::string>& text) {
    // A text that the entry lacks becomes null, which differs from an empty string in the JSON.
    if (!text) return nullptr;
    std::string utf8;
    append_database_text(utf8, *text);
    return utf8;
}

// A DAT text, UTF-8 from the XML parser; a stray byte would still not make the writer throw.
std::string dat_text(std::string_view text) {
    std::string utf8;
    append_utf8_or_code_points(utf8, text);
    return utf8;
}

} // namespace

nlohmann::ordered_json image_object(const OutputParts& parts, std::string_view name,
                                    const ImageReport& report) {
    nlohmann::ordered_json line;
    std::string file;
    append_utf8_or_code_points(file, name);
    line["file"] = std::move(file);
    // Added before the error cases, so that a failure inside an archive still names its member.
    if (report.member) {
        std::string member;
        append_utf8_or_code_points(member, *report.member);
        line["member"] = std::move(member);
    }
    // Tested before the status, because a head cut short by a failed read can also have the status
    // NotRom; the failure is then the true reason.
    if (report.read_failed) {
        line["error"] = report.failure;
        return line;
    }
    switch (report.status) {
    case ImageStatus::NotFound:
        line["error"] = "not found";
        return line;
    case ImageStatus::NotRom:
        line["error"] = "not a N64 ROM";
        return line;
    case ImageStatus::Read:
        break;
    }
    const RomHeaderInfo& info = report.info;
    line["format"] = kFormatNames[static_cast<std::size_t>(info.byte_order)];
    // The cic member is the last of these, and how its chip was named follows it.
    for (const TextMember& member : kTextMembers) {
        line[member.key] = member_text(report, member.field);
    }
    // Null where no chip was named. The explicit ordered_json gives both branches of the
    // conditional one type.
    line["boot_code"] =
        report.chip
            ? nlohmann::ordered_json(kBootCodeNames[static_cast<std::size_t>(report.boot_code)])
            : nullptr;
    line["country_code"] = info.country_code;
    line["size"] = info.size;
    // This and the words below stay plain numbers, as JSON has no hex form: 0x1000 is written as
    // 4096.
    line["entry_point"] = info.entry_point;
    line["crc1"] = info.crc1;
    line["crc2"] = info.crc2;
    line["boot_sum"] = info.boot_sum;
    if (report.checked) {
        nlohmann::ordered_json checksum;
        const ChecksumStatus status = report.checksum.status;
        checksum["status"] = kChecksumStatusNames[static_cast<std::size_t>(status)];
        // Only these two results come from a finished fold; for the others there are no computed
        // words to show.
        if (status == ChecksumStatus::Ok || status == ChecksumStatus::Bad) {
            checksum["crc1"] = report.checksum.computed.crc1;
            checksum["crc2"] = report.checksum.computed.crc2;
        }
        line["checksum"] = std::move(checksum);
    }
    if (parts.digests && report.digested) {
        line["crc32"] = crc32_hex(report.digests.crc32);
        line["md5"] = lower_hex(report.digests.md5);
        line["sha1"] = lower_hex(report.digests.sha1);
    }
    if (parts.database && report.database.asked) {
        nlohmann::ordered_json database;
        database["key"] = settings_key_text(report.database.key);
        const SettingsEntry* entry = report.database.entry;
        // Without an entry, good_name and status are absent; with one, each is a text or null.
        database["found"] = entry != nullptr;
        if (entry != nullptr) {
            database["good_name"] = database_text(entry->good_name);
            database["status"] = database_text(entry->status);
        }
        line["rdb"] = std::move(database);
    }
    if (parts.dat && report.dat.asked) {
        if (const DatRom* rom = report.dat.rom) {
            nlohmann::ordered_json dat;
            dat["game"] = dat_text(rom->game);
            dat["rom"] = dat_text(rom->name);
            // Null for a ROM to which the DAT gives no status.
            dat["status"] = rom->status ? nlohmann::ordered_json(dat_text(*rom->status)) : nullptr;
            line["dat"] = std::move(dat);
        } else {
            // Null means that the DAT was asked and lacks the image; with no DAT asked the member
            // is absent.
            line["dat"] = nullptr;
        }
    }
    return line;
}

void append_json_line(std::string& out, const OutputParts& parts, std::string_view name,
                      const ImageReport& report) {
    // Every string is valid UTF-8 by construction, so the strict writer cannot throw.
    out.append(image_object(parts, name, report).dump());
    // dump without an indent writes no line break and escapes those inside strings, so this one
    // ends the record and each image takes one line.
    out.push_back('\n');
}

// For a caller without parts: the checksum part follows the report, and the others keep their
// defaults.
void append_json_line(std::string& out, std::string_view name, const ImageReport& report) {
    OutputParts parts;
    parts.checksum = report.checked;
    append_json_line(out, parts, name, report);
}

} // namespace hdrpeek
