#include "n64rom/boot_code.hpp"

#include <algorithm>

namespace n64rom {

void sum_boot_code(const RomImage& image, RomHeaderInfo& info) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kBootCodeWords; ++i) {
        sum += console_word(image, info.byte_order, kBootCodeStart + 4 * i);
    }
    info.boot_sum = sum;
}

std::optional<std::string_view> identify_cic(std::uint32_t sum) {
    const auto* row = std::ranges::find(kCicChips, sum, &CicRow::sum);
    if (row == kCicChips.end()) return std::nullopt;
    return row->chip_line;
}

} // namespace n64rom
