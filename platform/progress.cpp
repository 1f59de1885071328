/*
 * Keeps a status line current on a terminal by writing a carriage return and the new text over the
 * old. Counts gathered by advance() are turned into text by format_progress() inside draw(), which
 * sends it to the injected writer in one call. The width of what was last drawn links draw() and
 * erase(): the one pads to it, the other blanks it. Other output has to go through message(),
 * which clears the line first and draws it again afterwards.
 */
#include "n64tools/progress.hpp"

#include "n64tools/console.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace n64tools {

namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};
// Before a second has passed the rate says too little to tell the time left.
constexpr std::chrono::seconds kRateAfter{1};

struct Unit {
    std::uint64_t size;
    const char* name;
};
// Largest first, since format_progress() takes the first unit that the total reaches.
constexpr Unit kUnits[] = {{1ULL << 30, "GiB"}, {1ULL << 20, "MiB"}, {1ULL << 10, "KiB"}};

// Each piece must fit in 63 characters, because snprintf returns the length it wanted, not the
// length it stored. The longest here, the image counts with two numbers of 20 digits, takes 55.
void append_printed(std::string& out, const char* format, auto... values) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, values...);
    if (length > 0) out.append(text, static_cast<std::size_t>(length));
}

} // namespace

void format_progress(std::string& line, std::string_view program, std::uint64_t images_done,
                     std::uint64_t images, std::uint64_t bytes_done, std::uint64_t bytes,
                     std::optional<std::chrono::seconds> left) {
    line.assign(program);
    append_printed(line, ": %" PRIu64 " of %" PRIu64 " images, ", images_done, images);
    const Unit* unit = nullptr;
    for (const Unit& u : kUnits) {
        if (bytes >= u.size) {
            unit = &u;
            break;
        }
    }
    if (unit == nullptr) {
        append_printed(line, "%" PRIu64 " of %" PRIu64 " bytes", bytes_done, bytes);
    } else {
        // Both numbers share the total's unit: 524288 of 3145728 bytes gives "0.5 of 3.0 MiB".
        const auto size = static_cast<double>(unit->size);
        append_printed(line, "%.1f of %.1f %s", static_cast<double>(bytes_done) / size,
                       static_cast<double>(bytes) / size, unit->name);
    }
    if (!left) return;
    // A negative time becomes 0 before the cast, which would otherwise wrap it to a huge value.
    // 3725 seconds print as "1:02:05".
    const auto seconds = static_cast<std::uint64_t>(left->count() < 0 ? 0 : left->count());
    if (seconds >= 3600) {
        append_printed(line, ", %" PRIu64 ":%02u:%02u left", seconds / 3600,
                       static_cast<unsigned>(seconds / 60 % 60),
                       static_cast<unsigned>(seconds % 60));
    } else {
        append_printed(line, ", %u:%02u left", static_cast<unsigned>(seconds / 60),
                       static_cast<unsigned>(seconds % 60));
    }
}

Progress::Progress(bool shown, std::string_view program, std::uint64_t images, std::uint64_t bytes,
                   Write write, Clock clock)
    : shown_(shown), program_(program), images_(images), bytes_(bytes), write_(std::move(write)),
      clock_(std::move(clock)) {
    if (!shown_) return;
    // Read before the first draw, which measures the elapsed time from it.
    start_ = clock_();
    draw();
}

Progress::~Progress() {
    finish();
}

void Progress::advance(std::uint64_t bytes) {
    ++images_done_;
    bytes_done_ += bytes;
    if (shown_ && clock_() - drawn_at_ >= kRedrawEvery) draw();
}

// The text should end with a line end, or the carriage return of the next draw would put the
// progress line over its last line.
void Progress::message(std::string_view lines) {
    if (lines.empty()) return;
    if (!shown_) {
        write_(lines);
        return;
    }
    erase();
    write_(lines);
    draw();
}

void Progress::finish() {
    if (!shown_) return;
    erase();
    // Makes a second call, such as the destructor's, write nothing.
    shown_ = false;
}

void Progress::draw() {
    const auto now = clock_();
    drawn_at_ = now;
    std::optional<std::chrono::seconds> left;
    // The bytes tell the rate best; a run of empty files has only its images to go by.
    const std::uint64_t done = bytes_ > 0 ? bytes_done_ : images_done_;
    const std::uint64_t total = bytes_ > 0 ? bytes_ : images_;
    const auto elapsed = std::chrono::duration<double>(now - start_);
    if (elapsed >= kRateAfter && done > 0) {
        // With 300 of 1200 bytes done after 10 seconds, 900 * 10 / 300 gives 30 seconds left. More
        // done than the total counts as nothing remaining, where the unsigned subtraction would
        // wrap.
        const double remaining = static_cast<double>(total > done ? total - done : 0);
        left = std::chrono::seconds(
            std::llround(remaining * elapsed.count() / static_cast<double>(done)));
    }
    format_progress(line_, program_, images_done_, images_, bytes_done_, bytes_, left);
    text_.clear();
    text_ += '\r';
    text_ += line_;
    // Spaces over what a longer line before left on the terminal.
    if (width_ > line_.size()) text_.append(width_ - line_.size(), ' ');
    // Stays at the widest line since the last erase, so that erase() blanks every column written.
    width_ = std::max(width_, line_.size());
    write_(text_);
}

void Progress::erase() {
    if (width_ == 0) return;
    text_.clear();
    text_ += '\r';
    text_.append(width_, ' ');
    text_ += '\r';
    width_ = 0;
    write_(text_);
}

bool progress_wanted(std::FILE* line, std::FILE* output) {
    return is_terminal(line) && !is_terminal(output);
}

Progress progress_on_terminal(std::FILE* line, std::FILE* output, std::string_view program,
                              std::uint64_t images, std::uint64_t bytes) {
    const bool shown = progress_wanted(line, output);
    return Progress(
        shown, program, images, bytes,
        [line](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), line);
            // The text has no line end, so a buffered stream could hold it back without the flush.
            std::fflush(line);
        },
        [] { return std::chrono::steady_clock::now(); });
}

} // namespace n64tools
