#include "brindle/file_io.hpp"

#include <cstdio>
#include <string>
#include <windows.h>

namespace brindle {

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

// Which file a name leads to: its volume and its index there, the file's identity whatever the
// name, letter case, link or short name that reaches it.
struct FileIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
};

bool identify(const char* name, FileIdentity& identity) {
    const std::wstring wide = to_wide(name);
    if (wide.empty()) return false;
    // No access asked and every sharing allowed, so a file held open elsewhere is still
    // identified; backup semantics let a directory open too.
    HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

} // namespace

std::FILE* open_file(const char* name, const char* mode) {
    const std::wstring wide_name = to_wide(name);
    const std::wstring wide_mode = to_wide(mode);
    if (wide_name.empty() || wide_mode.empty()) return nullptr;
    return _wfopen(wide_name.c_str(), wide_mode.c_str());
}

bool is_directory(const char* path) {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool same_file(const char* first, const char* second) {
    FileIdentity a;
    FileIdentity b;
    return identify(first, a) && identify(second, b) && a.volume == b.volume &&
           a.index_high == b.index_high && a.index_low == b.index_low;
}

} // namespace brindle
