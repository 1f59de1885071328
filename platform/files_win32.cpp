/*
 * Turns UTF-8 names into wide ones and asks the Win32 API about them, taking an empty conversion
 * as a failure before any call is made. Two names are compared by volume serial number and file
 * index; an open stream is compared, with a name or another stream, by its 128-bit file id, with
 * times and size to fall back on. Handles opened only to look are closed before returning, while
 * the handle behind a caller's stream is borrowed and stays open.
 */
#include "n64tools/files.hpp"

#include "n64tools/win32.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <stdio.h> // _fileno
#include <string>
#include <windows.h>

namespace n64tools {

namespace {

using win32::to_wide;

// Which file a name leads to: its volume and its index there, the file's identity whatever the
// name, letter case, link or short name that reaches it.
struct VolumeIndex {
    // The index is one 64-bit number in two halves and is unique only within its volume, so all
    // three members must agree.
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
};

bool identify(const char* name, VolumeIndex& identity) {
    const std::wstring wide = to_wide(name);
    if (wide.empty()) return false;
    // No access asked and every sharing allowed, so a file held open elsewhere is still
    // identified; backup semantics let a directory open too.
    HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    // The outcome is kept so that the handle is closed on success and failure alike.
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// What tells one open file from another: its volume and file id, and its times and size for
// the one case where the volume is not known. The id is asked for with
// GetFileInformationByHandleEx, which, unlike GetFileInformationByHandle, also answers for the
// standard handles that wine makes from the host's descriptors.
struct OpenIdentity {
    // FILE_ID_INFO gives a 64-bit volume number and a 128-bit id, so these values are not to be
    // compared with those of a VolumeIndex.
    ULONGLONG volume = 0;
    FILE_ID_128 id{};
    LARGE_INTEGER created{};
    LARGE_INTEGER written{};
    LARGE_INTEGER changed{};
    LARGE_INTEGER size{};
};

// The identity of a handle to a regular file on a disk, or false for anything else.
bool regular_file_of(HANDLE handle, OpenIdentity& identity) {
    // Consoles and pipes are turned away here, before they are asked for an id.
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    FILE_ID_INFO id{};
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    // A directory's handle is of the disk type too, hence the last test. `identity` is written
    // only after all the queries succeed, so a failure leaves it as it was.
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

bool same_identity(const OpenIdentity& first, const OpenIdentity& second) {
    // Different ids settle the matter at once; the fallback below never overrides them.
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
    // The stream still owns the handle, so callers must not close it.
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

std::FILE* open_file(const char* name, const char* mode) {
    const std::wstring wide_name = to_wide(name);
    const std::wstring wide_mode = to_wide(mode);
    // _wfopen wants the mode in wide characters as well. If either conversion is empty, the caller
    // gets nullptr, just as from a failed open.
    if (wide_name.empty() || wide_mode.empty()) return nullptr;
    return _wfopen(wide_name.c_str(), wide_mode.c_str());
}

std::FILE* open_shared_for_reading(const char* name) {
    const std::wstring wide = to_wide(name);
    if (wide.empty()) return nullptr;
    // _wfopen has no mode that shares deletion, so the file is opened as a handle and then wrapped
    // for stdio. OPEN_EXISTING makes a missing file fail instead of creating it.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    // Ownership moves up one step at a time. Until the descriptor exists, the handle must be
    // closed by CloseHandle; from then on _close frees both, and once _fdopen succeeds, fclose on
    // the stream frees everything. Closing at two levels would release the same handle twice.
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) _close(descriptor);
    return file;
}

bool is_directory(const char* path) {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_regular_file(const char* path) {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A file is regular here when neither bit is set; others, such as read-only or archive, do not
    // matter.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool same_file(const char* first, const char* second) {
    VolumeIndex a;
    VolumeIndex b;
    // A name that cannot be opened makes the whole test false, so two missing names are not one
    // file.
    return identify(first, a) && identify(second, b) && a.volume == b.volume &&
           a.index_high == b.index_high && a.index_low == b.index_low;
}

bool file_identity(const char* path, FileIdentity& identity) {
    VolumeIndex found;
    if (!identify(path, found)) return false;
    // The same three values, in the same order, as in file_stamp, so identities from a path and
    // from a stream can be compared.
    identity = {found.volume, found.index_high, found.index_low};
    return true;
}

bool file_stamp(std::FILE* open, FileStamp& stamp) {
    const HANDLE handle = handle_of(open);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic{};
    // Two queries are needed: the first gives the index, size and attributes, but only
    // FILE_BASIC_INFO holds the change time.
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0) {
        return false;
    }
    // File times count 100 ns from 1601; the stamp counts nanoseconds from 1970 everywhere.
    constexpr std::int64_t kFrom1601 = 116444736000000000;
    // The shift to 1970 comes before the multiplication, because a present-day count from 1601
    // times 100 would overflow 64 bits. A count of 116444736000000000 gives 0, and one of 10000000
    // more, a second later, gives 1000000000.
    const auto nanoseconds = [](LARGE_INTEGER time) { return (time.QuadPart - kFrom1601) * 100; };
    stamp.identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    // The high half is widened first, since a 32-bit value cannot be shifted by 32. High 1 and low
    // 5 give 4294967301.
    stamp.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    stamp.modified = nanoseconds(basic.LastWriteTime);
    stamp.changed = nanoseconds(basic.ChangeTime);
    return true;
}

std::string absolute_path(const char* path) {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return {};
    // Asked without a buffer, the call returns the size with the closing null; when it fills one,
    // it returns the length without it. For "C:\a" that is 5 and then 4.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // A result that no longer fits, as when the working folder changed between the two calls,
    // returns the size needed instead of a length and is refused.
    if (written == 0 || written >= needed) return {};
    full.resize(written);
    return win32::to_utf8(full.c_str());
}

std::string user_cache_file(const char* relative) {
    // Read in wide characters, so a user folder with letters outside the ANSI code page survives.
    const wchar_t* const local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || local[0] == L'\0') return {};
    std::string path = win32::to_utf8(local) + "\\" + relative;
    // `relative` comes with "/" between its parts: "x/y" under "C:\L" ends as "C:\L\x\y".
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool same_file(std::FILE* open, const char* path) {
    OpenIdentity of_stream;
    if (!regular_file_of(handle_of(open), of_stream)) return false;
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return false;
    // No access asked and every sharing mode given: this only looks, whoever has it open.
    const HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    OpenIdentity of_path;
    // Backup semantics lets a directory open as well; regular_file_of then refuses it.
    const bool found = regular_file_of(handle, of_path);
    CloseHandle(handle);
    return found && same_identity(of_stream, of_path);
}

bool same_file_or_pipe(std::FILE* open, const char* path) {
    return same_file(open, path);
}

bool same_file(std::FILE* first, std::FILE* second) {
    OpenIdentity of_first;
    OpenIdentity of_second;
    return regular_file_of(handle_of(first), of_first) &&
           regular_file_of(handle_of(second), of_second) && same_identity(of_first, of_second);
}

std::int64_t file_length(std::FILE* file) {
    // The CRT's fseek and ftell take a 32-bit long here, which would wrap past 2 GiB.
    if (::_fseeki64(file, 0, SEEK_END) != 0) return -1;
    // The stream stays at its end, so a caller must seek back before reading.
    return static_cast<std::int64_t>(::_ftelli64(file));
}

std::int64_t regular_file_length(const char* path) {
    const std::wstring wide = to_wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The order matters: `data` holds nothing until the call has succeeded, so its attributes are
    // tested last.
    if (wide.empty() || GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) == 0 ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
    // The range is tested before the cast, as a larger offset would turn negative.
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           ::_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool path_exists(const char* path) {
    const std::wstring wide = to_wide(path);
    // The attributes are those of the name itself, not of a link's target, so a dangling link
    // still exists here.
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_symbolic_link(const char* path) {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return false;
    WIN32_FIND_DATAW entry;
    // GetFileAttributesW would tell only that the name is a reparse point; the find data also
    // carries its tag, which separates links from other kinds.
    const HANDLE search = FindFirstFileW(wide.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    // dwReserved0 holds a tag only when the reparse bit is set, so the bit is tested first.
    // Junctions count as links; any other tag does not.
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
            entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

bool make_folders(const char* path, std::string& reason) {
    const std::string whole = path;
    // Each separator, and then the end of the text, closes one part. "C:\a\b" stops at 2, 4 and 6:
    // "C:" is skipped, then "C:\a" and "C:\a\b" are made in that order, since a folder needs its
    // parent first.
    for (std::size_t at = 0; at <= whole.size(); ++at) {
        if (at < whole.size() && !is_path_separator(whole[at])) continue;
        const std::string partial = whole.substr(0, at);
        // A drive ("C:") or the root needs no making.
        if (partial.empty() || partial.back() == ':') continue;
        const std::wstring wide = to_wide(partial.c_str());
        if (wide.empty()) {
            reason = win32::error_text(ERROR_INVALID_NAME);
            return false;
        }
        // A folder that exists already, or that another process made meanwhile, is no failure.
        if (CreateDirectoryW(wide.c_str(), nullptr) == 0 &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            reason = win32::error_text(GetLastError());
            return false;
        }
    }
    // ERROR_ALREADY_EXISTS is also the answer when a plain file has the name, so the full path is
    // checked once more. An empty path, for which the loop makes nothing, fails here too.
    if (!is_directory(path)) {
        reason = win32::error_text(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

bool remove_file(const char* path, std::string& reason) {
    const std::wstring wide = to_wide(path);
    if (!wide.empty() && DeleteFileW(wide.c_str()) != 0) return true;
    // With an empty name DeleteFileW was never called and the last error would belong to some
    // earlier call, so a fixed code is used instead.
    reason = win32::error_text(wide.empty() ? ERROR_INVALID_NAME : GetLastError());
    return false;
}

} // namespace n64tools
