#include "hdrpeek/image_file.hpp"

namespace hdrpeek {

void load_image_head(std::FILE* file, ImageHead& head) {
    // Unbuffered, so the stream reads exactly the head and no read-ahead block beyond it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    head.count = std::fread(head.bytes.data(), 1, head.bytes.size(), file);
    head.length = file_length(file);
}

} // namespace hdrpeek
