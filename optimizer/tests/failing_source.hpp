#pragma once

#include "brindle/optimizer.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace brindle::test_support {

// Gives its bytes, at most `chunk` at a time, then a read error.
class FailingSource final : public Source {
public:
    FailingSource(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
    std::ptrdiff_t read(char* into, std::size_t capacity) override {
        if (bytes_.empty()) return -1;
        const std::size_t n = std::min({bytes_.size(), capacity, chunk_});
        bytes_.copy(into, n);
        bytes_.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view bytes_;
    std::size_t chunk_;
};

} // namespace brindle::test_support
