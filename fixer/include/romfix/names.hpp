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

// The file name that the image of an archive member takes: the last part of the member's name,
// after its last "/", "\\" or ":" on every system, so that no member name leads out of the
// folder. Nothing when that part is empty, "." or "..".
std::optional<std::string> member_file_name(std::string_view member);

// The file name of a gzip file's image: its name less a last ".gz" (in any case).
std::string gzip_image_name(std::string_view file_name);

// The file name of the TorrentZip that holds the image `image_name`: its last extension replaced
// by ".zip" (a leading dot starts no extension), or ".zip" appended when it has none.
std::string zip_file_name(std::string_view image_name);

// Where a path's last part starts: after its last separator ("/", and "\\" on Windows).
std::size_t name_start(std::string_view path);

// The path with each "." part and each empty part dropped and each ".." part taken back where
// it can be, its separators made "/": two spellings of one path give one text.
std::string normalised_path(std::string_view path);

} // namespace romfix
