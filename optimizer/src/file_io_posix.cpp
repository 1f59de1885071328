/*
 * Hands names unchanged to stdio and std::filesystem; the error_code overloads make a failed
 * lookup answer false instead of throwing.
 */
#include "brindle/file_io.hpp"

#include <filesystem>
#include <system_error>

namespace brindle {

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

} // namespace brindle
