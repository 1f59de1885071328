#pragma once

#include "brindle/io.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace brindle {

// A write buffer in front of a Sink; every line it ends gets the configured line end, so the
// platform's line ends are a choice of the caller, not of the formatter. The buffer starts
// small and grows while it is filled, so a small output costs little.
class Output {
public:
    // The most that one reserve() can ask for.
    static constexpr std::size_t kMaxReserve = std::size_t{1} << 15;
    // Bytes past a reserved stretch that a writer may scribble on; they are never kept.
    static constexpr std::size_t kSlack = 64;
    // A line end is stored as a block of this many bytes; a longer one is cut to this length.
    static constexpr std::size_t kLineEndBlock = 16;

    // The buffer starts at `first_capacity` bytes and grows up to `last_capacity`; reserve()
    // needs a buffer of at least kMaxReserve.
    static constexpr std::size_t kSmallest = std::size_t{1} << 12;
    static constexpr std::size_t kFirstCapacity = 2 * kMaxReserve;
    static constexpr std::size_t kLastCapacity = std::size_t{1} << 18;
    Output(Sink& sink, std::string_view line_end, std::size_t last_capacity = kLastCapacity,
           std::size_t first_capacity = kFirstCapacity);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void put(std::string_view text) {
        if (text.size() > capacity_ - used_) {
            put_slow(text);
            return;
        }
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void put_number(std::int64_t value);
    void end_line() {
        if (line_end_size_ > capacity_ - used_) flush();
        std::memcpy(buffer_.get() + used_, line_end_.data(), kLineEndBlock);
        used_ += line_end_size_;
    }
    void line(std::string_view text) {
        put(text);
        end_line();
    }

    // Room for `count` bytes (at most kMaxReserve, and at most the first capacity) written
    // straight into the buffer from the
    // cursor returned, with kSlack more behind them; commit() then says where the kept bytes
    // end.
    char* reserve(std::size_t count) {
        if (count > capacity_ - used_) flush();
        return buffer_.get() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    // The line end as a block of kLineEndBlock bytes, of which the first line_end_size() count.
    const char* line_end_block() const { return line_end_.data(); }
    std::size_t line_end_size() const { return line_end_size_; }

    // What is buffered and not handed on yet, for a caller that hands it on itself.
    std::string_view buffered() const { return {buffer_.get(), used_}; }
    void drop_buffered() { used_ = 0; }

    // Hands everything buffered to the sink; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }

private:
    void put_slow(std::string_view text);
    void allocate(std::size_t capacity);

    Sink& sink_;
    std::array<char, kLineEndBlock> line_end_{};
    std::size_t line_end_size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t last_capacity_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace brindle
