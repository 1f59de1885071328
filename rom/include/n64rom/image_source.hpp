#pragma once
// Where an image's bytes come from, in blocks from its start, for every program that reads
// images: a file, a pipe, memory or an archive (archive.hpp), so that memory never grows with
// the image.

#include "n64rom/byte_order.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace n64rom {

// The rest of an image after its head, read on from where the last read stopped.
class BlockSource {
public:
    // Fills `into` as far as the file goes and gives the count, short only at the end of the
    // file or on an error.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;

    // True once a read has failed, which a short count alone does not tell from the end.
    virtual bool failed() const { return false; }

protected:
    ~BlockSource() = default;
};

// A BlockSource over bytes in memory.
class MemoryBlocks final : public BlockSource {
public:
    explicit MemoryBlocks(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t read(std::span<std::uint8_t> into) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// The image's bytes in the order that its file stores them, from the start, as often as asked.
class ImageSource {
public:
    // Goes back to the first byte; false when the source cannot (a pipe).
    virtual bool rewind() = 0;

    // Fills `into` as far as the image goes and gives the count, short only at its end or on an
    // error, which `failed` then tells.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
    virtual bool failed() const = 0;

    // The first bytes, read before anything else; a pipe keeps them to serve again once.
    virtual std::size_t read_head(std::span<std::uint8_t> head) { return read(head); }

    // The image's length as its file or archive states it, or -1 when it is known only once
    // the image has been read to its end (a pipe, a gzip file).
    virtual std::int64_t length() const = 0;

    // True when reading to the end gives the length that `length` does not: a gzip file, but
    // not a pipe, which the run cannot afford to drain.
    virtual bool length_at_end() const { return false; }

    // Why `failed` is true, as the messages say it.
    virtual const char* failure() const { return "read error"; }

protected:
    ~ImageSource() = default;
};

// The image of `source` after its head, for the passes that read on from there.
class RestOfImage final : public BlockSource {
public:
    explicit RestOfImage(ImageSource& source) : source_(source) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t count = source_.read(into);
        read_ += count;
        return count;
    }
    bool failed() const override { return source_.failed(); }

    // How much has been read through this source.
    std::uint64_t count() const { return read_; }

private:
    ImageSource& source_;
    std::uint64_t read_ = 0;
};

class MemorySource final : public ImageSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool rewind() override {
        at_ = 0;
        return true;
    }
    std::size_t read(std::span<std::uint8_t> into) override;
    bool failed() const override { return false; }
    std::int64_t length() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// An image file, read from its start as often as a run needs, unbuffered so that big blocks go
// straight into the reader's buffer. A pipe cannot go back, so its head, which the run has read
// already, is served again from memory once. The source owns the file.
class FileSource final : public ImageSource {
public:
    // Learns the length by seeking to the end, so an image of any size costs the same.
    explicit FileSource(std::FILE* file);
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() { close(); }

    // Reads the first bytes into `head`, which must outlive this source.
    std::size_t read_head(std::span<std::uint8_t> head) override;

    std::int64_t length() const override { return length_; }

    bool rewind() override;

    // Reads until `into` is full or the file ends; an unbuffered stream reads big blocks straight
    // into it.
    std::size_t read(std::span<std::uint8_t> into) override;

    bool failed() const override { return file_ == nullptr || std::ferror(file_) != 0; }

    // The image is closed before the new one is renamed into place: Windows renames no file over
    // one that is open.
    void close();

private:
    std::FILE* file_;
    std::int64_t length_ = -1;
    std::span<const std::uint8_t> head_;
    std::span<const std::uint8_t> replay_;
    bool replayed_ = false;
};

// The head of an image file, as much of its first kImageHeadSize bytes as it has, and its
// length.
struct ImageHead {
    std::array<std::uint8_t, kImageHeadSize> bytes{};
    std::size_t count = 0;
    std::int64_t length = -1;

    RomImage image() const { return {{bytes.data(), count}, length}; }
};

// Opens the image at `path` (UTF-8 on Windows, as utf8_arguments gives it) for reading in binary
// mode, or gives nullptr when it cannot be opened as a file: a directory opens on some systems
// but holds no image, so it counts as such.
std::FILE* open_image(const char* path);

} // namespace n64rom
