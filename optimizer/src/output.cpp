#include "brindle/output.hpp"

#include <charconv>

namespace brindle {
namespace {
constexpr std::size_t kOutputCapacity = std::size_t{1} << 18;
}

Output::Output(Sink& sink, std::string_view line_end)
    : sink_(sink), line_end_(line_end),
      buffer_(std::make_unique_for_overwrite<char[]>(kOutputCapacity)), capacity_(kOutputCapacity) {
}

void Output::put_slow(std::string_view text) {
    while (!text.empty()) {
        if (used_ == capacity_) flush();
        const std::size_t room = capacity_ - used_;
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(buffer_.get() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

void Output::put_number(std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    put({digits, static_cast<std::size_t>(result.ptr - digits)});
}

bool Output::flush() {
    // After a failure nothing more is handed on: the run's outcome is already decided.
    if (used_ > 0 && !failed_ && !sink_.write(buffer_.get(), used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

} // namespace brindle
