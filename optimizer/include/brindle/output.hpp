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
// platform's line ends are a choice of the caller, not of the formatter. The buffer is set up
// at the first byte, starts small and grows while it is filled, so a small output costs
// little and an empty one nothing.
class Output {
public:
    // The most that one reserve() can ask for.
    static constexpr std::size_t kMaxReserve = std::size_t{1} << 15;
    // Bytes past a reserved stretch that a writer may scribble on; they are never kept.
    static constexpr std::size_t kSlack = 64;
    // A line end is stored as a block of this many bytes; a longer one is cut to this length.
    static constexpr std::size_t kLineEndBlock = 16;

    // The buffer starts at `first_capacity` bytes and grows up to `last_capacity`, or past it
    // for one reserve() that needs more.
    static constexpr std::size_t kSmallest = std::size_t{1} << 10;
    static constexpr std::size_t kLastCapacity = std::size_t{1} << 18;
    Output(Sink& sink, std::string_view line_end, std::size_t last_capacity = kLastCapacity,
           std::size_t first_capacity = kSmallest);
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
        if (line_end_size_ > capacity_ - used_) make_room(line_end_size_);
        std::memcpy(buffer_.get() + used_, line_end_.data(), kLineEndBlock);
        used_ += line_end_size_;
    }
    void line(std::string_view text) {
        put(text);
        end_line();
    }

    // Room for `count` bytes (at most kMaxReserve) written straight into the buffer from the
    // cursor returned, with kSlack more behind them; commit() then says where the kept bytes
    // end.
    char* reserve(std::size_t count) {
        if (count > capacity_ - used_) make_room(count);
        return buffer_.get() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    // The line end as a block of kLineEndBlock bytes, of which the first line_end_size() count.
    const char* line_end_block() const { return line_end_.data(); }
    std::size_t line_end_size() const { return line_end_size_; }

    // The next `count` bytes reach the sink in one write with what is buffered before them, not
    // cut by a flush: what is buffered goes first when they would not fit. A writer of whole
    // lines asks for each line's room, so that every write ends at a line end.
    void keep_together(std::size_t count) {
        if (count > capacity_ - used_) make_room(count);
    }

    // What is buffered and not handed on yet, for a caller that hands it on itself.
    std::string_view buffered() const { return {buffer_.get(), used_}; }
    void drop_buffered() { used_ = 0; }

    // Grows the buffer to its last capacity at once, keeping what it holds, for an output that
    // is sure to need it.
    void set_up() {
        if (capacity_ < last_capacity_) allocate(last_capacity_);
    }

    // Hands everything buffered to the sink; false once any write has failed.
    bool flush();
    // The same, calling the sink even with nothing buffered, for a sink that does more than
    // take the bytes.
    bool hand_on();
    bool failed() const { return failed_; }

private:
    void put_slow(std::string_view text);
    // Hands on what is buffered, if anything, and makes sure the buffer holds `count` bytes;
    // each time the buffer fills up it grows four times larger, up to the last capacity.
    void make_room(std::size_t count);
    void allocate(std::size_t capacity);

    Sink& sink_;
    std::array<char, kLineEndBlock> line_end_{};
    std::size_t line_end_size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t first_capacity_;
    std::size_t last_capacity_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace brindle
