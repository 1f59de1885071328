/*
 * Takes one image from its source to a finished report: it reads and examines the head, then
 * either copies findings that the caller already knows or reads the rest for the checksum and the
 * digests. The reader owns the report and uses it again, so the returned reference shows the
 * result until the next call of examine or missing. After a good read of a whole head, findings_
 * holds what is worth remembering.
 */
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

const ImageReport& ImageReader::examine(n64rom::ImageSource& source,
                                        const n64rom::ImageFindings* known) {
    findings_.reset();
    head_.count = source.read_head(head_.bytes);
    head_.length = source.length();
    examine_head(head_.image(), report_);
    const ImageWants& wants = pass_.wants();
    // Only a whole head is read on from, so only then is there anything to remember.
    const bool past_head = report_.status == ImageStatus::Read && head_.count == kImageHeadSize &&
                           n64rom::worth_keeping(head_.length) && (wants.checksum || wants.digests);
    // Known findings serve if they cover all that is wanted; with digests wanted and just a
    // checksum known, the image is read again.
    if (past_head && known != nullptr && (!wants.checksum || known->checked) &&
        (!wants.digests || known->digested)) {
        if (wants.checksum) {
            report_.checked = true;
            report_.checksum = known->checksum;
        }
        if (wants.digests) {
            report_.digested = true;
            report_.digests = known->digests;
        }
        report_.info.size = known->length;
        return report_;
    }
    if (report_.status == ImageStatus::Read) {
        n64rom::RestOfImage rest(source);
        read_image_rest(head_.image().head, rest, pass_, report_);
        // The report needs the length, which a gzip file tells only at its end.
        if (!report_.read_failed && source.length_at_end()) {
            drain_.resize(kDrainBlock);
            std::uint64_t total = head_.count + rest.count();
            // The 1 merely lets the loop start; a read of no bytes ends it.
            for (std::size_t got = 1; got != 0;) {
                got = source.read(drain_);
                total += got;
            }
            report_.read_failed = source.failed();
            report_.info.size = static_cast<std::int64_t>(total);
        }
    } else {
        const auto expected = static_cast<std::uint64_t>(head_.length);
        // A head shorter than the length promises is a failed read, not a small file: 100 bytes of
        // a 100-byte file pass. A negative length is unknown and promises nothing.
        report_.read_failed =
            source.failed() ||
            (head_.length >= 0 && head_.count < std::min<std::uint64_t>(kImageHeadSize, expected));
    }
    if (report_.read_failed && source.failed()) report_.failure = source.failure();
    if (past_head && !report_.read_failed) {
        n64rom::ImageFindings& found = findings_.emplace();
        found.checked = report_.checked;
        found.checksum = report_.checksum;
        found.digested = report_.digested;
        found.digests = report_.digests;
        found.length = report_.info.size;
    }
    return report_;
}

} // namespace hdrpeek
