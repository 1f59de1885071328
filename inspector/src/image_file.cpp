#include "hdrpeek/image_file.hpp"

#include <filesystem>
#include <system_error>

namespace hdrpeek {

std::FILE* open_image(const char* path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return nullptr;
    return std::fopen(path, "rb");
}

void load_image_head(std::FILE* file, ImageHead& head) {
    // Unbuffered, so the stream reads exactly the head and no read-ahead block beyond it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    head.count = std::fread(head.bytes.data(), 1, head.bytes.size(), file);
    head.length = file_length(file);
}

} // namespace hdrpeek
