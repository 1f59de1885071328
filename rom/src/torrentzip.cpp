/*
 * Writes a zip of one member in the TorrentZip form, where the same name and content give the same
 * bytes, and recognizes such zips. TorrentZipWriter emits a provisional local header, deflates
 * what add receives, and in finish rewrites that header and appends the directory. The first
 * failure is kept in failure_ and stops all later work. read_torrentzip uses the same header
 * builders to work out what a file must contain.
 */
#include "n64rom/torrentzip.hpp"

#include "n64rom/utf8.hpp"
#include "zip_format.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace n64rom {

namespace {

using namespace zip;

// What the rules fix: version 2.0 needed, and made by 0 (MS-DOS); flag bit 1 for the deflate
// option of the best compression; deflate; 1996-12-24 23:32 in MS-DOS form.
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = 0;
constexpr std::uint16_t kBestCompressionFlag = 2;
constexpr std::uint16_t kDeflate = 8;
// Hours, minutes and half seconds are packed as 23 << 11 | 32 << 5 | 0 = 0xBC00.
constexpr std::uint16_t kTime = 0xBC00;
// Years since 1980, month and day are packed as 16 << 9 | 12 << 5 | 24 = 0x2198.
constexpr std::uint16_t kDate = 0x2198;
// Level, window and memory level all shape the deflated bytes, so changing one gives a different
// zip for the same content.
constexpr int kLevel = 9;
// Negative makes zlib write raw deflate data without its own header and trailer, as a zip member
// needs; 15 stands for a 32 KiB window.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr std::string_view kCommentPrefix = "TORRENTZIPPED-";
// The prefix has 14 characters, and the CRC-32 of the central directory follows as 8 hex digits.
constexpr std::size_t kCommentSize = kCommentPrefix.size() + 8;
static_assert(kCommentSize == 22);

// Every size and offset must stay below all ones, which would mean that zip64 holds the value.
constexpr std::uint64_t kZipLimit = 0xFFFFFFFF;

// What the deflated bytes are gathered in before each write.
constexpr std::size_t kOutputBlock = 0x10000;

// zlib takes at most 4 GiB a call.
constexpr std::size_t kZlibPart = std::size_t{1} << 30;

// The bits that a UTF-8 lead byte gives of its code point, by the sequence's length.
constexpr std::array<std::uint8_t, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};

constexpr std::array<char, 16> kUpperHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Holds the name by reference, so the ZipName must outlive it. Sizes are narrowed to 32 bits by
// the callers, which check them against kZipLimit first.
struct Entry {
    const ZipName& name;
    std::uint32_t crc32;
    std::uint32_t packed;
    std::uint32_t size;
};

// The fields from "version needed" to the name, which the local header and the central
// directory entry share in the same order.
void put_entry(std::vector<std::uint8_t>& out, const Entry& entry) {
    put16(out, kVersionNeeded);
    put16(out, entry.name.utf8 ? kBestCompressionFlag | kUtf8Flag : kBestCompressionFlag);
    put16(out, kDeflate);
    put16(out, kTime);
    put16(out, kDate);
    put32(out, entry.crc32);
    put32(out, entry.packed);
    put32(out, entry.size);
    // Fits, as zip_name refuses names over 0xFFFF bytes and the CP437 form is never longer than
    // the UTF-8 one.
    put16(out, static_cast<std::uint16_t>(entry.name.bytes.size()));
    put16(out, 0); // no extra field
}

void put_name(std::vector<std::uint8_t>& out, const ZipName& name) {
    out.insert(out.end(), name.bytes.begin(), name.bytes.end());
}

// Its length depends on the name alone, so finish can write the final header exactly over the
// provisional one.
std::vector<std::uint8_t> local_header(const Entry& entry) {
    std::vector<std::uint8_t> out;
    out.reserve(kLocalSize + entry.name.bytes.size());
    put32(out, kLocalSignature);
    put_entry(out, entry);
    put_name(out, entry.name);
    return out;
}

// The central directory of the one entry, whose local header is at offset 0, and the end
// record after it, at `directory`.
std::vector<std::uint8_t> directory_and_end(const Entry& entry, std::uint32_t directory) {
    std::vector<std::uint8_t> out;
    out.reserve(kCentralSize + entry.name.bytes.size() + kEndSize + kCommentSize);
    put32(out, kCentralSignature);
    put16(out, kVersionMadeBy);
    put_entry(out, entry);
    put16(out, 0); // no comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    put32(out, 0); // external attributes
    put32(out, 0); // the local header's offset
    put_name(out, entry.name);
    // Size and CRC-32 are taken here, while the vector holds the central directory and nothing of
    // the end record.
    const auto directory_size = static_cast<std::uint32_t>(out.size());
    const auto directory_crc =
        static_cast<std::uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size())));

    put32(out, kEndSignature);
    put16(out, 0); // this disk
    put16(out, 0); // the directory's disk
    put16(out, 1); // entries on this disk
    put16(out, 1); // entries
    put32(out, directory_size);
    put32(out, directory);
    put16(out, static_cast<std::uint16_t>(kCommentSize));
    out.insert(out.end(), kCommentPrefix.begin(), kCommentPrefix.end());
    // Highest digit first and with leading zeros: 0x0012ABCD gives 0012ABCD.
    for (int shift = 28; shift >= 0; shift -= 4) {
        out.push_back(static_cast<std::uint8_t>(kUpperHex[(directory_crc >> shift) & 0xF]));
    }
    return out;
}

} // namespace

// Stores the name in CP437 if every character exists there, otherwise the whole name in UTF-8 with
// the flag set. On failure stored is empty and reason is set.
bool zip_name(std::string_view name, ZipName& stored, std::string& reason) {
    stored = {};
    if (name.size() > 0xFFFF) {
        reason = "name too long for a zip";
        return false;
    }
    stored.bytes.reserve(name.size());
    for (std::string_view rest = name; !rest.empty();) {
        const std::size_t length = utf8_sequence_length(rest);
        if (length == 0) {
            stored = {};
            reason = "name not in UTF-8, which a zip needs";
            return false;
        }
        // Drops the marker bits of the lead byte and adds six bits for each byte that follows: C3
        // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t point = static_cast<std::uint8_t>(rest[0]) & kLeadBits[length];
        for (std::size_t i = 1; i < length; ++i) {
            point = (point << 6) | (static_cast<std::uint8_t>(rest[i]) & 0x3FU);
        }
        rest.remove_prefix(length);
        const int byte = cp437_byte(point);
        if (byte < 0) {
            // Replaces the CP437 bytes gathered so far, as one name cannot mix both encodings.
            stored.bytes.assign(name);
            stored.utf8 = true;
            return true;
        }
        stored.bytes.push_back(static_cast<char>(byte));
    }
    return true;
}

// Owns the zlib state, which points back to its stream, so the object must not be copied. ready
// keeps deflateEnd from running on a stream that was never set up.
struct TorrentZipWriter::Deflater {
    z_stream stream{};
    bool ready = false;

    Deflater() {
        ready = deflateInit2(&stream, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                             Z_DEFAULT_STRATEGY) == Z_OK;
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
};

TorrentZipWriter::TorrentZipWriter(ZipOutput& out, std::string_view member_name)
    : out_(out), deflater_(std::make_unique<Deflater>()), buffer_(kOutputBlock) {
    // A constructor has no result to return, so a bad name or a failed setup waits in failure_
    // until add or finish reports it.
    std::string reason;
    if (!zip_name(member_name, name_, reason)) {
        failure_ = reason;
    } else if (!deflater_->ready) {
        failure_ = "out of memory";
    }
}

TorrentZipWriter::~TorrentZipWriter() = default;

// Returns false so that a caller can record the reason and leave in one statement.
bool TorrentZipWriter::fail(std::string reason) {
    failure_ = std::move(reason);
    return false;
}

bool TorrentZipWriter::emit(std::span<const std::uint8_t> bytes) {
    std::string reason;
    if (!out_.write(bytes, reason)) return fail(reason);
    // Counts appended bytes only; the header rewritten in finish is not added again. The count
    // thus serves as the offset of the next byte.
    written_ += bytes.size();
    return true;
}

// The local header goes first with its CRC-32 and sizes zero, and again at the end with them.
bool TorrentZipWriter::start() {
    started_ = true;
    return emit(local_header({name_, 0, 0, 0}));
}

// Runs deflate until it has no more to give for this call, emitting each filled buffer. Used with
// Z_NO_FLUSH for content and once with Z_FINISH to end the stream.
bool TorrentZipWriter::deflate_into_output(int flush) {
    z_stream& stream = deflater_->stream;
    for (;;) {
        stream.next_out = buffer_.data();
        stream.avail_out = static_cast<uInt>(buffer_.size());
        const int result = deflate(&stream, flush);
        // Z_BUF_ERROR is no failure: it comes when the call before filled the buffer exactly and
        // nothing was left to do.
        if (result == Z_STREAM_ERROR) return fail("deflate failed");
        const std::size_t produced = buffer_.size() - stream.avail_out;
        // Tested before emitting, so written_ stays below the limit and the subtraction cannot
        // wrap.
        if (produced >= kZipLimit - written_) return fail(kTooLargeForZip);
        if (produced > 0 && !emit(std::span(buffer_).first(produced))) return false;
        // While adding, room left in the buffer shows that all input was taken, whereas a full
        // buffer may hide more output. When finishing, only Z_STREAM_END shows that the last byte
        // is out.
        if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0) return true;
    }
}

// After a failure each call returns the same reason and writes nothing. An empty span still starts
// the zip.
bool TorrentZipWriter::add(std::span<const std::uint8_t> bytes, std::string& reason) {
    if (failure_.empty() && finished_) failure_ = "the zip is written already";
    // Keeps the total size below the limit, without an addition that could overflow.
    if (failure_.empty() && bytes.size() >= kZipLimit - size_) failure_ = kTooLargeForZip;
    if (failure_.empty() && !started_) start();
    while (failure_.empty() && !bytes.empty()) {
        const std::span<const std::uint8_t> part = bytes.first(std::min(bytes.size(), kZlibPart));
        bytes = bytes.subspan(part.size());
        crc32_ =
            static_cast<std::uint32_t>(crc32(crc32_, part.data(), static_cast<uInt>(part.size())));
        size_ += part.size();
        z_stream& stream = deflater_->stream;
        stream.next_in = const_cast<Bytef*>(part.data()); // zlib's input is not const
        stream.avail_in = static_cast<uInt>(part.size());
        // The result needs no test here, since a failure sets failure_ and that ends the loop.
        deflate_into_output(Z_NO_FLUSH);
    }
    reason = failure_;
    return failure_.empty();
}

// Without any add before it, this writes a member of size zero. finished_ is set only after both
// the header and the directory are out.
bool TorrentZipWriter::finish(std::string& reason) {
    if (failure_.empty() && finished_) failure_ = "the zip is written already";
    if (failure_.empty() && !started_) start();
    if (failure_.empty() && deflate_into_output(Z_FINISH)) {
        const std::uint64_t header_size = kLocalSize + name_.bytes.size();
        // Up to here only the local header and the deflated data were appended. With an 8-byte
        // name the header takes 38 bytes, so a written_ of 1,038 means 1,000 packed bytes, and the
        // directory starts at 1,038.
        const Entry entry{name_, crc32_, static_cast<std::uint32_t>(written_ - header_size),
                          static_cast<std::uint32_t>(size_)};
        std::string why;
        // The output must allow writing at an earlier offset, as CRC-32 and sizes are known only
        // now.
        if (!out_.write_at(0, local_header(entry), why)) {
            fail(why);
        } else if (emit(directory_and_end(entry, static_cast<std::uint32_t>(written_)))) {
            finished_ = true;
        }
    }
    reason = failure_;
    return failure_.empty();
}

// Compares the headers and the layout; the deflated data is not unpacked, and the CRC-32 and sizes
// are those the directory states. On false the member is left empty.
bool read_torrentzip(std::FILE* file, std::int64_t length, TorrentZipMember& member) {
    member = {};
    std::vector<ZipMember> members;
    if (!read_zip_directory(file, length, members) || members.size() != 1) return false;
    const ZipMember& found = members.front();
    ZipName name;
    std::string reason;
    // The name is encoded as the writer would do it, so a zip that stores it in another way fails
    // the comparison below.
    if (!zip_name(found.name, name, reason) || found.packed >= kZipLimit ||
        found.size >= kZipLimit) {
        return false;
    }
    // The file must be exactly what the writer writes for this member: its headers are built
    // again here and compared byte for byte, so that one place defines them.
    const Entry entry{name, found.crc32, static_cast<std::uint32_t>(found.packed),
                      static_cast<std::uint32_t>(found.size)};
    std::vector<std::uint8_t> expected = local_header(entry);
    const std::uint64_t header_size = expected.size();
    const std::uint64_t directory = header_size + found.packed;
    if (directory >= kZipLimit) return false;
    const std::vector<std::uint8_t> tail =
        directory_and_end(entry, static_cast<std::uint32_t>(directory));
    // Leaves no room for extra bytes before, between or after the parts.
    if (static_cast<std::uint64_t>(length) != directory + tail.size()) return false;
    expected.insert(expected.end(), tail.begin(), tail.end());
    std::vector<std::uint8_t> actual(expected.size());
    const std::span<std::uint8_t> into(actual);
    // Reads header and tail side by side into one buffer, skipping the packed data between them,
    // to match the layout of expected.
    if (!read_at(file, 0, into.first(header_size)) ||
        !read_at(file, directory, into.subspan(header_size)) || actual != expected) {
        return false;
    }
    member.name = found.name;
    member.crc32 = found.crc32;
    member.compressed_size = static_cast<std::uint32_t>(found.packed);
    member.size = static_cast<std::uint32_t>(found.size);
    member.data_offset = header_size;
    return true;
}

// Gives the general listing form of a member that read_torrentzip accepted, without reading the
// directory again.
ZipMember zip_member(const TorrentZipMember& member) {
    ZipMember listed;
    listed.name = member.name;
    listed.header = 0;
    // The end of the packed data, which is also where the central directory starts.
    listed.limit = member.data_offset + member.compressed_size;
    listed.packed = member.compressed_size;
    listed.size = member.size;
    listed.crc32 = member.crc32;
    listed.method = kDeflate;
    ZipName name;
    std::string reason;
    // Must follow the same rule as put_entry, so that the flags equal those in the file.
    listed.flags = zip_name(member.name, name, reason) && name.utf8
                       ? kBestCompressionFlag | kUtf8Flag
                       : kBestCompressionFlag;
    return listed;
}

} // namespace n64rom
