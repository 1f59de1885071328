#include "brindle/output.hpp"

#include <charconv>

namespace brindle {

// Each flush of a full buffer makes the next one four times larger, up to the last capacity.
Output::Output(Sink& sink, std::string_view line_end, std::size_t last_capacity,
               std::size_t first_capacity)
    : sink_(sink),
      line_end_size_(line_end.size() < kLineEndBlock ? line_end.size() : kLineEndBlock) {
    first_capacity = first_capacity < kSmallest ? kSmallest : first_capacity;
    last_capacity_ = last_capacity < first_capacity ? first_capacity : last_capacity;
    line_end.copy(line_end_.data(), line_end_size_);
    allocate(first_capacity);
}

void Output::allocate(std::size_t capacity) {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity + kSlack);
    capacity_ = capacity;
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
    const bool was_full = used_ + kMaxReserve > capacity_;
    used_ = 0;
    if (was_full && capacity_ < last_capacity_) {
        allocate(capacity_ * 4 < last_capacity_ ? capacity_ * 4 : last_capacity_);
    }
    return !failed_;
}

} // namespace brindle
