#include "n64rom/image_cache.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using n64rom::CacheEntry;
using n64rom::CacheKey;
using n64rom::ImageCache;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDay = kSecond * 24 * 3600;
constexpr std::int64_t kNow = 1'800'000'000 * kSecond;

CacheKey key_of(std::string path, std::string member = "") {
    CacheKey key;
    key.path = std::move(path);
    key.in_zip = !member.empty();
    key.member = std::move(member);
    key.stamp.identity = {0x801, 0, 123456};
    key.stamp.size = 8 << 20;
    key.stamp.modified = kNow - 10 * kDay + 123;
    key.stamp.changed = kNow - 10 * kDay + 456;
    if (key.in_zip) {
        key.member_crc32 = 0xCAFEBABE;
        key.member_packed = 1000;
        key.member_size = 8 << 20;
    }
    return key;
}

CacheEntry entry_of(CacheKey key, std::int64_t used = kNow - kDay) {
    CacheEntry entry;
    entry.key = std::move(key);
    entry.made = kNow - 5 * kDay;
    entry.used = used;
    entry.found.checked = true;
    entry.found.checksum = {n64rom::ChecksumStatus::Bad, {0x12345678, 0x9ABCDEF0}};
    entry.found.digested = true;
    entry.found.digests.crc32 = 0xDEADBEEF;
    entry.found.digests.md5[0] = 0x11;
    entry.found.digests.sha1[19] = 0x22;
    entry.found.length = 8 << 20;
    return entry;
}

// A cache file of two loose images and a zip member, as a run writes it.
std::vector<std::uint8_t> sample_file() {
    ImageCache cache;
    cache.learned(entry_of(key_of("/roms/b.z64")));
    cache.learned(entry_of(key_of("/roms/a.zip", "a.z64")));
    cache.learned(entry_of(key_of("/roms/a.zip")));
    std::vector<std::uint8_t> bytes;
    cache.serialize(bytes, kNow);
    return bytes;
}

// Puts the CRC-32 trailer right again after a change to the body, so that only the change is
// what the reader sees.
void seal(std::vector<std::uint8_t>& bytes) {
    bytes.resize(bytes.size() - 4);
    // The writer's own trailer is the CRC-32 of the body; recompute it the way zlib does.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

TEST(ImageCache, WrittenFileReadsBackWhole) {
    const std::vector<std::uint8_t> bytes = sample_file();
    ImageCache cache;
    ASSERT_TRUE(cache.parse(bytes));
    EXPECT_EQ(cache.size(), 3U);
    for (const CacheKey& key :
         {key_of("/roms/b.z64"), key_of("/roms/a.zip", "a.z64"), key_of("/roms/a.zip")}) {
        SCOPED_TRACE(key.path + "#" + key.member);
        const CacheEntry* found = cache.find(key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->found, entry_of(key).found);
    }
    EXPECT_EQ(cache.find(key_of("/roms/c.z64")), nullptr);
    EXPECT_FALSE(cache.changed());
    std::vector<std::uint8_t> again;
    cache.serialize(again, kNow);
    EXPECT_EQ(again, bytes);
}

// Any damage makes the whole file untrusted: no entry of it is kept.
TEST(ImageCache, DamagedFilesAreRefusedWhole) {
    const std::vector<std::uint8_t> good = sample_file();
    // The seal that the cases below put on their changes is the writer's own.
    std::vector<std::uint8_t> resealed = good;
    seal(resealed);
    ASSERT_EQ(resealed, good);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"magic only", [](auto& b) { b.resize(8); }},
        {"last byte cut", [](auto& b) { b.pop_back(); }},
        {"a byte more", [](auto& b) { b.push_back(0); }},
        {"a path byte changed", [](auto& b) { b[18] ^= 0x20; }},
        {"the trailer changed", [](auto& b) { b.back() ^= 1; }},
        {"another version",
         [](auto& b) {
             b[8] = 2;
             seal(b);
         }},
        {"another magic",
         [](auto& b) {
             b[0] = 'N';
             seal(b);
         }},
        {"one entry more than held",
         [](auto& b) {
             ++b[12];
             seal(b);
         }},
        {"one entry fewer than held",
         [](auto& b) {
             --b[12];
             seal(b);
         }},
        {"a million and one entries",
         [](auto& b) {
             b[12] = 0x41;
             b[13] = 0x42;
             b[14] = 0x0F;
             seal(b);
         }},
        {"cut after an entry and sealed",
         [](auto& b) {
             b.erase(b.end() - 40, b.end());
             seal(b);
         }},
        {"text",
         [](auto& b) {
             b.assign({'h', 'e', 'l', 'l', 'o', '\n'});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        ImageCache cache;
        cache.learned(entry_of(key_of("/left/over.z64")));
        EXPECT_FALSE(cache.parse(bytes));
        EXPECT_EQ(cache.size(), 0U);
    }
    // Every cut of the file, at any length, is refused.
    for (std::size_t length = 0; length < good.size(); ++length) {
        ImageCache cache;
        EXPECT_FALSE(cache.parse(std::span(good).first(length))) << length;
    }
}

TEST(ImageCache, EntriesOutOfOrderAreRefused) {
    // Two entries of the same image, which no writer makes.
    ImageCache cache;
    cache.learned(entry_of(key_of("/roms/a.z64")));
    std::vector<std::uint8_t> one;
    cache.serialize(one, kNow);
    std::vector<std::uint8_t> twice(one.begin(), one.end() - 4);
    twice.insert(twice.end(), one.begin() + 16, one.end() - 4);
    twice[12] = 2;
    twice.resize(twice.size() + 4);
    seal(twice);
    EXPECT_FALSE(ImageCache().parse(twice));
}

// An entry stands for a read only while everything that tells a changed file is the same, and
// only when the file's times are at least two seconds older than the entry.
TEST(ImageCache, EntryHoldsOnlyForTheSameFileState) {
    struct Case {
        const char* name;
        std::function<void(CacheKey&)> change;
        bool holds;
    };
    const Case cases[] = {
        {"unchanged", [](CacheKey&) {}, true},
        {"another path", [](CacheKey& k) { k.path += "x"; }, false},
        {"another device", [](CacheKey& k) { ++k.stamp.identity.volume; }, false},
        {"another inode", [](CacheKey& k) { ++k.stamp.identity.index_low; }, false},
        {"another file index high", [](CacheKey& k) { ++k.stamp.identity.index_high; }, false},
        {"another size", [](CacheKey& k) { --k.stamp.size; }, false},
        {"modified a nanosecond later", [](CacheKey& k) { ++k.stamp.modified; }, false},
        {"changed a nanosecond later", [](CacheKey& k) { ++k.stamp.changed; }, false},
        {"another member", [](CacheKey& k) { k.member = "b.z64"; }, false},
        {"another member CRC-32", [](CacheKey& k) { ++k.member_crc32; }, false},
        {"another packed size", [](CacheKey& k) { ++k.member_packed; }, false},
        {"another member size", [](CacheKey& k) { ++k.member_size; }, false},
        {"the archive as a file",
         [](CacheKey& k) {
             k.in_zip = false;
             k.member.clear();
         },
         false},
    };
    const CacheEntry entry = entry_of(key_of("/roms/a.zip", "a.z64"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheKey key = entry.key;
        c.change(key);
        EXPECT_EQ(n64rom::entry_holds(entry, key), c.holds);
    }

    // Racily clean: a file whose time is within two seconds of its entry is read again.
    struct Racy {
        std::int64_t modified_before_made;
        std::int64_t changed_before_made;
        bool holds;
    };
    constexpr Racy kRacy[] = {
        {2 * kSecond, 2 * kSecond, true},      {2 * kSecond - 1, 2 * kSecond, false},
        {2 * kSecond, 2 * kSecond - 1, false}, {0, 3 * kSecond, false},
        {-kSecond, 3 * kSecond, false},        {3 * kSecond, 0, false},
    };
    for (const Racy& r : kRacy) {
        SCOPED_TRACE(r.modified_before_made);
        SCOPED_TRACE(r.changed_before_made);
        CacheEntry racy = entry;
        racy.key.stamp.modified = racy.made - r.modified_before_made;
        racy.key.stamp.changed = racy.made - r.changed_before_made;
        EXPECT_EQ(n64rom::entry_holds(racy, racy.key), r.holds);
    }
}

TEST(ImageCache, LearnedEntriesReplaceReadOnes) {
    ImageCache cache;
    ASSERT_TRUE(cache.parse(sample_file()));
    CacheEntry fresh = entry_of(key_of("/roms/b.z64"));
    fresh.found.digests.crc32 = 1;
    fresh.key.stamp.size = 4;
    cache.learned(fresh);
    EXPECT_TRUE(cache.changed());
    std::vector<std::uint8_t> bytes;
    cache.serialize(bytes, kNow);
    ImageCache again;
    ASSERT_TRUE(again.parse(bytes));
    EXPECT_EQ(again.size(), 3U);
    const CacheEntry* found = again.find(fresh.key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->found.digests.crc32, 1U);
    EXPECT_EQ(again.find(key_of("/roms/b.z64")), nullptr);
}

// Taking an entry marks it used, but asks for a write only once a day; entries unused for 90
// days are dropped, and past the limit the least recently used go.
TEST(ImageCache, BoundedByUseAndCount) {
    ImageCache cache;
    cache.learned(entry_of(key_of("/old.z64"), kNow - 91 * kDay));
    cache.learned(entry_of(key_of("/kept.z64"), kNow - 89 * kDay));
    cache.learned(entry_of(key_of("/taken.z64"), kNow - 91 * kDay));
    std::vector<std::uint8_t> bytes;
    cache.serialize(bytes, kNow - 2 * kDay);
    ImageCache read;
    ASSERT_TRUE(read.parse(bytes));
    ASSERT_EQ(read.size(), 3U);
    EXPECT_FALSE(read.changed());
    read.took(*read.find(key_of("/taken.z64")), kNow);
    EXPECT_TRUE(read.changed());
    read.serialize(bytes, kNow);
    ImageCache later;
    ASSERT_TRUE(later.parse(bytes));
    EXPECT_EQ(later.size(), 2U);
    EXPECT_EQ(later.find(key_of("/old.z64")), nullptr);
    ASSERT_NE(later.find(key_of("/taken.z64")), nullptr);
    EXPECT_EQ(later.find(key_of("/taken.z64"))->used, kNow);

    // Used yesterday: taken again today changes nothing to write.
    ImageCache today;
    ASSERT_TRUE(today.parse(bytes));
    today.took(*today.find(key_of("/taken.z64")), kNow + kSecond);
    EXPECT_FALSE(today.changed());

    later.serialize(bytes, kNow, 1);
    ImageCache capped;
    ASSERT_TRUE(capped.parse(bytes));
    EXPECT_EQ(capped.size(), 1U);
    EXPECT_NE(capped.find(key_of("/taken.z64")), nullptr);
}

} // namespace

namespace {

// A read that learned only part of what an image's entry knew keeps the rest; a file changed
// within two seconds of the read makes no entry at all.
TEST(ImageCache, EntryOfReadKeepsWhatTheOldEntryKnew) {
    const CacheEntry known = entry_of(key_of("/roms/a.z64"));
    n64rom::ImageFindings checksum_only;
    checksum_only.checked = true;
    checksum_only.checksum = {n64rom::ChecksumStatus::Ok, {1, 2}};
    checksum_only.length = known.found.length;
    const std::int64_t made = known.key.stamp.changed + 3 * kSecond;
    const auto entry = n64rom::entry_of_read(known.key, made, &known, checksum_only);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->found.checksum, checksum_only.checksum);
    EXPECT_TRUE(entry->found.digested);
    EXPECT_EQ(entry->found.digests, known.found.digests);
    EXPECT_EQ(entry->made, made);
    EXPECT_FALSE(
        n64rom::entry_of_read(known.key, known.key.stamp.changed + kSecond, &known, checksum_only)
            .has_value());
}

} // namespace
