#include "n64tools/files.hpp"

#include <filesystem>
#include <stdio.h> // fileno
#include <sys/stat.h>
#include <system_error>

namespace n64tools {
namespace {

// The device and inode of an open regular file, or false for anything else.
bool regular_file_of(std::FILE* stream, struct stat& status) {
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

bool same_identity(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

std::FILE* open_file(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

bool is_directory(const char* path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool same_file(const char* first, const char* second) {
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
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
    if (::fseeko(file, 0, SEEK_END) != 0) return -1;
    return static_cast<std::int64_t>(::ftello(file));
}

} // namespace n64tools
