// Fuzzes the names of new images: a title from a DAT or a database, any bytes, must give no name
// or one that Windows can hold, in valid UTF-8, with the order's extension; the same bytes as a
// file name must keep their folders out of it and end in the order's extension; and the
// normalised form of a path must be normalised already.
#include "romfix/convert.hpp"
#include "romfix/names.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "romfix_names: %s\n", what);
    std::abort();
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t value = lead;
        if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            value = lead & 0x07u;
        } else if (lead >= 0xE0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            value = value << 6 | (next & 0x3Fu);
        }
        if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value < 0xE000))) ||
            (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const romfix::OrderName& order : romfix::kOrderNames) {
        std::string extension(1, '.');
        extension.append(order.name);
        if (const std::optional<std::string> name = romfix::title_file_name(bytes, order.order)) {
            require(name->size() > extension.size() && name->ends_with(extension),
                    "a title's name lacks the order's extension");
            require(valid_utf8(*name), "a title's name is no UTF-8");
            const std::string_view stem =
                std::string_view(*name).substr(0, name->size() - extension.size());
            require(std::ranges::none_of(stem,
                                         [](char c) {
                                             return static_cast<unsigned char>(c) < 0x20 ||
                                                    std::string_view("<>:\"/\\|?*").find(c) !=
                                                        std::string_view::npos;
                                         }),
                    "a title's name holds a character that Windows refuses");
            require(stem.back() != '.' && stem.back() != ' ',
                    "a title's name ends in a dot or a space");
            require(romfix::title_file_name(stem, order.order) == name,
                    "a title's name is not its own name");
        }
        const std::string in_order = romfix::file_name_in_order(bytes, order.order);
        require(in_order.ends_with(extension), "a file name lacks the order's extension");
        require(in_order.size() <= size + extension.size(), "a file name grew past its extension");
        require(in_order.substr(0, in_order.size() - extension.size()) ==
                    bytes.substr(0, in_order.size() - extension.size()),
                "a file name changed before its extension");
    }
    const std::string normalised = romfix::normalised_path(bytes);
    require(romfix::normalised_path(normalised) == normalised, "a normalised path changes again");
    return 0;
}
