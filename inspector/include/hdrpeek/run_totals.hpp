#pragma once
// What a collection run adds up over its images: the counts of its summary, and the games of
// the DAT that it lacks.

#include "hdrpeek/inspection.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace hdrpeek {

using n64rom::DatGame;
using n64rom::DatTally;

// The images of a run by what they turned out to be; a file skipped as no image is none.
struct RunCounts {
    std::uint64_t images = 0;
    std::uint64_t good = 0;       // good dumps of the DAT
    std::uint64_t bad = 0;        // bad dumps of it
    std::uint64_t not_in_dat = 0; // in no game of the DAT, a file that is no image included
    std::uint64_t unreadable = 0; // could not be opened, listed or read to its end

    RunCounts& operator+=(const RunCounts& other);
};

// Counts an image that the run reports, after its lookups.
void count_image(RunCounts& counts, const ImageReport& report);

// Counts an image that could not even be opened or listed.
void count_unreadable(RunCounts& counts);

// The line of --summary, with the DAT's part when `tally` is given.
void append_summary(std::string& out, const RunCounts& counts, const DatTally* tally);

// The games that a run lacks: in Text, "Missing       : GAME" lines after an empty line when
// `after_output` (the empty line that parts two images); in Json, {"missing":GAME} lines.
void append_missing(std::string& out, OutputStyle style, std::span<const DatGame* const> games,
                    bool after_output);

} // namespace hdrpeek
