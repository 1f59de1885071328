#include "romfix/image_stream.hpp"

#include "romfix/convert.hpp"

#include "hdrpeek/inspection.hpp"

#include <algorithm>
#include <array>

namespace romfix {

std::size_t MemorySource::read(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, into.begin());
    at_ += count;
    return count;
}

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

// The image after its head, as hdrpeek's check reads it.
class AfterHead final : public hdrpeek::BlockSource {
public:
    explicit AfterHead(ImageSource& source) : source_(source) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        if (!placed_) {
            placed_ = true;
            std::array<std::uint8_t, hdrpeek::kImageHeadSize> head{};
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

ChecksumCheck compute_checksum(ImageSource& source, const hdrpeek::RomHeaderInfo& info,
                               std::span<const std::uint8_t> head,
                               std::span<std::uint8_t, hdrpeek::kChecksumBlock> block,
                               hdrpeek::ChecksumWords& words) {
    if (hdrpeek::checksum_rule(info.boot_sum) == nullptr) return ChecksumCheck::UnknownChip;
    // A pipe's length is not known (-1) until it has been read to its end.
    if (info.size >= 0 && info.size < static_cast<std::int64_t>(hdrpeek::kCheckedEnd)) {
        return ChecksumCheck::Short;
    }
    hdrpeek::ImageReport report;
    report.status = hdrpeek::ImageStatus::Read;
    report.info = info;
    AfterHead rest(source);
    hdrpeek::check_image(head, rest, block, report);
    if (report.checksum.status != hdrpeek::ChecksumStatus::Ok &&
        report.checksum.status != hdrpeek::ChecksumStatus::Bad) {
        return info.size < 0 ? ChecksumCheck::Short : ChecksumCheck::ReadError;
    }
    words = report.checksum.computed;
    return ChecksumCheck::Computed;
}

} // namespace romfix
