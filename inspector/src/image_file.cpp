#include "hdrpeek/image_file.hpp"

#include <algorithm>

namespace hdrpeek {

namespace {

constexpr std::size_t kDrainBlock = 0x10000;

} // namespace

ImageReader::ImageReader(const ImageWants& wants) : pass_(wants) {}

const ImageReport& ImageReader::missing() {
    report_ = ImageReport{};
    return report_;
}

const ImageReport& ImageReader::examine(n64rom::ImageSource& source) {
    head_.count = source.read_head(head_.bytes);
    head_.length = source.length();
    examine_head(head_.image(), report_);
    if (report_.status == ImageStatus::Read) {
        n64rom::RestOfImage rest(source);
        read_image_rest(head_.image().head, rest, pass_, report_);
        // The report needs the length, which a gzip file tells only at its end.
        if (!report_.read_failed && source.length_at_end()) {
            drain_.resize(kDrainBlock);
            std::uint64_t total = head_.count + rest.count();
            for (std::size_t got = 1; got != 0;) {
                got = source.read(drain_);
                total += got;
            }
            report_.read_failed = source.failed();
            report_.info.size = static_cast<std::int64_t>(total);
        }
    } else {
        const auto expected = static_cast<std::uint64_t>(head_.length);
        report_.read_failed =
            source.failed() ||
            (head_.length >= 0 && head_.count < std::min<std::uint64_t>(kImageHeadSize, expected));
    }
    if (report_.read_failed && source.failed()) report_.failure = source.failure();
    return report_;
}

} // namespace hdrpeek
