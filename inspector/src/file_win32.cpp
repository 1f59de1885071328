#include "hdrpeek/image_file.hpp"

#include <stdio.h>

namespace hdrpeek {

std::int64_t file_length(std::FILE* file) {
    // The CRT's fseek and ftell take a 32-bit long here, which would wrap past 2 GiB.
    if (::_fseeki64(file, 0, SEEK_END) != 0) return -1;
    return static_cast<std::int64_t>(::_ftelli64(file));
}

} // namespace hdrpeek
