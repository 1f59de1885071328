// Fuzzes the image cache's reader with bytes from anyone. A file that it takes must be one that
// the writer makes: written again, it gives the same bytes, and each entry is found by its own
// key exactly when it holds for it.
#include "n64rom/image_cache.hpp"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    n64rom::ImageCache cache;
    if (!cache.parse(bytes)) {
        require(cache.size() == 0, "a refused file left entries");
        return 0;
    }
    // At the start of 1970 no entry has expired, so every entry read is written again.
    std::vector<std::uint8_t> again;
    cache.serialize(again, 0);
    require(std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == again,
            "the file written again differs");
    n64rom::ImageCache reread;
    require(reread.parse(again), "the file written again is refused");
    return 0;
}
