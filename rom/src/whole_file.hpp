#pragma once

#include <string>

namespace n64rom {

// Reads the file at `path` (UTF-8) whole into `text`, for the lookup files that are parsed at
// once; false with the system's reason when it cannot be opened or read.
bool read_whole_file(const char* path, std::string& text, std::string& reason);

} // namespace n64rom
