#pragma once
// The names and paths of new images: pure text work on UTF-8 strings, the same on every system
// but for which characters separate folders.

#include "n64rom/byte_order.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace romfix {

// The file name with a last extension .z64, .v64, .n64, .rom or .bin (in any case) replaced by
// the order's, or the order's appended when it has none of those; a leading dot starts no
// extension.
std::string file_name_in_order(std::string_view file_name, n64rom::ByteOrder order);

// A name from the DAT or the database as a file name that Windows can hold too, the order's
// extension appended: bytes that are no UTF-8 are Latin-1, a forbidden character becomes "_",
// trailing dots and spaces go, and a device name before the first dot gets "_" after it.
// Nothing when no name is left.
std::optional<std::string> title_file_name(std::string_view title, n64rom::ByteOrder order);

// Where a path's last part starts: after its last separator ("/", and "\\" on Windows).
std::size_t name_start(std::string_view path);

// The path with each "." part and each empty part dropped and each ".." part taken back where
// it can be, its separators made "/": two spellings of one path give one text.
std::string normalised_path(std::string_view path);

} // namespace romfix
