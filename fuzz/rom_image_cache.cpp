// Fuzzes the image cache's reader with bytes from anyone, as they come and sealed with their own
// CRC-32, so that the reader's checks past the checksum are fuzzed too. A file that it takes must
// be one that the writer makes: written again, it gives the same bytes.
#include "n64rom/image_cache.hpp"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "rom_image_cache: %s\n", what);
    std::abort();
}

void check(std::span<const std::uint8_t> bytes) {
    n64rom::ImageCache cache;
    if (!cache.parse(bytes)) {
        require(cache.size() == 0, "a refused file left entries");
        return;
    }
    // At the start of 1970 no entry has expired, so every entry read is written again.
    std::vector<std::uint8_t> again;
    cache.serialize(again, 0);
    require(std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == again,
            "the file written again differs");
    n64rom::ImageCache reread;
    require(reread.parse(again), "the file written again is refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    check(bytes);
    std::vector<std::uint8_t> sealed(bytes.begin(), bytes.end());
    const auto crc =
        static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
    for (int i = 0; i < 4; ++i) sealed.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    check(sealed);
    return 0;
}
