/*
 * Opens images for binary reading, giving nullptr for a folder, and measures a file by seeking to
 * its end, where the position stays.
 */
#include "hdrpeek/image_file.hpp"

#include <filesystem>
#include <stdio.h>
#include <system_error>

namespace hdrpeek {

std::FILE* open_image(const char* path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return nullptr;
    return std::fopen(path, "rb");
}

std::int64_t file_length(std::FILE* file) {
    if (::fseeko(file, 0, SEEK_END) != 0) return -1;
    return static_cast<std::int64_t>(::ftello(file));
}

} // namespace hdrpeek
