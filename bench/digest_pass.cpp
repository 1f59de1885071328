// The one pass that `hdrpeek --hash` makes over each image, alone: reads each file in 1 MiB
// blocks, puts each block in the console's byte order and hands it to DigestPass, then prints
// the sums as md5sum prints its one, so the two can be timed over the same files.
#include "n64rom/digests.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <utility>

namespace {

// Units of 2 (v64) or 4 (n64) bytes reversed in place; a last incomplete unit stays as it is.
void to_console_order(std::span<std::uint8_t> bytes, std::size_t unit) {
    const std::size_t whole = bytes.size() / unit * unit;
    for (std::size_t i = 0; i < whole; i += unit) {
        if (unit == 2) {
            std::swap(bytes[i], bytes[i + 1]);
        } else {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
    n64rom::DigestPass pass;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::FILE* file = std::fopen(argv[i], "rb");
        if (file == nullptr) {
            std::perror(argv[i]);
            status = 1;
            continue;
        }
        std::size_t unit = 1;
        std::size_t got = 0;
        bool first = true;
        while ((got = std::fread(block.get(), 1, kBlock, file)) > 0) {
            if (first && got >= 4) unit = block[0] == 0x37 ? 2 : block[0] == 0x40 ? 4 : 1;
            first = false;
            const std::span<std::uint8_t> bytes(block.get(), got);
            if (unit != 1) to_console_order(bytes, unit);
            pass.add(bytes);
        }
        std::fclose(file);
        const n64rom::ImageDigests sums = pass.finish();
        std::printf("%08x %s %s  %s\n", static_cast<unsigned>(sums.crc32),
                    n64rom::lower_hex(sums.md5).c_str(), n64rom::lower_hex(sums.sha1).c_str(),
                    argv[i]);
    }
    return status;
}
