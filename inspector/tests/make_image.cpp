// Writes the image files of the whole-program tests and the shipped sample.
//
//   hdrpeek_mkimage CASE z64|v64|n64 FILE   an image case in one stored order
//   hdrpeek_mkimage CASE raw FILE           a file that is no image
//
// The sample is regenerated with: hdrpeek_mkimage sample z64 samples/sample.z64

#include "image_builder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using hdrpeek::fixture::ConsoleImage;

// One image the program can write: build fills in the fields, and length then cuts the head short
// or extends the file.
struct ImageCase {
    std::string_view name;
    // Bytes past the 4 KiB head are zeros, written as a sparse extension of the file.
    std::uint64_t length;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*build)(ConsoleImage&);
};

// The first argument of the program picks an entry by name. Lengths run from 4 bytes to 3 GiB,
// which is 3221225472 and so more than a signed 32-bit integer holds.
constexpr std::array kImageCases{
    ImageCase{"sample", 0x1000,
              [](ConsoleImage& image) {
                  image.put_text(0x20, "STARFALL ORCHARD    ");
                  image.put32(0x08, 0x80000400);
                  image.put32(0x10, 0x3C1F9A27);
                  image.put32(0x14, 0xD48E6B05);
                  image.put_text(0x3B, "NSOE");
                  image.put8(0x3F, 0);
                  // The report test expects this sum to be named CIC-NUS-6102.
                  image.set_boot_sum(0x57C85244);
              }},
    ImageCase{"unknown_codes", 0x1000,
              [](ConsoleImage& image) {
                  image.put_text(0x20, "CODES OUTSIDE TABLES");
                  image.put32(0x08, 0x00000000);
                  image.put32(0x10, 0xFFFFFFFF);
                  image.put32(0x14, 0x80000000);
                  image.put_text(0x3B, "MXYD");
                  // The report prints versions 0 to 9 only, which makes 10 the first value beyond
                  // them.
                  image.put8(0x3F, 10);
              }},
    ImageCase{"zero_in_serial", 0x4000,
              [](ConsoleImage& image) {
                  image.put_text(0x20, "NUL ENDS");
                  // The first text covers 0x20 to 0x27 and this one starts at 0x29, so neither
                  // covers the byte at 0x28.
                  image.put_text(0x29, "THE NAME");
                  image.put32(0x08, 0x80246000);
                  image.put32(0x10, 0x00C0FFEE);
                  image.put32(0x14, 0x0BADF00D);
                  image.put_text(0x3B, "N");
                  // Offset 0x3C, the second of the four serial bytes, is skipped on purpose: N
                  // lies at 0x3B, and A and P at 0x3D and 0x3E.
                  image.put_text(0x3D, "AP");
                  image.put8(0x3F, 9);
                  image.set_boot_sum(0x49F60E96);
              }},
    ImageCase{"cut_48", 48,
              [](ConsoleImage& image) {
                  // The text starts at offset 32 and the file ends at 48, so 16 of its 20
                  // characters are stored: "CUT AFTER SIXTEE".
                  image.put_text(0x20, "CUT AFTER SIXTEEN   ");
                  image.put32(0x08, 0x80000400);
                  image.put32(0x10, 0x11223344);
                  image.put32(0x14, 0x55667788);
              }},
    ImageCase{"mark_only", 4, [](ConsoleImage&) {}},
    ImageCase{"big_3gib", 3ULL << 30,
              [](ConsoleImage& image) {
                  image.put_text(0x20, "THREE GIBIBYTES     ");
                  image.put32(0x08, 0x80000400);
                  image.put32(0x10, 0xCAFEBABE);
                  image.put32(0x14, 0x13579BDF);
                  image.put_text(0x3B, "NTGJ");
                  image.put8(0x3F, 1);
                  image.set_boot_sum(0x497E414B);
              }},
};

// Bytes written exactly as they stand, without a stored order or an extension.
struct RawCase {
    std::string_view name;
    std::string_view bytes;
};

// The lengths are given explicitly because a view made from the literal alone would end at its
// first zero byte, losing the last four bytes of halves_exchanged.
constexpr std::array kRawCases{
    RawCase{"empty_file", {}},
    RawCase{"one_byte", {"\x80", 1}},
    RawCase{"two_bytes", {"\x80\x37", 2}},
    RawCase{"three_bytes", {"\x80\x37\x12", 3}},
    RawCase{"halves_exchanged", {"\x12\x40\x80\x37\x00\x00\x00\x00", 8}},
};

// Writes size bytes from data and then grows the file to length. The inner block closes the stream
// before the resize, so no buffered output is pending when the length changes.
bool write_file(const char* path, const char* data, std::size_t size, std::uint64_t length) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data, static_cast<std::streamsize>(size));
        if (!out.flush()) return false;
    }
    std::error_code error;
    // Skipped when the head already is the whole file, as for raw cases and cut images; error then
    // stays clear and the result is true.
    if (length > size) std::filesystem::resize_file(path, length, error);
    return !error;
}

// Returns the exit status, so main can report and leave in one statement. The precision in the
// format is needed because a string_view need not end in a zero byte.
int fail(const char* message, std::string_view detail) {
    std::fprintf(stderr, "hdrpeek_mkimage: %s: %.*s\n", message, static_cast<int>(detail.size()),
                 detail.data());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage", "hdrpeek_mkimage CASE z64|v64|n64|raw FILE");
    const std::string_view name = argv[1];
    const std::string_view order_name = argv[2];
    const char* path = argv[3];

    // Handled before the image cases because raw names are looked up in a table of their own.
    if (order_name == "raw") {
        const auto* raw = std::ranges::find(kRawCases, name, &RawCase::name);
        if (raw == kRawCases.end()) return fail("no raw case", name);
        if (!write_file(path, raw->bytes.data(), raw->bytes.size(), raw->bytes.size())) {
            return fail("cannot write", path);
        }
        return 0;
    }

    const auto* image_case = std::ranges::find(kImageCases, name, &ImageCase::name);
    if (image_case == kImageCases.end()) return fail("no image case", name);
    const auto* order = std::ranges::find(hdrpeek::fixture::kStoredOrders, order_name,
                                          &hdrpeek::fixture::StoredOrder::extension);
    if (order == hdrpeek::fixture::kStoredOrders.end()) return fail("no order", order_name);

    ConsoleImage image;
    image_case->build(image);
    // The builders write one layout, and the chosen order is applied to the finished image, so
    // each case works for every stored order.
    const std::vector<std::uint8_t> file = hdrpeek::fixture::stored(image.bytes(), *order);
    // For cut_48 the head is 48 bytes and nothing is added; for big_3gib it is all the bytes of
    // the image, and write_file extends the file from there.
    const std::size_t head =
        static_cast<std::size_t>(std::min<std::uint64_t>(image_case->length, file.size()));
    if (!write_file(path, reinterpret_cast<const char*>(file.data()), head, image_case->length)) {
        return fail("cannot write", path);
    }
    return 0;
}
