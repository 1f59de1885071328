#include "brindle/file_io.hpp"

#include <io.h>
#include <stdio.h> // _fileno
#include <windows.h>

#include <cstring>

namespace brindle {
namespace {

// What tells one open file from another: its volume and file id, and its times and size for
// the one case where the volume is not known.
struct Identity {
    ULONGLONG volume = 0;
    FILE_ID_128 id{};
    LARGE_INTEGER created{};
    LARGE_INTEGER written{};
    LARGE_INTEGER changed{};
    LARGE_INTEGER size{};
};

// The identity of a handle to a regular file on a disk, or false for anything else.
bool regular_file_of(HANDLE handle, Identity& identity) {
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    FILE_ID_INFO id{};
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) == 0 ||
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0 ||
        GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) == 0 ||
        standard.Directory != FALSE) {
        return false;
    }
    identity.volume = id.VolumeSerialNumber;
    identity.id = id.FileId;
    identity.created = basic.CreationTime;
    identity.written = basic.LastWriteTime;
    identity.changed = basic.ChangeTime;
    identity.size = standard.EndOfFile;
    return true;
}

bool same_identity(const Identity& first, const Identity& second) {
    if (std::memcmp(&first.id, &second.id, sizeof first.id) != 0) return false;
    if (first.volume == second.volume) return true;
    // Wine gives volume 0 for the standard handles that it inherits from the host; the file's
    // times and size then stand in for the volume.
    return (first.volume == 0 || second.volume == 0) &&
           first.created.QuadPart == second.created.QuadPart &&
           first.written.QuadPart == second.written.QuadPart &&
           first.changed.QuadPart == second.changed.QuadPart &&
           first.size.QuadPart == second.size.QuadPart;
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
    return found && same_identity(of_stream, of_path);
}

bool same_file(std::FILE* first, std::FILE* second) {
    Identity of_first;
    Identity of_second;
    return regular_file_of(handle_of(first), of_first) &&
           regular_file_of(handle_of(second), of_second) && same_identity(of_first, of_second);
}

} // namespace brindle
