// Writes and reads TorrentZips with the image library, for the tests that check them against
// the rules and against a second writer (torrentzip_cases.py).
//
//   n64rom_torrentzip write IMAGE ZIP MEMBER [PART...]
//       zips IMAGE as the member MEMBER into ZIP through a safe write, adding it in parts of
//       the sizes PART in turn (the last size repeats; the whole image at once when none)
//   n64rom_torrentzip read ZIP
//       prints "NAME CRC-32 PACKED SIZE OFFSET" of a TorrentZip, then what its member inflates
//       to ("whole" or the failure); exits 1 with "not a TorrentZip" for any other file

#include "n64rom/torrentzip.hpp"
#include "n64tools/console.hpp"
#include "n64tools/files.hpp"
#include "n64tools/safe_write.hpp"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

int fail(const char* what, const std::string& reason) {
    std::fprintf(stderr, "n64rom_torrentzip: %s: %s\n", what, reason.c_str());
    return 1;
}

int write_zip(const char* image_path, const char* zip_path, const char* member,
              const std::vector<std::size_t>& parts) {
    std::FILE* in = n64tools::open_file(image_path, "rb");
    if (in == nullptr) return fail(image_path, "cannot open");
    std::vector<std::uint8_t> image;
    std::array<std::uint8_t, 0x10000> block{};
    for (std::size_t got = 0; (got = std::fread(block.data(), 1, block.size(), in)) > 0;) {
        image.insert(image.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    }
    std::fclose(in);

    n64tools::SafeWrite file;
    std::string reason;
    if (!file.create(zip_path, "tzip", reason)) return fail(zip_path, reason);
    n64rom::SafeZipOutput out(file);
    n64rom::TorrentZipWriter writer(out, member);
    std::span<const std::uint8_t> rest(image);
    for (std::size_t i = 0; !rest.empty(); ++i) {
        // A part of 0 adds nothing, except as the size that repeats, which then takes the rest.
        std::size_t want = parts.empty() ? 0 : parts[std::min(i, parts.size() - 1)];
        if (want == 0 && i + 1 >= parts.size()) want = rest.size();
        const std::span<const std::uint8_t> part = rest.first(std::min(rest.size(), want));
        if (!writer.add(part, reason)) return fail(zip_path, reason);
        rest = rest.subspan(part.size());
    }
    if (!writer.finish(reason)) return fail(zip_path, reason);
    if (file.commit(n64tools::Replace::Always, nullptr, reason) != n64tools::CommitResult::Done) {
        return fail(zip_path, reason);
    }
    return 0;
}

int read_zip(const char* zip_path) {
    std::FILE* file = n64tools::open_file(zip_path, "rb");
    if (file == nullptr) return fail(zip_path, "cannot open");
    n64rom::TorrentZipMember member;
    if (!n64rom::read_torrentzip(file, n64tools::file_length(file), member)) {
        std::fclose(file);
        std::puts("not a TorrentZip");
        return 1;
    }
    std::printf("%s %08X %u %u %llu\n", member.name.c_str(), member.crc32, member.compressed_size,
                member.size, static_cast<unsigned long long>(member.data_offset));
    std::fclose(file);
    // A stream of its own for the member, as the programs open one for each image.
    file = n64tools::open_file(zip_path, "rb");
    if (file == nullptr) return fail(zip_path, "cannot open");
    const n64rom::ZipMember listed = n64rom::zip_member(member);
    n64rom::ZipMemberSource source(file, listed);
    std::array<std::uint8_t, 0x10000> block{};
    while (source.read(block) > 0) {
    }
    std::puts(source.failed() ? source.failure() : "whole");
    std::fclose(file);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    argv = n64tools::utf8_arguments(argc, argv);
    n64tools::prepare_console(false);
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc >= 5) {
        std::vector<std::size_t> parts;
        for (int i = 5; i < argc; ++i) parts.push_back(std::strtoull(argv[i], nullptr, 10));
        return write_zip(argv[2], argv[3], argv[4], parts);
    }
    if (command == "read" && argc == 3) return read_zip(argv[2]);
    std::fputs("usage: n64rom_torrentzip write IMAGE ZIP MEMBER [PART...] | read ZIP\n", stderr);
    return 2;
}
