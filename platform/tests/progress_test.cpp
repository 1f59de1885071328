/*
 * Checks the text of a progress line and when and how it is drawn. The first test feeds numbers
 * straight to format_progress and compares whole lines. The others drive a Progress whose output
 * goes into a string and whose clock moves only when the test moves it, so the expected bytes are
 * exact and nothing sleeps. Each step sets the clock, calls the object, then takes what was
 * written since the step before.
 */
#include "n64tools/progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace n64tools {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct FormatCase {
    std::string_view name;
    std::uint64_t images_done, images, bytes_done, bytes;
    // An empty value leaves the time out of the line, whereas zero seconds still prints "0:00
    // left".
    std::optional<seconds> left;
    std::string_view want;
};

TEST(FormatProgress, GivesTheBytesInTheTotalsUnitAndTheTimeLeftWhenKnown) {
    constexpr std::uint64_t kGiB = 1ULL << 30;
    const FormatCase cases[] = {
        {"GiB, time left", 123, 1045, kGiB * 19 / 10, kGiB * 164 / 10, seconds(14),
         "hdrpeek: 123 of 1045 images, 1.9 of 16.4 GiB, 0:14 left"},
        {"no time left yet", 0, 3, 0, 3 << 20, std::nullopt,
         "hdrpeek: 0 of 3 images, 0.0 of 3.0 MiB"},
        {"KiB for a header-only run of a few", 1, 2, 4096, 8192, seconds(61),
         "hdrpeek: 1 of 2 images, 4.0 of 8.0 KiB, 1:01 left"},
        {"below a KiB, whole bytes", 1, 2, 5, 1023, seconds(0),
         "hdrpeek: 1 of 2 images, 5 of 1023 bytes, 0:00 left"},
        {"an hour and more", 1, 9, kGiB, 9 * kGiB, seconds(3 * 3600 + 62),
         "hdrpeek: 1 of 9 images, 1.0 of 9.0 GiB, 3:01:02 left"},
    };
    std::string line;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same string serves every case, so a call must replace the text left by the one
        // before.
        format_progress(line, "hdrpeek", c.images_done, c.images, c.bytes_done, c.bytes, c.left);
        EXPECT_EQ(line, c.want);
    }
}

// A terminal and a clock that the test holds.
struct Terminal {
    std::string written;
    std::chrono::steady_clock::time_point now{};

    // Both callbacks hold this Terminal's address, so it must stay in place and outlive the
    // Progress, whose destructor may still write.
    Progress progress(bool shown, std::uint64_t images, std::uint64_t bytes) {
        return Progress(
            shown, "romfix", images, bytes, [this](std::string_view text) { written += text; },
            [this] { return now; });
    }
    std::string take() { return std::exchange(written, {}); }
};

// What erases a line: a return, spaces over it and a return.
std::string erased(std::string_view line) {
    std::string text(line.size() + 2, ' ');
    text.front() = '\r';
    text.back() = '\r';
    return text;
}

std::string drawn(std::string_view line) {
    std::string text = "\r";
    text += line;
    return text;
}

TEST(Progress, DrawsAtOnceThenAtMostTenTimesASecond) {
    Terminal terminal;
    Progress progress = terminal.progress(true, 4, 1000);
    EXPECT_EQ(terminal.take(), "\rromfix: 0 of 4 images, 0 of 1000 bytes");
    terminal.now += milliseconds(99);
    // At 99 ms nothing is drawn, but the call still counts: the draw at 100 ms shows 2 images and
    // 500 bytes, the sum of both calls.
    progress.advance(250);
    EXPECT_EQ(terminal.take(), "");
    terminal.now += milliseconds(1);
    progress.advance(250);
    EXPECT_EQ(terminal.take(), "\rromfix: 2 of 4 images, 500 of 1000 bytes");
    // The rate so far, half in a second, leaves a second more.
    terminal.now += milliseconds(900);
    // A call with no bytes still counts an image, here the third.
    progress.advance(0);
    const std::string last = "romfix: 3 of 4 images, 500 of 1000 bytes, 0:01 left";
    EXPECT_EQ(terminal.take(), drawn(last));
    progress.finish();
    EXPECT_EQ(terminal.take(), erased(last));
    progress.advance(500);
    progress.message("");
    progress.finish();
    EXPECT_EQ(terminal.take(), "");
}

// A message goes on a line of its own: the progress line is erased first and drawn again below.
TEST(Progress, PutsMessagesAboveTheLine) {
    Terminal terminal;
    const std::string first = "romfix: 0 of 4 images, 0.0 of 10.0 KiB";
    // One byte in the first second leaves 10239 bytes at a byte a second: 10239 s is 2 h, 50 min
    // and 39 s.
    const std::string longer = "romfix: 1 of 4 images, 0.0 of 10.0 KiB, 2:50:39 left";
    const std::string shorter = "romfix: 2 of 4 images, 9.8 of 10.0 KiB, 0:00 left";
    {
        Progress progress = terminal.progress(true, 4, 10240);
        terminal.take();
        // The clock has not moved since the first drawing, so the redraw after a message does not
        // wait for the tenth of a second.
        progress.message("romfix: a.z64: not found\nromfix: b.z64: not found\n");
        EXPECT_EQ(terminal.take(), erased(first) +
                                       "romfix: a.z64: not found\nromfix: b.z64: not found\n" +
                                       drawn(first));
        terminal.now += seconds(1);
        progress.advance(1);
        EXPECT_EQ(terminal.take(), drawn(longer));
        // A shorter line leaves spaces over the end of the longer one.
        terminal.now += seconds(1);
        progress.advance(10000);
        EXPECT_EQ(terminal.take(), drawn(shorter) + "   ");
    }
    // The end of the run erases the line, as wide as the terminal shows it.
    EXPECT_EQ(terminal.take(), erased(longer));
}

TEST(Progress, WritesOnlyTheMessagesWhenNotShown) {
    Terminal terminal;
    {
        Progress progress = terminal.progress(false, 2, 100);
        terminal.now += seconds(5);
        progress.advance(50);
        progress.message("romfix: b.z64: read error\n");
        progress.advance(50);
    }
    // Read after the scope closes, so this also covers the destructor, which must write nothing
    // here.
    EXPECT_EQ(terminal.written, "romfix: b.z64: read error\n");
}

} // namespace
} // namespace n64tools
