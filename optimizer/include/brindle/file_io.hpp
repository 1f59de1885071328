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

} // namespace brindle
