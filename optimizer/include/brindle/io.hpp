#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brindle {

// Where bytes come from; read() gives the count read, 0 at the end, or -1 on a read error.
class Source {
public:
    virtual ~Source() = default;
    virtual std::ptrdiff_t read(char* into, std::size_t capacity) = 0;
};

// Where bytes go; write() is true only when every byte was taken.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(const char* bytes, std::size_t count) = 0;
};

// A source over bytes in memory, handed out in slices of at most `chunk` bytes so that tests
// can exercise every refill boundary of the line reader.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view bytes, std::size_t chunk = static_cast<std::size_t>(-1))
        : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk) {}
    std::ptrdiff_t read(char* into, std::size_t capacity) override;

private:
    std::string_view bytes_;
    std::size_t chunk_;
};

// A sink that collects everything in a string.
class StringSink final : public Sink {
public:
    bool write(const char* bytes, std::size_t count) override {
        text.append(bytes, count);
        return true;
    }
    std::string text;
};

} // namespace brindle
