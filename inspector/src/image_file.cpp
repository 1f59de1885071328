#include "hdrpeek/image_file.hpp"

#include <algorithm>

namespace hdrpeek {

namespace {

// The file from the end of its head on; the first read moves back there from the end, where
// learning the length left the stream. A pipe cannot seek, but then it is still there.
class RestOfFile final : public BlockSource {
public:
    explicit RestOfFile(std::FILE* file) : file_(file) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        if (!placed_) std::fseek(file_, static_cast<long>(kImageHeadSize), SEEK_SET);
        placed_ = true;
        return std::fread(into.data(), 1, into.size(), file_);
    }

    bool failed() const override { return std::ferror(file_) != 0; }

private:
    std::FILE* file_;
    bool placed_ = false;
};

} // namespace

ImageReader::ImageReader(const ImageWants& wants) : pass_(wants) {}

const ImageReport& ImageReader::examine(std::FILE* file) {
    if (file == nullptr) {
        report_ = ImageReport{};
        return report_;
    }
    n64rom::load_image_head(file, head_);
    examine_head(head_.image(), report_);
    if (report_.status == ImageStatus::Read) {
        RestOfFile rest(file);
        read_image_rest(head_.image().head, rest, pass_, report_);
    } else {
        const auto expected = static_cast<std::uint64_t>(head_.length);
        report_.read_failed =
            std::ferror(file) != 0 ||
            (head_.length >= 0 && head_.count < std::min<std::uint64_t>(kImageHeadSize, expected));
    }
    return report_;
}

} // namespace hdrpeek
