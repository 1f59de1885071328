#pragma once
// What full reads of images found, kept in one file between runs of both image programs, so
// that a collection read again costs the heads of its images alone. An entry holds only while
// its file is exactly as it was, and a cache file that is damaged in any part is trusted in
// none. The format is in the README ("The image cache").

#include "n64rom/archive.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/digests.hpp"

#include "n64tools/files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace n64rom {

// What a read past an image's head found: the checksum words of its chip (or why none could
// be computed) and the sums of the whole image in console order, each when it was read for.
struct ImageFindings {
    bool checked = false;
    ChecksumResult checksum;
    bool digested = false;
    ImageDigests digests;
    std::int64_t length = -1; // the image's bytes, which a gzip file tells only at its end

    friend bool operator==(const ImageFindings&, const ImageFindings&) = default;
};

// Which image an entry is of, and the state of its file then. A zip member is its archive's
// entry plus the member's name, CRC-32 and sizes as the central directory states them.
struct CacheKey {
    std::string path; // absolute
    bool in_zip = false;
    std::string member;
    n64tools::FileStamp stamp;
    std::uint32_t member_crc32 = 0;
    std::uint64_t member_packed = 0;
    std::uint64_t member_size = 0;
};

struct CacheEntry {
    CacheKey key;
    std::int64_t made = 0; // when its read began, in nanoseconds since 1970
    std::int64_t used = 0; // when a run last took it
    ImageFindings found;
};

inline constexpr std::uint32_t kCacheVersion = 1;
inline constexpr std::size_t kCacheMostEntries = 1000000;
// A file whose time stamp is not this much older than its entry may have changed unseen within
// the stamp's granularity, so its entry is not trusted.
inline constexpr std::int64_t kRacyNanoseconds = 2'000'000'000;
inline constexpr std::int64_t kCacheExpiryNanoseconds = 90LL * 24 * 3600 * 1'000'000'000;

// True when `entry` may stand for a read of the image of `key`: the same image in the same
// state, and a file whose times are at least kRacyNanoseconds older than the entry.
bool entry_holds(const CacheEntry& entry, const CacheKey& key);

// The key of the image that the open `file` at `path` holds, or of `member` (nullptr for none)
// of the zip archive that it is, from the open file itself, so that the state is that of the
// bytes read; empty for a pipe or a path that cannot be made absolute.
std::optional<CacheKey> image_cache_key(const std::string& path, std::FILE* file,
                                        const ZipMember* member);

// The entry that a read of the image of `key`, begun at `made`, makes of what it found, with
// what the entry that held before (`known`, or nullptr) knew besides; empty when the file's
// times are within kRacyNanoseconds of `made`, since no later run would trust it.
std::optional<CacheEntry> entry_of_read(CacheKey key, std::int64_t made, const CacheEntry* known,
                                        const ImageFindings& found);

// The cache of a run: the entries read at its start, which stay as they are while worker
// threads look them up, and what the run learned and took, which the thread that owns the
// cache adds.
class ImageCache {
public:
    // Reads a cache file's bytes; false, with no entry kept, when they are not a whole cache of
    // this version (cut, changed, another version, empty or no cache at all).
    bool parse(std::span<const std::uint8_t> bytes);

    // The entry that holds for `key`, or nullptr; safe to call from many threads at once.
    const CacheEntry* find(const CacheKey& key) const;

    // A run took the entry that find gave (owner thread only).
    void took(const CacheEntry& entry, std::int64_t now);

    // What a run read anew (owner thread only); it replaces the entry of the same image.
    void learned(CacheEntry entry);

    // True when the file should be written: entries were learned, or taken for the first time
    // in a day, which keeps the time they were last used true to a day.
    bool changed() const { return changed_; }
    void set_changed() { changed_ = true; }

    // The whole file: the entries read and learned, less those unused for 90 days before `now`
    // and the least recently used past `most_entries`.
    void serialize(std::vector<std::uint8_t>& out, std::int64_t now,
                   std::size_t most_entries = kCacheMostEntries) const;

    std::size_t size() const { return entries_.size(); }

private:
    std::vector<CacheEntry> entries_; // sorted by image, as the file holds them
    std::vector<std::int64_t> taken_; // a run's new use times, by index into entries_
    std::vector<CacheEntry> learned_;
    bool changed_ = false;
};

// The state of a cache file when a run starts.
enum class CacheState {
    Absent,   // no file of that name (or a folder or a device, which no write replaces)
    Loaded,   // read whole
    NotCache, // not a cache of this version, which will be made anew
};

// Reads the cache file at `path`.
CacheState load_image_cache(const char* path, ImageCache& cache);

// Writes the cache file at `path` through the safe write (temporary file beside it, synced,
// renamed), making its folders when `make_folders`; false with the reason.
bool save_image_cache(const char* path, const ImageCache& cache, std::int64_t now,
                      const char* program, bool make_folders, std::string& reason);

// The cache file that both programs use when no --cache names one, or empty when the user has
// no cache folder.
std::string default_image_cache();

// The cache file of a run: `named` (--cache), else the user's; empty with `none` (--no-cache),
// when the run reads no image past its head (`needed` false), or for a user without a cache
// folder.
std::string run_cache_file(const char* named, bool none, bool needed);

// Loads the run's cache from `file` (empty for none); when the file is not a cache, `message` is
// the line "PROGRAM: FILE: not a cache of this version, made anew" that the program prints, and
// the cache is made anew.
void open_run_cache(const std::string& file, const char* program, ImageCache& cache,
                    std::string& message);

// Writes the run's cache to `file` at the run's end when it changed, making the folders of the
// user's cache (not of a `named` one); when it cannot, `message` is the line
// "PROGRAM: cannot write FILE: REASON" that the program prints.
void close_run_cache(const std::string& file, bool named, const char* program,
                     const ImageCache& cache, std::int64_t now, std::string& message);

// The wall clock in nanoseconds since 1970, which file times count in too.
std::int64_t cache_clock();

} // namespace n64rom
