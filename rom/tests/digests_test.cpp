#include "n64rom/byte_order.hpp"
#include "n64rom/digests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace n64rom {
namespace {

// An image in the console's order: the mark, then bytes from a fixed generator, so that the
// expected sums below could be worked out by any other tool from the same bytes.
std::vector<std::uint8_t> console_image(std::size_t length) {
    std::vector<std::uint8_t> bytes{0x80, 0x37, 0x12, 0x40};
    std::uint32_t state = 0x2545F491;
    while (bytes.size() < length) {
        state = state * 1664525 + 1013904223;
        bytes.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    bytes.resize(length);
    return bytes;
}

// The unit of bytes that each order swaps within, the first of them the file's own order.
constexpr std::size_t kUnits[] = {1, 2, 4};

// Stores console bytes in `order`, or reads them back from it: each swap is its own inverse,
// and a last incomplete unit stands as it is.
std::vector<std::uint8_t> swap_units(ByteOrder order, const std::vector<std::uint8_t>& from) {
    const std::size_t unit = kUnits[static_cast<std::size_t>(order)];
    const std::size_t whole = from.size() / unit * unit;
    std::vector<std::uint8_t> to(from);
    for (std::size_t i = 0; i < whole; ++i) to[i] = from[file_position(order, i)];
    return to;
}

std::string hex_of(const ImageDigests& d) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(d.crc32));
    return std::string(crc) + " " + lower_hex(d.md5) + " " + lower_hex(d.sha1);
}

// Hands the bytes over in blocks of uneven sizes, as a reader that meets a short read would.
ImageDigests digests_of(DigestPass& pass, const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kBlocks[] = {1, 7, 4096, 3};
    std::size_t at = 0;
    for (std::size_t k = 0; at < bytes.size(); ++k) {
        const std::size_t n = std::min(kBlocks[k % std::size(kBlocks)], bytes.size() - at);
        pass.add({bytes.data() + at, n});
        at += n;
    }
    return pass.finish();
}

struct SumCase {
    std::string_view name;
    std::size_t length;
    std::string_view want; // crc32 md5 sha1
};

TEST(DigestPass, GivesTheSumsOfTheConsoleBytesInEveryStoredOrder) {
    constexpr SumCase cases[] = {
        {"empty", 0,
         "00000000 d41d8cd98f00b204e9800998ecf8427e da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"mark only", 4,
         "e311ab71 e74a14593deade27bc7507472137d690 f834b4f983daad0442642b54eaa503d30489ceb7"},
        {"whole groups", 8192,
         "53a81a1c 2fd17f99157f236a114115ad154ae6f5 fdce4acf6eb0a1c11d3f8c8fc547cdecdc01edda"},
        {"odd length", 8193,
         "b93a1663 5a4b4c85d1d4794058f49023d7a04768 0dbf59e30c2ef98f80d2b840128a9b3181ff0ad2"},
        {"three bytes past a group", 8195,
         "5dd717ba 28e7391af6a4fbc4c5717356af6ef575 9ad5bd70a4c1a9af2c33a9a67dd19610d060f34f"},
    };
    constexpr ByteOrder kOrders[] = {ByteOrder::BigEndian, ByteOrder::MiddleEndian,
                                     ByteOrder::LittleEndian};
    DigestPass pass;
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> console = console_image(c.length);
        for (const ByteOrder order : kOrders) {
            SCOPED_TRACE(std::string(c.name) + ", order " +
                         std::to_string(static_cast<int>(order)));
            const std::vector<std::uint8_t> stored = swap_units(order, console);
            if (order != ByteOrder::BigEndian && c.length > 4) {
                EXPECT_NE(stored, console);
            }
            EXPECT_EQ(hex_of(digests_of(pass, swap_units(order, stored))), c.want);
        }
    }
}

TEST(DigestPass, StartsOverAfterFinishAndAfterReset) {
    const std::vector<std::uint8_t> check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    constexpr std::string_view kCheck =
        "cbf43926 25f9e794323b453885f5181f1b624d0b f7c3bc1d808e04732adf679965ccc34ca7ae3441";
    DigestPass pass;
    EXPECT_EQ(hex_of(digests_of(pass, check)), kCheck);
    EXPECT_EQ(hex_of(digests_of(pass, check)), kCheck);
    pass.add(check);
    pass.reset();
    EXPECT_EQ(hex_of(digests_of(pass, check)), kCheck);
}

TEST(LowerHex, WritesTwoLowerCaseDigitsPerByte) {
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF, 0x5C};
    EXPECT_EQ(lower_hex(bytes), "000fa0ff5c");
    EXPECT_EQ(lower_hex({}), "");
}

} // namespace
} // namespace n64rom
