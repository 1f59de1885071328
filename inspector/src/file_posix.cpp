#include "hdrpeek/image_file.hpp"

#include <stdio.h>

namespace hdrpeek {

std::int64_t file_length(std::FILE* file) {
    if (::fseeko(file, 0, SEEK_END) != 0) return -1;
    return static_cast<std::int64_t>(::ftello(file));
}

} // namespace hdrpeek
