/*
 * Answers questions about names and open streams through stat, lstat and fstat, and wraps the
 * stdio calls that open, seek and measure a file. Two files are one when device and inode agree,
 * so a comparison holds whatever hard or symbolic link led there. Nothing is kept between calls.
 * Failure comes back as false, -1, a null stream or an empty string, and only the making of
 * folders and the removal of a name add a reason in words.
 */
#include "n64tools/files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdio.h> // fileno
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace n64tools {
namespace {

// The device and inode of an open regular file, or false for anything else.
bool regular_file_of(std::FILE* stream, struct stat& status) {
    // fstat asks about the open file itself, so the answer holds even after its name was changed
    // or removed.
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

bool same_identity(const struct stat& first, const struct stat& second) {
    // Inode numbers are unique only within one device, so both halves must agree.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

std::FILE* open_file(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

std::FILE* open_shared_for_reading(const char* name) {
    return std::fopen(name, "rb");
}

bool is_directory(const char* path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool is_regular_file(const char* path) {
    struct stat status {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool same_file(const char* first, const char* second) {
    std::error_code error;
    // With an error code, equivalent does not throw for a missing path; such a pair simply does
    // not match.
    return std::filesystem::equivalent(first, second, error) && !error;
}

bool file_identity(const char* path, FileIdentity& identity) {
    struct stat status {};
    if (stat(path, &status) != 0) return false;
    // An inode fits one member, so the high half stays 0. file_stamp fills its identity in the
    // same way, and the two can be compared.
    identity = {static_cast<std::uint64_t>(status.st_dev), 0,
                static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

bool file_stamp(std::FILE* open, FileStamp& stamp) {
    struct stat status {};
    if (!regular_file_of(open, status)) return false;
    constexpr std::int64_t kBillion = 1000000000;
    stamp.identity = {static_cast<std::uint64_t>(status.st_dev), 0,
                      static_cast<std::uint64_t>(status.st_ino)};
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. Widening comes
    // before the multiplication, which a 32-bit value could not hold.
    stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * kBillion +
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    stamp.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * kBillion +
                    static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    return true;
}

std::string absolute_path(const char* path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    // Only the text is tidied, without asking the disk: "/a/b/../c" becomes "/a/c".
    return absolute.lexically_normal().string();
}

std::string user_cache_file(const char* relative) {
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules require: it would
    // name a different folder from each working directory.
    const char* const xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/" + relative;
    const char* const home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    return std::string(home) + "/.cache/" + relative;
}

bool same_file(std::FILE* open, const char* path) {
    struct stat of_stream {};
    struct stat of_path {};
    return regular_file_of(open, of_stream) && stat(path, &of_path) == 0 &&
           same_identity(of_stream, of_path);
}

bool same_file_or_pipe(std::FILE* open, const char* path) {
    struct stat of_stream {};
    struct stat of_path {};
    // regular_file_of would refuse a pipe, so the kinds are tested here; a terminal is neither and
    // gives false.
    return fstat(fileno(open), &of_stream) == 0 &&
           (S_ISREG(of_stream.st_mode) || S_ISFIFO(of_stream.st_mode)) &&
           stat(path, &of_path) == 0 && same_identity(of_stream, of_path);
}

bool same_file(std::FILE* first, std::FILE* second) {
    struct stat of_first {};
    struct stat of_second {};
    return regular_file_of(first, of_first) && regular_file_of(second, of_second) &&
           same_identity(of_first, of_second);
}

std::int64_t file_length(std::FILE* file) {
    // The stream is left at its end, so a caller must seek back before reading.
    if (::fseeko(file, 0, SEEK_END) != 0) return -1;
    return static_cast<std::int64_t>(::ftello(file));
}

std::int64_t regular_file_length(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
    // Tested before the cast, since a larger offset has no signed 64-bit value and could turn
    // negative.
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool path_exists(const char* path) {
    struct stat status {};
    // lstat does not follow a link, so a dangling one still counts.
    return lstat(path, &status) == 0;
}

bool is_symbolic_link(const char* path) {
    struct stat status {};
    return lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

bool is_path_separator(char c) {
    return c == '/';
}

bool make_folders(const char* path, std::string& reason) {
    std::string partial;
    const std::string_view whole = path;
    // `at` runs one past the last character so that a final part without a slash is made too:
    // "a/b" stops at 1 and 3, making "a" and then "a/b". A leading slash gives an empty part,
    // which is skipped.
    for (std::size_t at = 0; at <= whole.size(); ++at) {
        if (at < whole.size() && whole[at] != '/') continue;
        partial.assign(whole.substr(0, at));
        if (partial.empty()) continue;
        // A folder that is there already, or one that another process made meanwhile, is fine.
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = std::strerror(errno);
            return false;
        }
    }
    // mkdir says EEXIST for a plain file of that name as well, so only this last look proves that
    // a folder is there. An empty path makes nothing and fails here.
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode)) {
        reason = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

bool remove_file(const char* path, std::string& reason) {
    if (unlink(path) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

} // namespace n64tools
