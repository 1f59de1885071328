#pragma once
// Where an image's bytes come from, in blocks from its start, for every program that reads
// images: a file, a pipe or memory, so that memory never grows with the image.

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

protected:
    ~ImageSource() = default;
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

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// An image file, read from its start as often as a run needs. A pipe cannot go back, so its
// head, which the run has read already, is served again from memory once.
class FileSource final : public ImageSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() { close(); }

    // Reads the first bytes into `head`, which must outlive this source.
    std::size_t read_head(std::span<std::uint8_t> head);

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

// Reads the head of `file` and learns the length by seeking to the end, so an image of any
// size costs the same; the length is -1 when the file cannot seek.
void load_image_head(std::FILE* file, ImageHead& head);

} // namespace n64rom
