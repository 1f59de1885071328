#pragma once

#include "n64rom/byte_order.hpp"

#include <array>
#include <cstdint>

namespace n64rom {

// The header fields of one image in the console's own order, with the boot code sum.
struct RomHeaderInfo {
    ByteOrder byte_order = ByteOrder::NotRom;
    std::array<char, 21> name{};
    std::int32_t country_code = 0;
    std::int32_t version = 0;
    std::int32_t manufacturer = 0;
    std::array<char, 5> serial{};
    std::int64_t size = 0;
    std::uint32_t entry_point = 0;
    std::uint32_t crc1 = 0;
    std::uint32_t crc2 = 0;
    std::uint32_t boot_sum = 0;

    friend bool operator==(const RomHeaderInfo&, const RomHeaderInfo&) = default;
};

} // namespace n64rom
