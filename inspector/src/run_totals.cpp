/*
 * Counts the outcome of each image and writes the totals at the end of a run. Each counted image
 * adds one to images and one to exactly one of the other four counts, so those four add up to
 * images; adding two RunCounts keeps that true. append_summary and append_missing only append to
 * the caller's string.
 */
#include "hdrpeek/run_totals.hpp"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>

namespace hdrpeek {

RunCounts& RunCounts::operator+=(const RunCounts& other) {
    images += other.images;
    good += other.good;
    bad += other.bad;
    not_in_dat += other.not_in_dat;
    unreadable += other.unreadable;
    return *this;
}

void count_image(RunCounts& counts, const ImageReport& report) {
    ++counts.images;
    // A failed read is tested first, so such an image counts as unreadable even if the report also
    // names a rom.
    if (report.status == ImageStatus::NotFound || report.read_failed) {
        ++counts.unreadable;
    } else if (report.dat.rom == nullptr) {
        ++counts.not_in_dat;
    } else if (report.dat.rom->bad_dump()) {
        ++counts.bad;
    } else {
        ++counts.good;
    }
}

void count_unreadable(RunCounts& counts) {
    ++counts.images;
    ++counts.unreadable;
}

void append_summary(std::string& out, const RunCounts& counts, const DatTally* tally) {
    char line[512];
    // Without a tally, the good, bad and not-in-DAT counts are left out. count_image still fills
    // them, and an image with no rom lands in not_in_dat.
    if (tally == nullptr) {
        std::snprintf(line, sizeof line, "hdrpeek: %" PRIu64 " images, %" PRIu64 " unreadable\n",
                      counts.images, counts.unreadable);
    } else {
        const std::uint64_t games = tally->games_with_roms();
        const std::uint64_t found = tally->games_found();
        std::snprintf(line, sizeof line,
                      "hdrpeek: %" PRIu64 " images: %" PRIu64 " good dumps, %" PRIu64
                      " bad dumps, %" PRIu64 " not in the DAT, %" PRIu64
                      " unreadable; the DAT: %" PRIu64 " of %" PRIu64 " games, %" PRIu64
                      " missing\n",
                      counts.images, counts.good, counts.bad, counts.not_in_dat, counts.unreadable,
                      found, games, games - found);
    }
    out += line;
}

void append_missing(std::string& out, OutputStyle style, std::span<const DatGame* const> games,
                    bool after_output) {
    // Returning here also keeps the blank line below from being written when nothing is missing.
    if (games.empty()) return;
    if (style == OutputStyle::Json) {
        // Each game becomes an object on a line of its own, such as {"missing":"Some Game"}, so
        // the output can be read line by line.
        for (const DatGame* game : games) {
            // DAT texts are valid UTF-8, so the strict writer cannot throw.
            out.append(nlohmann::ordered_json{{"missing", game->name}}.dump());
            out.push_back('\n');
        }
        return;
    }
    // The blank line parts the list from text already written; JSON output never gets one, as it
    // would be a line without an object.
    if (after_output) out.push_back('\n');
    for (const DatGame* game : games)
        out.append("Missing       : ").append(game->name).append("\n");
}

} // namespace hdrpeek
