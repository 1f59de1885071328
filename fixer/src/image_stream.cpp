#include "romfix/image_stream.hpp"

#include "romfix/convert.hpp"

#include <algorithm>
#include <array>

namespace romfix {

StreamResult stream_new_image(ImageSource& source, const NewImage& image, ImageSink& sink,
                              std::span<std::uint8_t> buffer, std::string& reason) {
    if (!source.rewind()) return StreamResult::ReadError;
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t count = source.read(buffer);
        if (source.failed()) return StreamResult::ReadError;
        if (count == 0) break;
        const std::span<std::uint8_t> block = buffer.first(count);
        // A short block is the last; a file whose length is a multiple of the block has no tail.
        convert_order(image.from, image.to, block, count < buffer.size());
        if (image.checksum) put_checksum(image.to, offset, block, *image.checksum);
        if (!sink.write(block, reason)) return StreamResult::WriteError;
        offset += count;
        if (count < buffer.size()) break;
    }
    // A pipe has no length to hold to; a file that is shorter or longer than it was changed
    // while it was read.
    return image.length < 0 || offset == static_cast<std::uint64_t>(image.length)
               ? StreamResult::Done
               : StreamResult::ReadError;
}

namespace {

// The image after its head, as the checksum's check reads it.
class AfterHead final : public n64rom::BlockSource {
public:
    explicit AfterHead(ImageSource& source) : source_(source) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        if (!placed_) {
            placed_ = true;
            std::array<std::uint8_t, n64rom::kImageHeadSize> head{};
            if (!source_.rewind() || source_.read(head) < head.size()) return 0;
        }
        const std::size_t count = source_.read(into);
        return source_.failed() ? 0 : count;
    }

private:
    ImageSource& source_;
    bool placed_ = false;
};

} // namespace

ChecksumCheck compute_checksum(ImageSource& source, const n64rom::RomHeaderInfo& info,
                               std::optional<n64rom::NamedChip> chip,
                               std::span<const std::uint8_t> head,
                               std::span<std::uint8_t, n64rom::kChecksumBlock> block,
                               n64rom::ChecksumWords& words) {
    if (!chip) return ChecksumCheck::UnknownChip;
    if (chip->boot_code == n64rom::BootCode::Own) return ChecksumCheck::OwnBootCode;
    if (n64rom::checksum_rule(chip->chip) == nullptr) return ChecksumCheck::NoChecksum;
    // A pipe's length is not known (-1) until it has been read to its end.
    if (info.size >= 0 &&
        static_cast<std::uint64_t>(info.size) < n64rom::checked_end(chip->chip, info.entry_point)) {
        return ChecksumCheck::Short;
    }
    AfterHead rest(source);
    const n64rom::ChecksumResult checked =
        n64rom::check_checksum(info, chip->chip, head, rest, block);
    if (checked.status != n64rom::ChecksumStatus::Ok &&
        checked.status != n64rom::ChecksumStatus::Bad) {
        return info.size < 0 ? ChecksumCheck::Short : ChecksumCheck::ReadError;
    }
    words = checked.computed;
    return ChecksumCheck::Computed;
}

} // namespace romfix
