#pragma once
// What every program needs of the file system once: names in UTF-8 at every call, whatever
// characters they hold, and the identity of a file whatever name reaches it.

#include <compare>
#include <cstdint>
#include <cstdio>
#include <string>

namespace n64tools {

// Opens a file as std::fopen does; on Windows the name may hold any character, not only those of
// the ANSI code page.
std::FILE* open_file(const char* name, const char* mode);

// Opens a file for reading in binary mode as open_file does, while letting another process
// rename a new file over it (Windows refuses that while a file is open without sharing its
// deletion).
std::FILE* open_shared_for_reading(const char* name);

// True when the path names a directory, which opens for reading on some systems but never
// reads as a file.
bool is_directory(const char* path);

// True when the path leads to a regular file, which can be read more than once: not a pipe or
// a device, whose bytes a first look would take away.
bool is_regular_file(const char* path);

// True when both paths lead to one file: the same name, a symbolic link or a hard link.
bool same_file(const char* first, const char* second);

// Which file a path leads to, whatever name reaches it: the device and inode, or on Windows the
// volume and file index; a set of them tells many files apart without comparing each pair.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index_high = 0;
    std::uint64_t index_low = 0;

    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// False when the path leads to nothing.
bool file_identity(const char* path, FileIdentity& identity);

// What tells that a file is still exactly as it was when last seen: which file it is, its size,
// and its modification and change times to the nanosecond since 1970 (on Windows the volume
// serial number, the file index and the last-write and change times, which count in 100 ns).
// Writing a file, or swapping another in under its name, changes one of them.
struct FileStamp {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the regular file that `open` reads; false for anything else (a pipe, a device),
// which has no state to remember.
bool file_stamp(std::FILE* open, FileStamp& stamp);

// The path made absolute against the working folder and tidied of "." and ".." parts, in UTF-8,
// so that one file has one name whatever folder a run starts in; empty when it cannot be made.
std::string absolute_path(const char* path);

// The file `relative` (its folders apart by "/") in the user's cache folder: $XDG_CACHE_HOME, or
// $HOME/.cache when that is unset, empty or not absolute; on Windows %LOCALAPPDATA%. Empty when
// the user has no such folder.
std::string user_cache_file(const char* relative);

// True when the open stream reads or writes the regular file that the path names; a terminal
// or a pipe is no file, and a path that does not exist names none.
bool same_file(std::FILE* open, const char* path);

// The same for a regular file or a pipe (FIFO), which a second name such as /dev/stdout may
// reach too; Windows names no pipe so, and tells regular files alone.
bool same_file_or_pipe(std::FILE* open, const char* path);

// True when both open streams are one regular file (the two ends of one terminal are not).
bool same_file(std::FILE* first, std::FILE* second);

// The length of `file` in bytes from a 64-bit seek to its end, or -1 when it cannot seek.
std::int64_t file_length(std::FILE* file);

// The length of the regular file that the path leads to, without opening it, or -1 when it
// leads to none.
std::int64_t regular_file_length(const char* path);

// Moves `file` to the byte `offset` from its start with a 64-bit seek; false when it cannot.
bool seek_file(std::FILE* file, std::uint64_t offset);

// True when something has the name, a dangling symbolic link included: a name that a rename
// would replace.
bool path_exists(const char* path);

// True when the path itself is a symbolic link (on Windows, any reparse point that links).
bool is_symbolic_link(const char* path);

// True for the characters that separate the folders of a path: "/" everywhere, "\\" on Windows.
bool is_path_separator(char c);

// Makes the folder and those above it that are missing, as `mkdir -p` does; false with the
// system's reason when one cannot be made.
bool make_folders(const char* path, std::string& reason);

// Removes the name of a file; false with the system's reason.
bool remove_file(const char* path, std::string& reason);

} // namespace n64tools
