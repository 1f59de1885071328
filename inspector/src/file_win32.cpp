#include "hdrpeek/image_file.hpp"

#include <stdio.h>
#include <string>
#include <windows.h>

namespace hdrpeek {

namespace {

// The name in UTF-16, which every wide Windows call takes; empty when it is no valid UTF-8,
// which no file is named.
std::wstring to_wide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), size);
    wide.pop_back(); // the terminator, which std::wstring keeps by itself
    return wide;
}

} // namespace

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
