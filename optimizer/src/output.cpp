/*
 * Collects bytes in one buffer and passes them to a Sink in blocks. The buffer is allocated when
 * room is first asked for, and grows only after its bytes are handed on. A failed write is
 * remembered, and later bytes are dropped.
 */
#include "brindle/output.hpp"

#include <charconv>

namespace brindle {

Output::Output(Sink& sink, std::string_view line_end, std::size_t last_capacity,
               std::size_t first_capacity)
    : sink_(sink),
      line_end_size_(line_end.size() < kLineEndBlock ? line_end.size() : kLineEndBlock) {
    first_capacity_ = first_capacity < kSmallest ? kSmallest : first_capacity;
    // Keeps first_capacity_ <= last_capacity_, so growth never shrinks the buffer.
    last_capacity_ = last_capacity < first_capacity_ ? first_capacity_ : last_capacity;
    line_end.copy(line_end_.data(), line_end_size_);
}

void Output::allocate(std::size_t capacity) {
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity + kSlack);
    // On the first allocation buffer_ is null, which memcpy must not be given even for zero bytes.
    if (used_ > 0) std::memcpy(buffer.get(), buffer_.get(), used_);
    buffer_ = std::move(buffer);
    capacity_ = capacity;
}

void Output::put_slow(std::string_view text) {
    while (!text.empty()) {
        if (used_ == capacity_) make_room(1);
        const std::size_t room = capacity_ - used_;
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(buffer_.get() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

void Output::put_number(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    put({digits, static_cast<std::size_t>(result.ptr - digits)});
}

void Output::make_room(std::size_t count) {
    if (buffer_ == nullptr) {
        allocate(count < first_capacity_ ? first_capacity_ : count);
        return;
    }
    flush();
    // Nothing is buffered now, so a larger buffer has nothing to take over.
    if (capacity_ < last_capacity_) {
        // From 1000 with a last capacity of 10000, the steps are 4000, then 10000.
        allocate(capacity_ * 4 < last_capacity_ ? capacity_ * 4 : last_capacity_);
    }
    if (count > capacity_) allocate(count);
}

bool Output::flush() {
    if (used_ == 0) return !failed_;
    return hand_on();
}

bool Output::hand_on() {
    // After a failure nothing more is handed on: the run's outcome is already decided.
    if (!failed_ && !sink_.write(buffer_.get(), used_)) failed_ = true;
    // Emptied even after a failure, or put_slow would find no room and loop forever.
    used_ = 0;
    return !failed_;
}

} // namespace brindle
