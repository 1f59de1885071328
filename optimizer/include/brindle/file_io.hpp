#pragma once

#include "brindle/io.hpp"

#include <cstdio>
#include <string_view>

namespace brindle {

// The line end of the platform's text files.
#ifdef _WIN32
inline constexpr std::string_view kNativeLineEnd = "\r\n";
#else
inline constexpr std::string_view kNativeLineEnd = "\n";
#endif

// Reads an open stream; a read error is reported as such, never as the end of the input.
class FileSource final : public Source {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::ptrdiff_t read(char* into, std::size_t capacity) override;

private:
    std::FILE* file_;
};

class FileSink final : public Sink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool write(const char* bytes, std::size_t count) override;

private:
    std::FILE* file_;
};

// The functions below take names in UTF-8, the form that utf8_arguments gives; each platform
// has its own version of them.

// Opens a file as std::fopen does; on Windows the name may hold any character, not only those of
// the ANSI code page.
std::FILE* open_file(const char* name, const char* mode);

// True when the path names a directory, which opens for reading on some systems but never
// reads as a database.
bool is_directory(const char* path);

// True when both paths lead to one file: the same name, a symbolic link or a hard link.
bool same_file(const char* first, const char* second);

// True when the open stream reads or writes the regular file that the path names; a terminal
// or a pipe is no file, and a path that does not exist names none.
bool same_file(std::FILE* open, const char* path);

// True when both open streams are one regular file (the two ends of one terminal are not).
bool same_file(std::FILE* first, std::FILE* second);

} // namespace brindle
