/*
 * Tells a file's kind from its first bytes, lists the members of a zip from its central directory,
 * and reads a zip member or a gzip file back as plain bytes. read_file_contents takes a zip
 * through read_zip_directory, which checks that the members lie apart and before the directory and
 * gives each a `limit`. ZipMemberSource builds on those bounds: it finds the stored bytes past the
 * local header, reads or inflates them in order, and checks length and CRC-32 at the end. Both
 * sources read on from where their stream stands, so nothing else may move it between reads, and a
 * failure lasts until rewind().
 */
#include "n64rom/archive.hpp"

#include "n64tools/files.hpp"
#include "zip_format.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace n64rom {

namespace {

using namespace zip;

// What the stored bytes of a member are read in: large enough that a read costs little beside
// inflating it.
constexpr std::size_t kInputBlock = 0x10000;

// Only the first `length` bytes are compared; the zeros that fill up the shorter signatures are no
// part of the match.
struct Signature {
    std::array<std::uint8_t, kKindBytes> bytes;
    std::size_t length;
    FileKind kind;
};

// A zip without members begins with its end record, so that signature ('P', 'K', 5, 6) counts as a
// zip too.
constexpr std::array kSignatures{
    Signature{{'P', 'K', 3, 4, 0, 0}, 4, FileKind::Zip},
    Signature{{'P', 'K', 5, 6, 0, 0}, 4, FileKind::Zip},
    Signature{{0x1F, 0x8B, 0, 0, 0, 0}, 2, FileKind::Gzip},
    Signature{{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, 6, FileKind::SevenZip},
    Signature{{'R', 'a', 'r', '!', 0x1A, 0x07}, 6, FileKind::Rar},
};

// Reads from where the stream stands and must fill `into` whole. An empty span succeeds, so a
// directory entry with no name, extra field or comment needs no case of its own.
bool read_on(std::FILE* file, std::span<std::uint8_t> into) {
    return std::fread(into.data(), 1, into.size(), file) == into.size();
}

// The zip64 extra field's values replace, in this order, those of the entry that are all ones.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, ZipMember& member,
                       std::uint32_t disk_field) {
    // Each extra field is a 2-byte id, a 2-byte size and that many bytes. A size that runs past
    // the end fails the archive, but one to three odd bytes after the last field are passed over.
    while (extra.size() >= 4) {
        const std::uint16_t id = le16(extra.data());
        const std::size_t size = le16(extra.data() + 2);
        if (size > extra.size() - 4) return false;
        if (id == kZip64Extra) {
            std::span<const std::uint8_t> values = extra.subspan(4, size);
            for (std::uint64_t* field : {&member.size, &member.packed, &member.header}) {
                // A field that is not all ones has no value here, so it must not use up eight
                // bytes. With `size` and `header` all ones and `packed` 500, the first eight bytes
                // go to `size` and the next eight to `header`.
                if (*field != 0xFFFFFFFF) continue;
                if (values.size() < 8) return false;
                *field = le64(values.data());
                values = values.subspan(8);
            }
            // A disk number of 0xFFFF means that the real one follows as four bytes after the
            // values taken above, and it must be 0.
            return disk_field != 0xFFFF || (values.size() >= 4 && le32(values.data()) == 0);
        }
        extra = extra.subspan(4 + size);
    }
    return true;
}

struct EndRecord {
    std::uint64_t entries = 0;
    std::uint64_t directory = 0; // offset of the central directory
    std::uint64_t directory_size = 0;
    std::uint64_t end = 0; // where the directory must end: the first end record
};

// Finds the end record from the end of the file, past a comment, and the zip64 record that a
// locator before it points to.
bool read_end_record(std::FILE* file, std::uint64_t length, EndRecord& end) {
    if (length < kEndSize) return false;
    // One read covers every place where the record can start, since its comment has a greatest
    // length.
    const std::uint64_t tail_size = std::min<std::uint64_t>(length, kEndSize + kLongestComment);
    std::vector<std::uint8_t> tail(tail_size);
    if (!read_at(file, length - tail_size, tail)) return false;
    // One past the last place the record can start, because the loop steps down before it looks.
    // With 100 bytes and a 22-byte record this is 79, and the first place tried is 78.
    std::size_t at = tail.size() - kEndSize + 1;
    bool found = false;
    // The record whose comment reaches exactly to the end of the file: a comment may hold the
    // signature too.
    while (at-- > 0) {
        if (le32(&tail[at]) == kEndSignature &&
            at + kEndSize + le16(&tail[at + 20]) == tail.size()) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const std::uint8_t* record = &tail[at];
    const std::uint64_t offset = length - tail_size + at;
    // Kept in 64 bits because the zip64 record may replace each of these narrower values.
    std::uint64_t disk = le16(record + 4);
    std::uint64_t directory_disk = le16(record + 6);
    std::uint64_t disk_entries = le16(record + 8);
    end.entries = le16(record + 10);
    end.directory_size = le32(record + 12);
    end.directory = le32(record + 16);
    end.end = offset;

    std::array<std::uint8_t, kLocatorSize> locator{};
    // Without a locator the values above stand. Once its signature is found, the zip64 record must
    // be there and whole, or the archive is refused.
    if (offset >= kLocatorSize && read_at(file, offset - kLocatorSize, locator) &&
        le32(locator.data()) == kLocatorSignature) {
        const std::uint64_t at64 = le64(&locator[8]);
        std::array<std::uint8_t, kEnd64Size> record64{};
        // The first test keeps the subtraction in the second from wrapping; together they require
        // the whole record to lie before the locator.
        if (at64 > offset - kLocatorSize || offset - kLocatorSize - at64 < kEnd64Size ||
            !read_at(file, at64, record64) || le32(record64.data()) != kEnd64Signature) {
            return false;
        }
        disk = le32(&record64[16]);
        directory_disk = le32(&record64[20]);
        disk_entries = le64(&record64[24]);
        end.entries = le64(&record64[32]);
        end.directory_size = le64(&record64[40]);
        end.directory = le64(&record64[48]);
        end.end = at64;
    }
    // An archive split over several files is not one that can be read alone.
    return disk == 0 && directory_disk == 0 && disk_entries == end.entries &&
           end.directory <= end.end && end.directory_size <= end.end - end.directory &&
           end.entries <= end.directory_size / kCentralSize;
}

} // namespace

FileKind file_kind(std::span<const std::uint8_t> start) {
    for (const Signature& signature : kSignatures) {
        if (start.size() >= signature.length &&
            std::equal(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(signature.length),
                       signature.bytes.begin())) {
            return signature.kind;
        }
    }
    return FileKind::Plain;
}

// On false, `members` may hold the entries read so far, so the caller must drop them.
bool read_zip_directory(std::FILE* file, std::int64_t length, std::vector<ZipMember>& members) {
    members.clear();
    EndRecord end;
    if (length < 0 || !read_end_record(file, static_cast<std::uint64_t>(length), end)) {
        return false;
    }
    if (!n64tools::seek_file(file, end.directory)) return false;
    std::uint64_t left = end.directory_size;
    std::vector<std::uint8_t> variable;
    // read_end_record allows no more entries than the directory has room for, so a false count
    // cannot ask for memory out of proportion to the file: at 46 bytes an entry, a directory of
    // 460 bytes allows 10.
    members.reserve(static_cast<std::size_t>(end.entries));
    for (std::uint64_t i = 0; i < end.entries; ++i) {
        std::array<std::uint8_t, kCentralSize> entry{};
        if (left < kCentralSize || !read_on(file, entry) ||
            le32(entry.data()) != kCentralSignature) {
            return false;
        }
        left -= kCentralSize;
        const std::size_t name_size = le16(&entry[28]);
        const std::size_t extra_size = le16(&entry[30]);
        const std::size_t comment_size = le16(&entry[32]);
        if (left < name_size + extra_size + comment_size) return false;
        left -= name_size + extra_size + comment_size;
        // Name, extra field and comment lie back to back. The comment is not used but must be
        // read, since the next entry is taken from where the stream then stands.
        variable.resize(name_size + extra_size + comment_size);
        if (!read_on(file, variable)) return false;

        ZipMember member;
        member.flags = le16(&entry[8]);
        member.method = le16(&entry[10]);
        member.crc32 = le32(&entry[16]);
        member.packed = le32(&entry[20]);
        member.size = le32(&entry[24]);
        member.header = le32(&entry[42]);
        const std::span<const std::uint8_t> name(variable.data(), name_size);
        if ((member.flags & kUtf8Flag) != 0) {
            member.name.assign(name.begin(), name.end());
        } else {
            append_cp437(member.name, name);
        }
        // The zip64 values must be in place before the range checks below, which would otherwise
        // test the all-ones marks instead of real offsets and sizes.
        const std::uint16_t disk = le16(&entry[34]);
        if ((disk != 0 && disk != 0xFFFF) ||
            !apply_zip64_extra(std::span(variable).subspan(name_size, extra_size), member, disk)) {
            return false;
        }
        // Every member's stored bytes lie before the directory, and its size fits a length.
        if (member.header > end.directory || end.directory - member.header < kLocalSize ||
            end.directory - member.header - kLocalSize < member.packed ||
            member.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        members.push_back(std::move(member));
    }

    // No two members share bytes: each ends before the next begins.
    std::vector<ZipMember*> by_place;
    by_place.reserve(members.size());
    for (ZipMember& member : members) by_place.push_back(&member);
    std::sort(by_place.begin(), by_place.end(),
              [](const ZipMember* a, const ZipMember* b) { return a->header < b->header; });
    for (std::size_t i = 0; i < by_place.size(); ++i) {
        ZipMember& member = *by_place[i];
        // With 30-byte local headers and members at 0 and 100, the first gets limit 100 and may
        // have at most 70 stored bytes. Two entries that name the same header leave no room at all
        // and fail.
        member.limit = i + 1 < by_place.size() ? by_place[i + 1]->header : end.directory;
        if (member.limit - member.header < kLocalSize ||
            member.limit - member.header - kLocalSize < member.packed) {
            return false;
        }
    }
    // Sorting moves the members, so it has to wait until the pointers in `by_place` are done with.
    // Being stable, it keeps members of the same name in directory order.
    std::stable_sort(members.begin(), members.end(),
                     [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });
    return true;
}

// The stream must stand at the start of the file. It is not put back afterwards, so whoever reads
// the contents next has to seek first. A file shorter than a signature cannot match it.
FileContents read_file_contents(std::FILE* file) {
    FileContents contents;
    std::array<std::uint8_t, kKindBytes> start{};
    const std::size_t count = std::fread(start.data(), 1, start.size(), file);
    contents.kind = file_kind(std::span(start).first(count));
    switch (contents.kind) {
    case FileKind::Plain:
    case FileKind::Gzip:
        return contents;
    case FileKind::SevenZip:
        contents.refusal = "7z archives are not read";
        return contents;
    case FileKind::Rar:
        contents.refusal = "RAR archives are not read";
        return contents;
    case FileKind::Zip:
        break;
    }
    if (!read_zip_directory(file, n64tools::file_length(file), contents.members)) {
        contents.members.clear();
        contents.refusal = kDamagedArchive;
        return contents;
    }
    // Four bytes are the least that holds a byte-order mark.
    std::erase_if(contents.members,
                  [](const ZipMember& member) { return member.folder() || member.size < 4; });
    return contents;
}

// Empty when the member can be read. Ask this before reading through a ZipMemberSource, which
// inflates whatever is not method 0 but makes an inflater for method 8 alone.
std::string member_refusal(const ZipMember& member) {
    if (member.encrypted()) return kEncrypted;
    if (member.method != 0 && member.method != 8) {
        return "compression method " + std::to_string(member.method) + " not read";
    }
    return {};
}

// Owns zlib's state together with the input block that `stream.next_in` points into. It cannot be
// copied, as two copies would end the same state twice.
struct Inflater {
    z_stream stream{};
    // Stays false when zlib could not set the stream up; there is then nothing for inflateEnd to
    // release.
    bool ready = false;
    std::vector<std::uint8_t> input = std::vector<std::uint8_t>(kInputBlock);

    explicit Inflater(int window_bits) { ready = inflateInit2(&stream, window_bits) == Z_OK; }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }

    // Drops the unread input as well: it belongs to the old file position and would otherwise be
    // inflated ahead of the bytes read after the seek.
    void reset() {
        inflateReset(&stream);
        stream.next_in = nullptr;
        stream.avail_in = 0;
    }
};

ZipMemberSource::ZipMemberSource(std::FILE* file, const ZipMember& member)
    : file_(file), member_(member) {
    // The stored bytes are read in blocks of their own, so the stream's buffer would only copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // Negative window bits mean raw deflate, as zips store it, without header or trailer. zlib
    // therefore checks no sum here, and finish() compares the CRC-32.
    if (member_.method == 8) inflater_ = std::make_unique<Inflater>(-MAX_WBITS);
}

// Defaulted here, where Inflater is complete, as deleting `inflater_` needs.
ZipMemberSource::~ZipMemberSource() = default;

bool ZipMemberSource::start() {
    // Set before anything can fail, so that a later read() finds `failure_` and does not try
    // again.
    started_ = true;
    std::array<std::uint8_t, kLocalSize> local{};
    if (!read_at(file_, member_.header, local) || le32(local.data()) != kLocalSignature) {
        failure_ = kDamagedArchive;
        return false;
    }
    // The local header has names and extras of its own lengths; the stored bytes follow them
    // and must end before the next member.
    const std::uint64_t lengths = std::uint64_t{le16(&local[26])} + le16(&local[28]);
    const std::uint64_t room = member_.limit - member_.header - kLocalSize;
    if (lengths > room || room - lengths < member_.packed) {
        failure_ = kDamagedArchive;
        return false;
    }
    data_ = member_.header + kLocalSize + lengths;
    // Stored bytes are the contents themselves, so the two sizes must agree; read() counts by
    // `size` alone.
    if (member_.method == 0 && member_.packed != member_.size) {
        failure_ = kDamagedSize;
        return false;
    }
    if (member_.method == 8 && (!inflater_ || !inflater_->ready)) {
        failure_ = kDamagedArchive;
        return false;
    }
    if (!n64tools::seek_file(file_, data_)) {
        failure_ = kDamagedArchive;
        return false;
    }
    return true;
}

bool ZipMemberSource::rewind() {
    taken_ = 0;
    produced_ = 0;
    crc32_ = 0;
    ended_ = false;
    finished_ = false;
    failure_ = nullptr;
    if (inflater_) inflater_->reset();
    return start();
}

std::size_t ZipMemberSource::inflate_into(std::span<std::uint8_t> into) {
    z_stream& stream = inflater_->stream;
    stream.next_out = into.data();
    stream.avail_out = static_cast<uInt>(into.size());
    while (stream.avail_out > 0 && !ended_) {
        // Refills only when zlib has used up the block, and never past `packed`, so no byte of the
        // next member gets in. A member of 70000 stored bytes is asked for as 65536 and then 4464.
        if (stream.avail_in == 0 && taken_ < member_.packed) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(kInputBlock, member_.packed - taken_));
            const std::size_t got = std::fread(inflater_->input.data(), 1, want, file_);
            if (got == 0) {
                failure_ = kDamagedArchive;
                break;
            }
            taken_ += got;
            stream.next_in = inflater_->input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        const uInt before = stream.avail_out;
        // Z_BUF_ERROR only says that no progress was possible, usually for want of input. The next
        // turn reads more, or the last branch ends the loop when there is no more.
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            failure_ = kDamagedArchive;
            break;
        } else if (before == stream.avail_out && stream.avail_in == 0 && taken_ == member_.packed) {
            // The stored bytes end inside the deflate stream.
            failure_ = kDamagedSize;
            break;
        }
    }
    return into.size() - stream.avail_out;
}

// At the stated size: the stored bytes must end here too, and hold the stated CRC-32.
void ZipMemberSource::finish() {
    finished_ = true;
    if (member_.method == 8 && !ended_) {
        // The output can be complete while the end mark of the deflate stream is still unread.
        // Room for one more byte lets zlib reach that mark; if it fills the byte, the member is
        // longer than stated.
        std::array<std::uint8_t, 1> more{};
        if (inflate_into(more) != 0) failure_ = kDamagedSize;
        if (failure_ != nullptr) return;
    }
    // `taken_` counts bytes read from the file, including those zlib has left over. If 100 are
    // read and the stream ends after 90, `avail_in` is 10 and `used` is 90, which does not match
    // `packed`.
    const std::uint64_t used = member_.method == 8 ? taken_ - inflater_->stream.avail_in : taken_;
    if (used != member_.packed) {
        failure_ = kDamagedSize;
    } else if (crc32_ != member_.crc32) {
        failure_ = kDamagedCrc;
    }
}

// Returns 0 at the end and on failure alike; `failure_` tells them apart.
std::size_t ZipMemberSource::read(std::span<std::uint8_t> into) {
    if (!started_ && !start()) return 0;
    if (failure_ != nullptr || finished_) return 0;
    if (produced_ == member_.size) {
        finish();
        return 0;
    }
    // Never gives more than the stated size, whatever the deflate stream goes on to hold.
    into = into.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), member_.size - produced_)));
    std::size_t count = 0;
    if (member_.method == 0) {
        while (count < into.size()) {
            const std::size_t got = std::fread(into.data() + count, 1, into.size() - count, file_);
            if (got == 0) break;
            count += got;
        }
        taken_ += count;
        if (count < into.size()) failure_ = kDamagedArchive;
    } else {
        // zlib takes at most 4 GiB a call.
        while (count < into.size() && failure_ == nullptr && !ended_) {
            const std::size_t part = std::min<std::size_t>(into.size() - count, 1U << 30);
            count += inflate_into(into.subspan(count, part));
        }
        // The stream ended early, as when 100 bytes are stated and it gives 80.
        if (count < into.size() && failure_ == nullptr) failure_ = kDamagedSize;
    }
    for (std::size_t done = 0; done < count;) {
        const std::size_t part = std::min<std::size_t>(count - done, 1U << 30);
        crc32_ =
            static_cast<std::uint32_t>(crc32(crc32_, into.data() + done, static_cast<uInt>(part)));
        done += part;
    }
    produced_ += count;
    // The check runs before the last bytes are handed over, so a wrong CRC-32 makes this call
    // return 0 and not the final block.
    if (failure_ == nullptr && produced_ == member_.size) finish();
    return failure_ == nullptr ? count : 0;
}

GzipSource::GzipSource(std::FILE* file) : file_(file) {
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // 16 more than the window's bits: a gzip header and trailer, which zlib checks.
    inflater_ = std::make_unique<Inflater>(16 + MAX_WBITS);
}

GzipSource::~GzipSource() = default;

bool GzipSource::rewind() {
    started_ = true;
    ended_ = false;
    failure_ = nullptr;
    inflater_->reset();
    // An inflater that was never set up shows here, before the first read uses it.
    if (!inflater_->ready || !n64tools::seek_file(file_, 0)) {
        failure_ = kDamagedArchive;
        return false;
    }
    return true;
}

// A call that fills `into` can return before zlib has reached the gzip trailer. A wrong sum then
// shows only in a later call, so the caller has to read until 0 and look at the failure.
std::size_t GzipSource::read(std::span<std::uint8_t> into) {
    if (!started_ && !rewind()) return 0;
    if (failure_ != nullptr) return 0;
    z_stream& stream = inflater_->stream;
    std::size_t count = 0;
    while (count < into.size() && !ended_ && failure_ == nullptr) {
        if (stream.avail_in == 0) {
            const std::size_t got = std::fread(inflater_->input.data(), 1, kInputBlock, file_);
            if (got == 0) {
                // The file ends inside a member.
                failure_ = kDamagedArchive;
                break;
            }
            stream.next_in = inflater_->input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        const std::size_t part = std::min<std::size_t>(into.size() - count, 1U << 30);
        stream.next_out = into.data() + count;
        stream.avail_out = static_cast<uInt>(part);
        const int result = inflate(&stream, Z_NO_FLUSH);
        count += part - stream.avail_out;
        if (result == Z_STREAM_END) {
            // Another member may follow; anything else after the last is damage.
            if (stream.avail_in == 0) {
                // Looks ahead in the file, since an empty input block alone does not tell the end
                // of the file from a member that starts in the next block.
                const std::size_t got = std::fread(inflater_->input.data(), 1, kInputBlock, file_);
                stream.next_in = inflater_->input.data();
                stream.avail_in = static_cast<uInt>(got);
            }
            if (stream.avail_in == 0) {
                ended_ = true;
            } else {
                // The unread input is the start of the next member and must outlast the reset. Its
                // output follows straight on, so members of 10 and 20 bytes read as 30. Bytes that
                // are no gzip header make the next inflate fail.
                const Bytef* next = stream.next_in;
                const uInt avail = stream.avail_in;
                inflateReset(&stream);
                stream.next_in = const_cast<Bytef*>(next);
                stream.avail_in = avail;
            }
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            failure_ = kDamagedArchive;
        }
    }
    // A read error also gives no bytes, and the look-ahead above would take it for the end of the
    // file.
    if (std::ferror(file_) != 0) failure_ = kDamagedArchive;
    return failure_ == nullptr ? count : 0;
}

} // namespace n64rom
