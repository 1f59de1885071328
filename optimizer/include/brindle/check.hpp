#pragma once

#include "brindle/io.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace brindle {

// Compares what a run writes with what it reads, byte for byte, as both pass: the run reads
// through source() and writes to sink(), from any threads. Only the bytes that one side has
// given and the other not yet are held, and none once the two differ.
class Comparison {
public:
    explicit Comparison(Source& input) : input_(input), source_(*this), sink_(*this) {}
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;

    Source& source() { return source_; }
    Sink& sink() { return sink_; }

    // Once the run is over: reads what the run left of the input, as far as it takes to find a
    // difference, and tells whether the two are the same; false also on a read error.
    bool finish();
    bool read_failed() const { return read_failed_; }
    // The line of the input that holds the first byte where the two differ: 1 plus the line
    // ends (LF or NUL) before it.
    std::int64_t difference_line() const { return line_ends_ + 1; }

private:
    class Reading final : public Source {
    public:
        explicit Reading(Comparison& owner) : owner_(owner) {}
        std::ptrdiff_t read(char* into, std::size_t capacity) override;

    private:
        Comparison& owner_;
    };
    class Writing final : public Sink {
    public:
        explicit Writing(Comparison& owner) : owner_(owner) {}
        bool write(const char* bytes, std::size_t count) override;

    private:
        Comparison& owner_;
    };

    // Bytes of one side against what the other side holds.
    void meet(const char* bytes, std::size_t count, bool from_input);

    Source& input_;
    Reading source_;
    Writing sink_;
    std::mutex mutex_;
    std::string held_;       // what one side gave that the other has not yet
    bool held_input_ = true; // which side that is
    bool differ_ = false;
    bool input_over_ = false;
    bool read_failed_ = false;
    std::int64_t line_ends_ = 0; // in the bytes both sides agree on
};

} // namespace brindle
