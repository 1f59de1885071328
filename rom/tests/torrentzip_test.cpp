// The TorrentZip writer's names and refusals; torrentzip_cases.py checks the zips it writes.
#include "n64rom/torrentzip.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {

// Keeps the zip in memory; fails the write that would pass `fail_after` bytes, and every
// write_at when `fail_at` is set.
class MemoryOutput final : public n64rom::ZipOutput {
public:
    bool write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        if (bytes_.size() + bytes.size() > fail_after) {
            reason = "No space left on device";
            return false;
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  std::string& reason) override {
        if (fail_at || offset + bytes.size() > bytes_.size()) {
            reason = "Input/output error";
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }

    std::size_t fail_after = SIZE_MAX;
    bool fail_at = false;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Address space for a span of `size` bytes that are never read: the writer refuses a member of
// 4 GiB before it touches a byte of it, so no memory is given to it.
class Reserved {
public:
    explicit Reserved(std::size_t size) : size_(size) {
#ifdef _WIN32
        start_ = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
#else
        start_ = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (start_ == MAP_FAILED) start_ = nullptr;
#endif
    }
    ~Reserved() {
        if (start_ == nullptr) return;
#ifdef _WIN32
        VirtualFree(start_, 0, MEM_RELEASE);
#else
        munmap(start_, size_);
#endif
    }
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;
    std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(start_), start_ == nullptr ? 0 : size_};
    }

private:
    void* start_ = nullptr;
    std::size_t size_;
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TorrentZipName, CodePage437WhereItCanElseUtf8) {
    struct Case {
        std::string_view what, name, bytes;
        bool utf8, valid;
    };
    const std::string longest(0xFFFF, 'a');
    const std::string too_long(0x10000, 'a');
    const Case cases[] = {
        {"ASCII", "Super Mario 64 (USA).z64", "Super Mario 64 (USA).z64", false, true},
        {"CP437", "Pok\xC3\xA9mon \xC2\xBD \xE2\x96\x92 \xC2\xA0", "Pok\x82mon \xAB \xB1 \xFF",
         false, true},
        {"one character without CP437", "\xC3\xA9\xE2\x80\x93", "\xC3\xA9\xE2\x80\x93", true, true},
        {"Japanese", "\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80.z64",
         "\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80.z64", true, true},
        {"emoji", "\xF0\x9F\x8E\xAE.z64", "\xF0\x9F\x8E\xAE.z64", true, true},
        {"the longest", longest, longest, false, true},
        {"too long", too_long, "", false, false},
        {"Latin-1, not UTF-8", "Pok\xE9mon.z64", "", false, false},
        {"a cut sequence", "a\xE3\x82", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        n64rom::ZipName stored;
        std::string reason;
        ASSERT_EQ(n64rom::zip_name(c.name, stored, reason), c.valid);
        EXPECT_EQ(stored.bytes, c.bytes);
        EXPECT_EQ(stored.utf8, c.utf8);
        EXPECT_EQ(reason.empty(), c.valid) << reason;
    }
}

// A name the writer cannot store is refused before anything is written.
TEST(TorrentZipWriter, ANameWithoutUtf8WritesNothing) {
    MemoryOutput out;
    n64rom::TorrentZipWriter writer(out, "Pok\xE9mon.z64");
    std::string reason;
    EXPECT_FALSE(writer.add(bytes_of("image"), reason));
    EXPECT_EQ(reason, "name not in UTF-8, which a zip needs");
    EXPECT_FALSE(writer.finish(reason));
    EXPECT_TRUE(out.bytes().empty());
}

// The output's own reason comes back, from the call that met it and every call after.
TEST(TorrentZipWriter, AFailedWriteGivesTheOutputsReason) {
    struct Case {
        const char* what;
        std::size_t fail_after;
        bool fail_at;
    };
    const Case cases[] = {
        {"the local header", 10, false},
        {"the deflated bytes", 40, false},
        {"the local header again", SIZE_MAX, true},
        {"the central directory", 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryOutput out;
        out.fail_after = c.fail_after;
        out.fail_at = c.fail_at;
        n64rom::TorrentZipWriter writer(out, "x.z64");
        std::string reason;
        const bool added = writer.add(bytes_of("a short image"), reason);
        const bool finished = added && writer.finish(reason);
        EXPECT_FALSE(finished);
        EXPECT_EQ(reason, c.fail_at ? "Input/output error" : "No space left on device");
        std::string again;
        EXPECT_FALSE(writer.finish(again));
        EXPECT_EQ(again, reason);
    }
}

// 4 GiB less a byte is the most that a zip without zip64 can state; the add that would reach
// it is refused whole, and nothing of it is deflated.
TEST(TorrentZipWriter, AMemberOf4GiBIsTooLargeForAZip) {
    if (sizeof(std::size_t) < 8) GTEST_SKIP() << "no 4 GiB span on a 32-bit system";
    const Reserved huge(std::size_t{0xFFFFFFFF});
    ASSERT_FALSE(huge.bytes().empty());
    MemoryOutput out;
    n64rom::TorrentZipWriter writer(out, "big.z64");
    std::string reason;
    ASSERT_TRUE(writer.add(bytes_of("a"), reason)) << reason;
    const std::size_t header = out.bytes().size();
    EXPECT_FALSE(writer.add(huge.bytes().first(0xFFFFFFFE), reason));
    EXPECT_EQ(reason, n64rom::kTooLargeForZip);
    EXPECT_EQ(out.bytes().size(), header);
    EXPECT_FALSE(writer.finish(reason));
    EXPECT_EQ(reason, n64rom::kTooLargeForZip);

    MemoryOutput first_out;
    n64rom::TorrentZipWriter first(first_out, "big.z64");
    EXPECT_FALSE(first.add(huge.bytes(), reason));
    EXPECT_EQ(reason, n64rom::kTooLargeForZip);
    EXPECT_TRUE(first_out.bytes().empty());
}

TEST(TorrentZipWriter, AFinishedZipTakesNoMore) {
    MemoryOutput out;
    n64rom::TorrentZipWriter writer(out, "x.z64");
    std::string reason;
    ASSERT_TRUE(writer.finish(reason)) << reason;
    const std::size_t size = out.bytes().size();
    EXPECT_FALSE(writer.add(bytes_of("more"), reason));
    EXPECT_FALSE(writer.finish(reason));
    EXPECT_EQ(out.bytes().size(), size);
}

} // namespace
