/*
 * Loads a file in blocks of 64 KiB into a string, replacing what it held, and gives the system's
 * reason on failure.
 */
#include "whole_file.hpp"

#include "n64tools/files.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace n64rom {

bool read_whole_file(const char* path, std::string& text, std::string& reason) {
    // Cleared so that a failed read that sets no errno gets the fallback reason below.
    errno = 0;
    std::FILE* file = n64tools::open_file(path, "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    text.clear();
    std::array<char, 65536> block;
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        text.append(block.data(), got);
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        reason = error != 0 ? std::strerror(error) : "read error";
        return false;
    }
    return true;
}

} // namespace n64rom
