// A large input decoded in chunks where a run goes wrong: a read error part way, an output that
// fails under an input that never ends, a source or sink that throws. Each gives what one
// thread gives, stops at once, or hands its exception to the caller with no thread left.
#include "brindle/optimizer.hpp"

#include "failing_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace brindle {
namespace {

// A few kilobytes of every kind of line, over and over: entries whole and pending, copied
// blocks, comments, unknown keys and cheats.
std::string large_database(std::size_t size) {
    constexpr std::string_view kBlock =
        "[Meta]\nVersion=3\n\n"
        "[0A1B2C3D-4E5F6071-C:45]\nGood Name=Mosshollow Rally (U)\nInternal Name=MOSSHOLLOW\n"
        "32bit=Yes\nCheat0=80123456 0063\nCounter Factor=02\n\n"
        "[2A3B4C5D-6E7F8091-C:4A]\nGood Name=Pebblebrook Derby (J)\nViRefresh=1500\n\n"
        "// a comment between entries\n[Rom Status]\nStatus=x\n\n"
        "[5A6B7C8D-9EAFB0C1-C:45]\r\nInternal Name=GLIMMER\r\nGood Name=Glimmer Caves (U)\r\n\r\n";
    std::string db;
    for (int k = 0; db.size() < size; ++k) {
        db += kBlock;
        // Headers of every length shift the cuts against the pieces.
        db += '[';
        db.append(static_cast<std::size_t>(k % 97), 'h');
        db += "]\nGood Name=N";
        db += std::to_string(k);
        db += "\nInternal Name=I\n\n";
    }
    return db;
}

struct RunResult {
    Status status;
    std::string output;
    std::string console;
};

using test_support::FailingSource;

constexpr std::size_t kPieceBytes = std::size_t{1} << 14;

RunResult run_failing(std::string_view input, unsigned threads, std::size_t chunk) {
    FailingSource source(input, chunk);
    StringSink output;
    StringSink console;
    const Status status =
        optimize(source, output, console, {.threads = threads, .chunk_bytes = kPieceBytes});
    return {status, output.text, console.text};
}

TEST(Chunks, AReadErrorPartWayEndsTheRunAsOnOneThread) {
    const std::string db = large_database(20 * kPieceBytes);
    // Errors within the first piece, on a piece's last byte and first, and late.
    for (const std::size_t at :
         {std::size_t{5000}, kPieceBytes, kPieceBytes + 1, 7 * kPieceBytes + 333, db.size()}) {
        SCOPED_TRACE(at);
        const std::string_view part = std::string_view(db).substr(0, at);
        const RunResult alone = run_failing(part, 1, 4096);
        EXPECT_EQ(alone.status, Status::ReadFailed);
        for (const unsigned threads : {2U, 4U}) {
            SCOPED_TRACE(threads);
            const RunResult r = run_failing(part, threads, 4096);
            EXPECT_EQ(r.status, Status::ReadFailed);
            EXPECT_EQ(r.output, alone.output);
            EXPECT_EQ(r.console, alone.console);
        }
    }
}

// Takes the console and the warnings both, as standard error does with OUTPUT "-", and counts
// the writes that end within a line, which another writer could cut in two.
class SharedSink final : public Sink {
public:
    bool write(const char* bytes, std::size_t count) override {
        if (count > 0 && bytes[count - 1] != '\n') ++cut_writes;
        text.append(bytes, count);
        return true;
    }
    std::string text;
    std::size_t cut_writes = 0;
};

// The lines of `text` that are warnings or the summary, or else the others, in their order.
std::string lines_of_kind(std::string_view text, bool warnings) {
    std::string kept;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == text.npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        if ((line.starts_with("-:") || line.starts_with("brindle: ")) == warnings) kept += line;
    }
    return kept;
}

TEST(Chunks, TheConsoleAndTheWarningsInOneStreamComeInWholeLinesInOneOrder) {
    const std::string db = large_database(40 * kPieceBytes);
    std::string console_apart;
    std::string warnings_apart;
    {
        MemorySource source(db);
        StringSink output;
        StringSink console;
        StringSink warnings;
        ASSERT_EQ(optimize(source, output, console,
                           {.threads = 1, .chunk_bytes = kPieceBytes, .warnings = &warnings}),
                  Status::Ok);
        console_apart = console.text;
        warnings_apart = warnings.text;
    }
    std::string first;
    for (const unsigned threads : {1U, 2U, 4U}) {
        SCOPED_TRACE(threads);
        MemorySource source(db);
        StringSink output;
        SharedSink shared;
        ASSERT_EQ(optimize(source, output, shared,
                           {.threads = threads, .chunk_bytes = kPieceBytes, .warnings = &shared}),
                  Status::Ok);
        EXPECT_EQ(shared.cut_writes, 0U);
        if (first.empty()) first = shared.text;
        EXPECT_EQ(shared.text, first);
    }
    // Each kind as on a stream of its own, but the two in turns: a piece's progress lines, then
    // its warnings.
    EXPECT_EQ(lines_of_kind(first, false), console_apart);
    EXPECT_EQ(lines_of_kind(first, true), warnings_apart);
    EXPECT_NE(first, console_apart + warnings_apart);
}

// Copied lines, for as long as anyone reads; it counts what it gave.
class EndlessSource final : public Source {
public:
    std::ptrdiff_t read(char* into, std::size_t capacity) override {
        for (std::size_t i = 0; i < capacity; ++i) into[i] = i % 2 == 0 ? 'x' : '\n';
        given += capacity - capacity % 2;
        return static_cast<std::ptrdiff_t>(capacity - capacity % 2);
    }
    std::size_t given = 0;
};

class FullSink final : public Sink {
public:
    bool write(const char*, std::size_t) override { return false; }
};

TEST(Chunks, AFailedWriteStopsTheReadingOfAnEndlessInput) {
    for (const unsigned threads : {1U, 2U, 4U}) {
        SCOPED_TRACE(threads);
        EndlessSource source;
        FullSink output;
        StringSink console;
        EXPECT_EQ(
            optimize(source, output, console, {.threads = threads, .chunk_bytes = kPieceBytes}),
            Status::WriteFailed);
        // The pieces in flight at most, or the buffers of one thread.
        EXPECT_LT(source.given, std::size_t{64} * kPieceBytes + std::size_t{1 << 20});
    }
}

// Throws once it has given `bytes`.
class ThrowingSource final : public Source {
public:
    explicit ThrowingSource(std::string_view bytes) : bytes_(bytes) {}
    std::ptrdiff_t read(char* into, std::size_t capacity) override {
        if (bytes_.empty()) throw std::runtime_error("source");
        const std::size_t n = std::min(bytes_.size(), capacity);
        bytes_.copy(into, n);
        bytes_.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view bytes_;
};

class ThrowingSink final : public Sink {
public:
    explicit ThrowingSink(std::size_t writes) : writes_(writes) {}
    bool write(const char*, std::size_t) override {
        if (writes_-- == 0) throw std::runtime_error("sink");
        return true;
    }

private:
    std::size_t writes_;
};

// The threads of this process, where the system tells; 0 where it does not.
std::size_t threads_running() {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error) return 0;
    return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// The count of threads once every joined one has gone: a join returns when the thread has
// ended, but the kernel may list it in /proc/self/task a moment longer. Waits at most two
// seconds for the count to come down to `want`, and gives the count then.
std::size_t threads_left(std::size_t want) {
    std::size_t count = threads_running();
    for (int i = 0; i < 2000 && count > want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threads_running();
    }
    return count;
}

TEST(Chunks, AnExceptionReachesTheCallerAndNoThreadIsLeft) {
    const std::string db = large_database(12 * kPieceBytes);
    // A sanitizer starts a thread of its own with the first thread of the process.
    std::thread([] {}).join();
    // The thread just joined may still be listed; the process's own threads are one at least.
    const std::size_t before = threads_left(1);
    for (const unsigned threads : {1U, 2U, 4U}) {
        for (const std::size_t at : {std::size_t{100}, 3 * kPieceBytes + 5, db.size()}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, the source throwing at " +
                         std::to_string(at));
            ThrowingSource source(std::string_view(db).substr(0, at));
            StringSink output;
            StringSink console;
            const Options options{.threads = threads, .chunk_bytes = kPieceBytes};
            EXPECT_THROW(optimize(source, output, console, options), std::runtime_error);
            EXPECT_EQ(threads_left(before), before);
        }
        for (const std::size_t writes : {0, 1, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, the sink throwing at write " +
                         std::to_string(writes));
            MemorySource source(db);
            ThrowingSink output(writes);
            StringSink console;
            const Options options{.threads = threads, .chunk_bytes = kPieceBytes};
            EXPECT_THROW(optimize(source, output, console, options), std::runtime_error);
            EXPECT_EQ(threads_left(before), before);
        }
    }
}

} // namespace
} // namespace brindle
