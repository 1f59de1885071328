#pragma once
// A DAT of some of another DAT's games, in the same XML format, for the tools that read DATs to
// hunt for what a collection lacks.

#include "n64rom/dump_dat.hpp"

#include <span>
#include <string>

namespace n64rom {

// Appends the whole file: the XML declaration, the DOCTYPE that `dat` had, a header named after
// its own with " (fixdat)" and its description, version and author, then each of `games` (of
// `dat`, in the order given) with its name, description and rom elements as `dat` had them.
// UTF-8 with LF line ends, every text escaped so that an XML reader gives it back as it was.
void append_fixdat(std::string& out, const DumpDat& dat, std::span<const DatGame* const> games);

} // namespace n64rom
