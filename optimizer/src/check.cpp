/*
 * Compares a run's input with its output as both stream past, keeping only the bytes by which one
 * side is ahead. The read and write wrappers feed meet() under one mutex, and finish(), called
 * after the run, settles what is left over.
 */
#include "brindle/check.hpp"

#include <array>

namespace brindle {

std::ptrdiff_t Comparison::Reading::read(char* into, std::size_t capacity) {
    // Read before locking, so a slow input does not hold up the writing side.
    const std::ptrdiff_t got = owner_.input_.read(into, capacity);
    const std::lock_guard lock(owner_.mutex_);
    if (got < 0) owner_.read_failed_ = true;
    if (got <= 0) {
        owner_.input_over_ = true;
    } else {
        owner_.meet(into, static_cast<std::size_t>(got), true);
    }
    return got;
}

bool Comparison::Writing::write(const char* bytes, std::size_t count) {
    const std::lock_guard lock(owner_.mutex_);
    owner_.meet(bytes, count, false);
    // A difference is not a write failure, so the run goes on to its end.
    return true;
}

void Comparison::meet(const char* bytes, std::size_t count, bool from_input) {
    if (differ_) return;
    if (held_.empty()) held_input_ = from_input;
    if (held_input_ == from_input) {
        held_.append(bytes, count);
        return;
    }
    const std::size_t common = count < held_.size() ? count : held_.size();
    std::size_t same = 0;
    while (same < common && bytes[same] == held_[same]) {
        if (bytes[same] == '\n' || bytes[same] == '\0') ++line_ends_;
        ++same;
    }
    if (same < common) {
        differ_ = true;
        held_.clear();
        return;
    }
    // With "abc" held from the input and "abcde" written, "de" becomes the held part, now the
    // output's.
    held_.erase(0, same);
    if (held_.empty() && same < count) {
        held_input_ = from_input;
        held_.append(bytes + same, count - same);
    }
}

bool Comparison::finish() {
    // A run that stopped early may leave input unread, which the output may still be waiting
    // for; input held past the end of the output differs from it already.
    std::array<char, 1 << 14> block;
    while (!differ_ && !input_over_ && (held_.empty() || !held_input_)) {
        if (source_.read(block.data(), block.size()) <= 0) break;
    }
    if (read_failed_) return false;
    // Bytes still held have no counterpart on the other side.
    if (!held_.empty()) differ_ = true;
    return !differ_;
}

} // namespace brindle
