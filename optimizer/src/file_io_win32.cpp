#include "brindle/file_io.hpp"

#include <io.h>
#include <stdio.h> // _fileno
#include <windows.h>

namespace brindle {
namespace {

// A file on Windows is the volume serial number and the file index of an open handle.
struct Identity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool operator==(const Identity&) const = default;
};

// The identity of a handle to a regular file on a disk, or false for anything else.
bool regular_file_of(HANDLE handle, Identity& identity) {
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info) == 0) return false;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

HANDLE handle_of(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

bool same_file(std::FILE* open, const char* path) {
    Identity of_stream;
    if (!regular_file_of(handle_of(open), of_stream)) return false;
    // No access asked and every sharing mode given: this only looks, whoever has it open.
    const HANDLE handle =
        CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    Identity of_path;
    const bool found = regular_file_of(handle, of_path);
    CloseHandle(handle);
    return found && of_stream == of_path;
}

bool same_file(std::FILE* first, std::FILE* second) {
    Identity of_first;
    Identity of_second;
    return regular_file_of(handle_of(first), of_first) &&
           regular_file_of(handle_of(second), of_second) && of_first == of_second;
}

} // namespace brindle
