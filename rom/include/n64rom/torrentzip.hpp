#pragma once
// Zips of one image by the TorrentZip rules, so that the same image gives the same zip, byte for
// byte, from any writer on any system: zlib's deflate at level 9 (raw, window bits 15, memory
// level 8, the default strategy, one stream), a fixed time and date, no extra fields and no data
// descriptor, and an end record whose comment carries the CRC-32 of the central directory.
// Writing deflates as the bytes come; reading tells such a zip from its headers alone.

#include "n64rom/archive.hpp"
#include "n64tools/safe_write.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace n64rom {

// The reason for an image that a zip without zip64 cannot hold: 4 GiB or more.
inline constexpr const char* kTooLargeForZip = "too large for a zip";

// Where a zip goes: appended in order, and written again over its first bytes once the
// member's CRC-32 and sizes are known (the rules put them in the local header, and there is
// no data descriptor).
class ZipOutput {
public:
    virtual bool write(std::span<const std::uint8_t> bytes, std::string& reason) = 0;
    virtual bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                          std::string& reason) = 0;

protected:
    ZipOutput() = default;
    ZipOutput(const ZipOutput&) = default;
    ZipOutput& operator=(const ZipOutput&) = default;
    ~ZipOutput() = default;
};

// A zip written into the temporary file of a safe write, which the caller commits.
class SafeZipOutput final : public ZipOutput {
public:
    explicit SafeZipOutput(n64tools::SafeWrite& file) : file_(file) {}
    bool write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        return file_.write(bytes, reason);
    }
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  std::string& reason) override {
        return file_.write_at(offset, bytes, reason);
    }

private:
    n64tools::SafeWrite& file_;
};

// A member name as a zip stores it: in CP437 when every character has a CP437 byte, else as
// the UTF-8 bytes with the flag that says so. False, with the reason, when `name` is not
// well-formed UTF-8 or is longer than the 65535 bytes a zip's name can have.
struct ZipName {
    std::string bytes;
    bool utf8 = false;
};
bool zip_name(std::string_view name, ZipName& stored, std::string& reason);

// Writes a TorrentZip of one member, deflating as the bytes come (memory does not grow with
// the image). `member_name` is UTF-8. Every call after a failure fails with the same reason.
class TorrentZipWriter {
public:
    TorrentZipWriter(ZipOutput& out, std::string_view member_name);
    TorrentZipWriter(const TorrentZipWriter&) = delete;
    TorrentZipWriter& operator=(const TorrentZipWriter&) = delete;
    ~TorrentZipWriter();

    // The first call writes the local header. Fails with kTooLargeForZip once the member would
    // reach 4 GiB, before any of `bytes` is deflated.
    bool add(std::span<const std::uint8_t> bytes, std::string& reason);

    // Ends the deflate stream, writes the local header again with the CRC-32 and sizes, then
    // the central directory and the end record with its comment.
    bool finish(std::string& reason);

private:
    struct Deflater;

    bool start();
    bool deflate_into_output(int flush);
    bool emit(std::span<const std::uint8_t> bytes);
    bool fail(std::string reason);

    ZipOutput& out_;
    ZipName name_;
    std::unique_ptr<Deflater> deflater_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_ = 0;
    std::uint64_t written_ = 0; // every byte of the zip given to the output so far
    std::uint32_t crc32_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::string failure_;
};

// A file that is a TorrentZip by the rules (comment CRC-32 matching the central directory,
// every header field as the rules give them, local header agreeing with the directory) and
// holds exactly one member: its name as UTF-8, its CRC-32 and sizes, and where its deflated
// bytes start.
struct TorrentZipMember {
    std::string name;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0, size = 0;
    std::uint64_t data_offset = 0;
};

// True when the zip file `file` of `length` bytes is, byte for byte, what TorrentZipWriter
// writes for the member it holds; false for anything else.
bool read_torrentzip(std::FILE* file, std::int64_t length, TorrentZipMember& member);

// The member as the archive reader lists it, for a ZipMemberSource that inflates it (on a
// stream opened for it, as for any member: the source sets the stream's buffering).
ZipMember zip_member(const TorrentZipMember& member);

} // namespace n64rom
