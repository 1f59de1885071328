#pragma once

#include "brindle/io.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace brindle {

// A write buffer in front of a Sink, allocated once; every line it ends gets the configured
// line end, so the platform's line ends are a choice of the caller, not of the formatter.
class Output {
public:
    Output(Sink& sink, std::string_view line_end);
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
        if (line_end_.size() == 1 && used_ < capacity_) {
            buffer_[used_++] = line_end_.front();
        } else {
            put(line_end_);
        }
    }
    void line(std::string_view text) {
        put(text);
        end_line();
    }
    // Hands everything buffered to the sink; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }

private:
    void put_slow(std::string_view text);

    Sink& sink_;
    std::string_view line_end_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace brindle
