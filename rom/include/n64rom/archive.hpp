#pragma once
// Images inside archives: which files are archives, by their first bytes; the members of a zip
// archive, from its central directory; and each zip member or gzip file as an ImageSource that
// inflates as it is read and checks what the archive states once it reaches the end.

#include "n64rom/image_source.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace n64rom {

// What a file holds, by its content and never by its name.
enum class FileKind { Plain, Zip, Gzip, SevenZip, Rar };

// The bytes that tell the kinds apart.
inline constexpr std::size_t kKindBytes = 6;

// `start` is as much of the file's first kKindBytes as it has.
FileKind file_kind(std::span<const std::uint8_t> start);

// The reasons that the messages give for an archive or a member that cannot be read.
inline constexpr const char* kDamagedArchive = "damaged archive";
inline constexpr const char* kDamagedCrc = "damaged member: CRC-32";
inline constexpr const char* kDamagedSize = "damaged member: size";
inline constexpr const char* kEncrypted = "encrypted member, not read";

// One member of a zip archive as its central directory entry states it.
struct ZipMember {
    std::string name;         // UTF-8, from CP437 when the entry does not say UTF-8
    std::uint64_t header = 0; // offset of its local header
    std::uint64_t limit = 0;  // where the next member or the central directory begins
    std::uint64_t packed = 0; // the stored bytes
    std::uint64_t size = 0;   // the bytes that they inflate to
    std::uint32_t crc32 = 0;  // of the inflated bytes
    std::uint16_t method = 0;
    std::uint16_t flags = 0;

    bool encrypted() const { return (flags & 1U) != 0; }
    // A folder entry, which holds nothing.
    bool folder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// Reads the central directory of the zip archive `file` of `length` bytes into `members`, in
// the byte order of their names. False when the archive is cut or damaged: no end record, a
// directory or member that lies outside the file, members that overlap.
bool read_zip_directory(std::FILE* file, std::int64_t length, std::vector<ZipMember>& members);

// Why a member that read_zip_directory listed is not read at all (encrypted, a method other
// than stored and deflate), or empty when it is read.
std::string member_refusal(const ZipMember& member);

// What a file holds, by its first bytes: for a zip archive, also the members that may hold an
// image (folder entries and members shorter than a byte-order mark left out), in the byte order
// of their names. `refusal` says why an archive is not read at all (a 7z or RAR file, a cut or
// damaged zip); it is nullptr for every other file.
struct FileContents {
    FileKind kind = FileKind::Plain;
    std::vector<ZipMember> members;
    const char* refusal = nullptr;
};

// Reads what `file`, open at its start, holds; both image programs list their operands by it.
FileContents read_file_contents(std::FILE* file);

// zlib's inflater and the buffer of stored bytes that it reads from, one for each source.
struct Inflater;

// A zip member, read from the archive `file` (which the caller keeps open) from its local
// header on. Stops at the member's stated size; once there, checks that the stored bytes end
// there too and that the CRC-32 is the stated one.
class ZipMemberSource final : public ImageSource {
public:
    ZipMemberSource(std::FILE* file, const ZipMember& member);
    ZipMemberSource(const ZipMemberSource&) = delete;
    ZipMemberSource& operator=(const ZipMemberSource&) = delete;
    ~ZipMemberSource();

    bool rewind() override;
    std::size_t read(std::span<std::uint8_t> into) override;
    bool failed() const override { return failure_ != nullptr; }
    std::int64_t length() const override { return static_cast<std::int64_t>(member_.size); }
    const char* failure() const override { return failure_; }

private:
    bool start();
    std::size_t inflate_into(std::span<std::uint8_t> into);
    void finish();

    std::FILE* file_;
    const ZipMember& member_;
    std::unique_ptr<Inflater> inflater_;
    std::uint64_t data_ = 0;     // offset of the stored bytes
    std::uint64_t taken_ = 0;    // stored bytes read from the file
    std::uint64_t produced_ = 0; // bytes handed out
    std::uint32_t crc32_ = 0;
    bool started_ = false;
    bool ended_ = false;    // the deflate stream has ended
    bool finished_ = false; // the stated size is reached and checked
    const char* failure_ = nullptr;
};

// A gzip file of one or more members, read as one image. Its length is known at its end.
class GzipSource final : public ImageSource {
public:
    explicit GzipSource(std::FILE* file);
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;
    ~GzipSource();

    bool rewind() override;
    std::size_t read(std::span<std::uint8_t> into) override;
    bool failed() const override { return failure_ != nullptr; }
    std::int64_t length() const override { return -1; }
    bool length_at_end() const override { return true; }
    const char* failure() const override { return failure_; }

private:
    std::FILE* file_;
    std::unique_ptr<Inflater> inflater_;
    bool started_ = false;
    bool ended_ = false;
    const char* failure_ = nullptr;
};

} // namespace n64rom
