#pragma once

#include "brindle/output.hpp"
#include "brindle/rom_entry.hpp"

namespace brindle {

// Writes the entry's canonical lines and the empty line that closes it.
void write_entry(Output& output, const RomEntry& entry);

} // namespace brindle
