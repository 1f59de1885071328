#pragma once

#include "n64rom/byte_order.hpp"
#include "n64rom/rom_header_info.hpp"

namespace n64rom {

// Detects the byte order and, for a ROM image, fills every field of `info` in the console's
// order. Returns 0 for a ROM image, -1 otherwise (then only `byte_order` is written, as NotRom).
//
// A file that ends inside the header still counts as a ROM image: a missing single-byte field
// holds -1, a missing name or serial character is 0xFF, and a word takes -1 for each missing
// byte in its multiply-add.
int read_rom_header(const RomImage& image, RomHeaderInfo& info);

// Each reader fills only its own fields, in the order that `info.byte_order` already holds.
void read_image_name(const RomImage& image, RomHeaderInfo& info);
void read_country_code(const RomImage& image, RomHeaderInfo& info);
void read_version(const RomImage& image, RomHeaderInfo& info);
void read_manufacturer(const RomImage& image, RomHeaderInfo& info);
void read_serial(const RomImage& image, RomHeaderInfo& info);
void read_image_size(const RomImage& image, RomHeaderInfo& info);
void read_entry_point(const RomImage& image, RomHeaderInfo& info);
void read_crcs(const RomImage& image, RomHeaderInfo& info);

} // namespace n64rom
