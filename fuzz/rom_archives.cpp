// Fuzzes the archive reader with one input taken as a zip archive and as a gzip file, through
// the image source that both programs read, every member to its end. A member never gives more
// than its stated size, and one that reads to its end without a failure gave exactly that many
// bytes with the stated CRC-32; a second read from its start gives the same. The TorrentZip
// reader takes the input too: what it accepts lies inside the file and agrees with the archive
// reader; and the input zipped by the TorrentZip writer is accepted and inflates to itself.
#include "n64rom/archive.hpp"
#include "n64rom/torrentzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

class MemoryOutput final : public n64rom::ZipOutput {
public:
    bool write(std::span<const std::uint8_t> bytes, std::string& /*reason*/) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  std::string& /*reason*/) override {
        require(offset + bytes.size() <= bytes_.size(), "a write past the bytes written");
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

void check_torrentzip(std::vector<std::uint8_t>& bytes, std::size_t size) {
    std::FILE* file = open_memory(bytes, size);
    require(file != nullptr, "no stream");
    n64rom::TorrentZipMember member;
    const bool accepted = n64rom::read_torrentzip(file, static_cast<std::int64_t>(size), member);
    std::fclose(file);
    if (!accepted) return;
    require(member.data_offset + member.compressed_size <= size, "a TorrentZip member outside");
    file = open_memory(bytes, size);
    std::vector<n64rom::ZipMember> members;
    require(n64rom::read_zip_directory(file, static_cast<std::int64_t>(size), members) &&
                members.size() == 1 && members[0].name == member.name &&
                members[0].crc32 == member.crc32 && members[0].size == member.size &&
                members[0].packed == member.compressed_size,
            "a TorrentZip that the archive reader lists otherwise");
    std::fclose(file);
}

// The input as the image of a TorrentZip, in parts whose sizes its first byte picks.
void check_round_trip(const std::uint8_t* data, std::size_t size) {
    MemoryOutput out;
    {
        n64rom::TorrentZipWriter writer(out, "image.z64");
        std::string reason;
        const std::size_t part = size == 0 ? 1 : 1 + data[0] % 97;
        for (std::size_t at = 0; at < size; at += part) {
            require(writer.add({data + at, std::min(part, size - at)}, reason), "an add failed");
        }
        require(writer.finish(reason), "a finish failed");
    }
    std::vector<std::uint8_t>& zip = out.bytes();
    const std::size_t zip_size = zip.size();
    zip.push_back(0);
    std::FILE* file = open_memory(zip, zip_size);
    require(file != nullptr, "no stream");
    n64rom::TorrentZipMember member;
    require(n64rom::read_torrentzip(file, static_cast<std::int64_t>(zip_size), member) &&
                member.name == "image.z64" && member.size == size,
            "the writer's zip is not read as a TorrentZip");
    std::fclose(file);
    file = open_memory(zip, zip_size);
    const n64rom::ZipMember listed = n64rom::zip_member(member);
    n64rom::ZipMemberSource source(file, listed);
    const Read read = read_to_end(source);
    require(!read.failed && read.count == size &&
                read.crc32 == static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size))),
            "the writer's zip does not inflate to its image");
    std::fclose(file);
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
    check_torrentzip(bytes, size);
    check_round_trip(data, size);
    return 0;
}
