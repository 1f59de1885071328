#pragma once
// One line on a terminal that tells how far a long run has come, redrawn in place a few times a
// second and gone at the end, so that a log or a pipe never holds a byte of it. Its owner writes
// every other line of the same stream through it, so that the line never cuts one.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace n64tools {

// "PROGRAM: 123 of 1045 images, 1.9 of 16.4 GiB, 0:14 left", the bytes in the largest unit that
// the total reaches and the time left only when known.
void format_progress(std::string& line, std::string_view program, std::uint64_t images_done,
                     std::uint64_t images, std::uint64_t bytes_done, std::uint64_t bytes,
                     std::optional<std::chrono::seconds> left);

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Write = std::function<void(std::string_view)>;

    // A line for a run of `images` images and `bytes` bytes, drawn at once when `shown`;
    // without it, nothing but the messages is ever written.
    Progress(bool shown, std::string_view program, std::uint64_t images, std::uint64_t bytes,
             Write write, Clock clock);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more image done, of `bytes` bytes; the line is drawn again when a tenth of a second
    // has passed since it last was.
    void advance(std::uint64_t bytes);

    // Writes whole lines above the progress line, which is drawn again below them.
    void message(std::string_view lines);

    // Erases the line for good; the destructor does it too.
    void finish();

private:
    void draw();
    void erase();

    bool shown_;
    std::string program_;
    std::uint64_t images_;
    std::uint64_t bytes_;
    std::uint64_t images_done_ = 0;
    std::uint64_t bytes_done_ = 0;
    Write write_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_at_;
    std::size_t width_ = 0; // of what the terminal shows of the line now
    std::string line_;
    std::string text_;
};

// True when a progress line goes on `line` (standard error): when it is a terminal and `output`
// (standard output) is not, since that goes to a file or a pipe and the line cuts no output.
bool progress_wanted(std::FILE* line, std::FILE* output);

// The progress of a run on `line`, shown when progress_wanted says so, timed by the steady
// clock.
Progress progress_on_terminal(std::FILE* line, std::FILE* output, std::string_view program,
                              std::uint64_t images, std::uint64_t bytes);

} // namespace n64tools
