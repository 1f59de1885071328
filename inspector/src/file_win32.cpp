#include "hdrpeek/image_file.hpp"

#include "n64tools/win32.hpp"

#include <stdio.h>
#include <string>
#include <windows.h>

namespace hdrpeek {

using n64tools::win32::to_wide;

// Opened by its wide name, so that a name outside the ANSI code page opens too.
std::FILE* open_image(const char* path) {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return nullptr;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return nullptr;
    }
    return _wfopen(wide.c_str(), L"rb");
}

std::int64_t file_length(std::FILE* file) {
    // The CRT's fseek and ftell take a 32-bit long here, which would wrap past 2 GiB.
    if (::_fseeki64(file, 0, SEEK_END) != 0) return -1;
    return static_cast<std::int64_t>(::_ftelli64(file));
}

} // namespace hdrpeek
