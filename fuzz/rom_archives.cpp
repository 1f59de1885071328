// Fuzzes the archive reader with one input taken as a zip archive and as a gzip file, through
// the image source that both programs read, every member to its end. A member never gives more
// than its stated size, and one that reads to its end without a failure gave exactly that many
// bytes with the stated CRC-32; a second read from its start gives the same.
#include "n64rom/archive.hpp"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "rom_archives: %s\n", what);
    std::abort();
}

struct Read {
    std::uint64_t count = 0;
    std::uint32_t crc32 = 0;
    bool failed = false;
};

Read read_to_end(n64rom::ImageSource& source) {
    Read read;
    std::array<std::uint8_t, 4099> block{}; // odd, so that reads end anywhere in a member
    for (;;) {
        const std::size_t got = source.read(block);
        read.crc32 =
            static_cast<std::uint32_t>(crc32(read.crc32, block.data(), static_cast<uInt>(got)));
        read.count += got;
        if (got == 0) break;
    }
    read.failed = source.failed();
    return read;
}

// A stream of its own for each source, as the programs open the archive for each image.
std::FILE* open_memory(std::vector<std::uint8_t>& bytes, std::size_t size) {
    return fmemopen(bytes.data(), size == 0 ? 1 : size, "rb");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // fmemopen refuses an empty buffer.
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    std::FILE* file = open_memory(bytes, size);
    if (file == nullptr) return 0;
    std::vector<n64rom::ZipMember> members;
    const bool listed = n64rom::read_zip_directory(file, static_cast<std::int64_t>(size), members);
    std::fclose(file);
    if (listed) {
        for (const n64rom::ZipMember& member : members) {
            require(member.header < size && member.packed <= size, "a member outside the file");
            if (!n64rom::member_refusal(member).empty()) continue;
            std::FILE* archive = open_memory(bytes, size);
            require(archive != nullptr, "no stream");
            n64rom::ZipMemberSource source(archive, member);
            const Read first = read_to_end(source);
            require(first.count <= member.size, "more than the stated size");
            if (!first.failed) {
                require(first.count == member.size && first.crc32 == member.crc32,
                        "a whole member that is not what the directory states");
            }
            require(source.rewind() || source.failed(), "a rewind that fails without a reason");
            const Read second = read_to_end(source);
            require(second.count == first.count && second.crc32 == first.crc32 &&
                        second.failed == first.failed,
                    "a second read that differs");
            std::fclose(archive);
        }
    }
    file = open_memory(bytes, size);
    require(file != nullptr, "no stream");
    n64rom::GzipSource gzip(file);
    const Read first = read_to_end(gzip);
    require(!first.failed || gzip.failure() != nullptr, "a failure without a reason");
    gzip.rewind();
    const Read second = read_to_end(gzip);
    require(second.count == first.count && second.crc32 == first.crc32 &&
                second.failed == first.failed,
            "a second read of a gzip file that differs");
    std::fclose(file);
    return 0;
}
