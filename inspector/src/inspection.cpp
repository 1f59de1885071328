/*
 * Fills an ImageReport step by step and writes it as text. examine_head clears the report and
 * reads the header, read_image_rest or check_image adds the checksum, and look_up adds what the
 * settings database and the DAT say. The order matters: the byte order and chip found in the head
 * steer the reading of the rest, and the SHA-1 from that read is the key into the DAT. passes
 * gives the verdict on a report, and append_image_output hands it to the writer of the chosen
 * style.
 */
#include "hdrpeek/inspection.hpp"

#include "hdrpeek/report.hpp"
#include "n64rom/rom_header.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace hdrpeek {

using n64rom::checked_end;
using n64rom::checked_size;
using n64rom::checksum_rule;
using n64rom::ChecksumFold;
using n64rom::ChecksumRule;
using n64rom::ChecksumWords;
using n64rom::crc32_hex;
using n64rom::kCheckedStart;
using n64rom::lower_hex;
using n64rom::read_rom_header;
using n64rom::settings_key;
using n64rom::settings_key_text;
using n64rom::to_console_units;

namespace {

// Indexed by ChecksumStatus; the BAD line goes on with the computed words, the short line with
// the length that the chip checks and the last with the chip.
constexpr std::array kChecksumTexts{
    std::string_view{"OK\n"},
    std::string_view{"BAD, computed "},
    std::string_view{"not checked, unknown CIC\n"},
    std::string_view{"not checked, image shorter than "},
    std::string_view{"not checked, no known checksum for "},
    std::string_view{"not checked, boot code of its own\n"},
};
// The status is used as an index without a check, so each one needs a text here; OwnBootCode must
// stay the last status for this test to hold.
static_assert(kChecksumTexts.size() == static_cast<std::size_t>(ChecksumStatus::OwnBootCode) + 1);

// Without a named chip, boot_code was not set from the image, so it is not looked at.
bool own_boot_code(const ImageReport& report) {
    return report.chip && report.boot_code == BootCode::Own;
}

// This label and those below are 16 characters wide, so the values line up.
constexpr std::string_view kChecksumLabel = "Checksum      : ";
constexpr std::array kDigestLabels{
    std::string_view{"CRC32         : "},
    std::string_view{"MD5           : "},
    std::string_view{"SHA-1         : "},
};
constexpr std::string_view kGoodNameLabel = "Good Name     : ";
constexpr std::string_view kStatusLabel = "Status        : ";
constexpr std::string_view kDatabaseLabel = "Database      : ";
constexpr std::string_view kDumpLabel = "Dump          : ";

} // namespace

void examine_head(const RomImage& head, ImageReport& report,
                  std::span<const n64rom::PifRow> pif_rows) {
    // A report may be used for one image after another, so nothing of the last one may stay.
    report = ImageReport{};
    if (read_rom_header(head, report.info) < 0) {
        report.status = ImageStatus::NotRom;
        return;
    }
    report.status = ImageStatus::Read;
    // An image whose chip is not named is still Read; its chip stays empty, and read_image_rest
    // then reports UnknownCic if the checksum is wanted.
    if (const auto named = n64rom::identify_chip(head, report.info, pif_rows)) {
        report.chip = named->chip;
        report.boot_code = named->boot_code;
    }
}

// Does the checksum alone, in a block that the caller provides. With a boot code of its own the
// image is settled before anything is taken from `rest`.
void check_image(std::span<const std::uint8_t> head, BlockSource& rest,
                 std::span<std::uint8_t, kChecksumBlock> block, ImageReport& report) {
    report.checked = true;
    if (own_boot_code(report)) {
        report.checksum = {ChecksumStatus::OwnBootCode, {}};
        return;
    }
    report.checksum = n64rom::check_checksum(report.info, report.chip, head, rest, block);
}

// With neither checksum nor digests wanted the block is empty; read_image_rest does not enter its
// loop then.
ImagePass::ImagePass(const ImageWants& wants)
    : wants_(wants), block_(wants.checksum || wants.digests ? kChecksumBlock : 0) {
    if (wants.digests) digests_.emplace();
}

void read_image_rest(std::span<const std::uint8_t> head, BlockSource& rest, ImagePass& pass,
                     ImageReport& report) {
    const ImageWants& wants = pass.wants();
    const ByteOrder order = report.info.byte_order;
    const ChecksumRule* rule = nullptr;
    if (wants.checksum) {
        report.checked = true;
        report.checksum = {ChecksumStatus::UnknownCic, {}};
        // A boot code of its own checks no checksum that could be known, so nothing past the
        // head is read for it.
        if (own_boot_code(report)) {
            report.checksum.status = ChecksumStatus::OwnBootCode;
        } else if (report.chip) {
            rule = checksum_rule(*report.chip);
            // Short is the starting answer for a chip with a rule. It stands if the data ends
            // before the checked bytes do, and the finished fold replaces it with Ok or Bad.
            report.checksum.status =
                rule != nullptr ? ChecksumStatus::Short : ChecksumStatus::NoChecksum;
        }
    }
    // Most chips check a megabyte; a 5101 image that starts at its long range's entry point
    // asks for nearly four, and only such an image makes the read that long.
    const std::size_t size = rule != nullptr ? checked_size(*rule, report.info.entry_point) : 0;
    // The head is read-only and in the file's own order, so a copy is converted. It must not be
    // longer than kImageHeadSize, or the copy would run past the array.
    std::array<std::uint8_t, kImageHeadSize> console_head{};
    std::ranges::copy(head, console_head.begin());
    to_console_units(order, std::span(console_head).first(head.size()));
    std::optional<ChecksumFold> fold;
    // The fold starts from a whole head; after a shorter one the status stays Short.
    if (rule != nullptr && head.size() == kImageHeadSize) fold.emplace(*rule, console_head);
    if (wants.digests) {
        // The pass serves many images, so the sums of the last one are cleared first.
        pass.digests().reset();
        pass.digests().add(std::span(console_head).first(head.size()));
    }

    // The file must hold as much as its length promises of what is read: all of it for the
    // sums, else up to the end of the checked bytes or of the head.
    std::uint64_t needed = kImageHeadSize;
    if (wants.digests) {
        needed = UINT64_MAX;
    } else if (fold) {
        needed = kCheckedStart + size;
    }
    std::uint64_t count = head.size();
    std::size_t folded = 0;
    // A head that is not full means that the image has ended, so there is no rest to read.
    const bool more = head.size() == kImageHeadSize && (fold || wants.digests);
    // The condition does not change inside the loop; the break at its end is the way out.
    while (more) {
        std::span<std::uint8_t> wanted = pass.block();
        // For the checksum alone, nothing past the checked bytes is asked for: with 40 bytes left
        // to fold, a larger block is cut to 40.
        if (!wants.digests) wanted = wanted.first(std::min(wanted.size(), size - folded));
        const std::span<std::uint8_t> got = wanted.first(rest.read(wanted));
        count += got.size();
        // This converts the block in place and must come before both the fold and the digests,
        // which take console order.
        to_console_units(order, got);
        // The checked bytes may end inside a block (the long range does), so a block that is
        // short only after their end still completes them.
        if (fold && folded < size && got.size() >= std::min(wanted.size(), size - folded)) {
            // With digests wanted, the block may reach past the checked bytes. If 40 are left, the
            // fold takes 40 and the digests below take the whole block.
            const std::size_t take = std::min(got.size(), size - folded);
            fold->add(got.first(take));
            folded += take;
        }
        if (wants.digests) pass.digests().add(got);
        // A block that comes back short is the end of the data or a failure; rest.failed() and the
        // count tell them apart below.
        if (got.size() < wanted.size() || (!wants.digests && folded == size)) break;
    }
    const auto length = static_cast<std::uint64_t>(report.info.size);
    // With digests wanted and a length of 3000000, a count of 2999999 is a failed read. A negative
    // size is an unknown length, and its huge unsigned value is kept out by the test before it.
    if (rest.failed() || (report.info.size >= 0 && count < std::min(needed, length))) {
        report.read_failed = true;
        return;
    }
    if (fold && folded == size) {
        const ChecksumWords computed = fold->finish();
        const bool same = computed == ChecksumWords{report.info.crc1, report.info.crc2};
        report.checksum = {same ? ChecksumStatus::Ok : ChecksumStatus::Bad, computed};
    }
    if (wants.digests) {
        report.digests = pass.digests().finish();
        report.digested = true;
    }
}

// Either pointer may be null, which leaves that part unasked. Where asked is set, a null entry or
// rom means that the search found nothing.
void look_up(const SettingsDatabase* database, const DumpDat* dat, ImageReport& report) {
    if (report.status != ImageStatus::Read || report.read_failed) return;
    if (database != nullptr) {
        report.database.asked = true;
        report.database.key = settings_key(report.info);
        report.database.entry = database->find(report.database.key);
    }
    // The DAT is searched by SHA-1 and length, so without digests it is not asked, and passes does
    // not hold that against the image.
    if (dat != nullptr && report.digested) {
        report.dat.asked = true;
        report.dat.rom =
            dat->find(report.digests.sha1, static_cast<std::uint64_t>(report.info.size));
    }
}

// Of the checksum results just Bad fails an image; one that is short or has an unknown chip
// passes. A missing database entry does not count either, but a DAT that was asked must know the
// image as a good dump.
bool passes(const ImageReport& report) {
    if (report.status != ImageStatus::Read || report.read_failed) return false;
    if (report.dat.asked && (report.dat.rom == nullptr || report.dat.rom->bad_dump())) return false;
    return !report.checked || report.checksum.status != ChecksumStatus::Bad;
}

void append_text_report(std::string& out, std::string_view name, const ImageReport& report,
                        OutputStyle style) {
    switch (report.status) {
    case ImageStatus::NotFound:
        out.append(name).append(" not found\n");
        return;
    case ImageStatus::NotRom:
        out.append(name).append(" not a N64 ROM File !\n");
        return;
    case ImageStatus::Read:
        break;
    }
    out.append("Input File = ").append(name);
    // An image inside an archive is written as a.zip#b.z64.
    if (report.member) out.append("#").append(*report.member);
    out.append("\n\n");
    ReportText text;
    // The classic report is formatted without the chip and the mark for a boot code of its own,
    // which the other styles pass on.
    if (style == OutputStyle::Classic) {
        format_rom_report(report.info, text);
    } else {
        format_rom_report(report.info, text, report.chip, own_boot_code(report));
    }
    out.append(text.view());
    if (!report.checked) return;
    out.append(kChecksumLabel);
    out.append(kChecksumTexts[static_cast<std::size_t>(report.checksum.status)]);
    if (report.checksum.status == ChecksumStatus::Bad) {
        // Two words of ten characters, a space, the line end and the terminator make 23, so 32 are
        // enough.
        std::array<char, 32> words{};
        std::snprintf(words.data(), words.size(), "0x%.8" PRIX32 " 0x%.8" PRIX32 "\n",
                      report.checksum.computed.crc1, report.checksum.computed.crc2);
        out.append(words.data());
    } else if (report.checksum.status == ChecksumStatus::Short) {
        // Only a chip's rule can ask for more than the megabyte of most chips.
        const std::uint64_t end =
            report.chip ? checked_end(*report.chip, report.info.entry_point) : n64rom::kCheckedEnd;
        out.append(std::to_string(end)).append(" bytes\n");
    } else if (report.checksum.status == ChecksumStatus::NoChecksum) {
        if (report.chip) out.append(n64rom::chip_name(*report.chip));
        out.append("\n");
    }
}

void append_text_parts(std::string& out, const OutputParts& parts, const ImageReport& report) {
    // A part is written if it was both wanted and really found, as an image may lack digests that
    // the run asked for.
    if (parts.digests && report.digested) {
        out.append(kDigestLabels[0]).append(crc32_hex(report.digests.crc32));
        out.append("\n").append(kDigestLabels[1]).append(lower_hex(report.digests.md5));
        out.append("\n").append(kDigestLabels[2]).append(lower_hex(report.digests.sha1));
        out.append("\n");
    }
    if (parts.database && report.database.asked) {
        const SettingsEntry* entry = report.database.entry;
        if (entry == nullptr) {
            out.append(kDatabaseLabel).append("no entry ");
            out.append(settings_key_text(report.database.key)).append("\n");
        } else if (!entry->good_name && !entry->status) {
            out.append(kDatabaseLabel).append("entry ");
            out.append(settings_key_text(report.database.key)).append("\n");
        }
        if (entry != nullptr && entry->good_name) {
            out.append(kGoodNameLabel).append(*entry->good_name).append("\n");
        }
        if (entry != nullptr && entry->status) {
            out.append(kStatusLabel).append(*entry->status).append("\n");
        }
    }
    if (parts.dat && report.dat.asked) {
        out.append(kDumpLabel);
        if (const DatRom* rom = report.dat.rom) {
            out.append(rom->game).append(rom->bad_dump() ? " (bad dump)\n" : "\n");
        } else {
            out.append("not in the DAT\n");
        }
    }
}

void append_image_output(std::string& out, OutputStyle style, std::string_view name,
                         const ImageReport& report, bool first) {
    // Without parts from the caller, the report itself tells whether the checksum belongs to the
    // output.
    OutputParts parts;
    parts.checksum = report.checked;
    append_image_output(out, style, parts, name, report, first);
}

void append_image_output(std::string& out, OutputStyle style, const OutputParts& parts,
                         std::string_view name, const ImageReport& report, bool first) {
    switch (style) {
    case OutputStyle::Classic:
        append_text_report(out, name, report, style);
        if (report.status == ImageStatus::Read) out.append("Press any key to continue\n");
        return;
    case OutputStyle::Text:
        // A failed read adds nothing to the text output, not even the blank line that parts one
        // report from the next.
        if (report.read_failed) return;
        if (!first) out.append("\n");
        append_text_report(out, name, report);
        if (report.status == ImageStatus::Read) append_text_parts(out, parts, report);
        return;
    case OutputStyle::Json:
        append_json_line(out, parts, name, report);
        return;
    case OutputStyle::Csv:
        append_csv_record(out, parts, name, report);
        return;
    case OutputStyle::List:
        // A row waits for the widths of every other, so the run's Listing makes it.
        return;
    }
}

} // namespace hdrpeek
