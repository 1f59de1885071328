/*
 * Keeps what earlier runs found out about images, their checksum status and digests, in one binary
 * file, so that an unchanged image need not be read again. load_image_cache hands the bytes to
 * parse, which fills a sorted list that find searches. During the run, took notes the use of an
 * entry and learned sets new ones aside. At the end serialize merges both into a fresh file image
 * that save_image_cache puts in place. A run calls open_run_cache before its lookups and
 * close_run_cache after them, and the file is written only if something changed.
 */
#include "n64rom/image_cache.hpp"

#include "n64tools/safe_write.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <tuple>

namespace n64rom {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'n', '6', '4', 't', 'o', 'o', 'l', 's'};
constexpr std::size_t kPreambleSize = kMagic.size() + 4 + 4; // magic, version, entry count
constexpr std::size_t kTrailerSize = 4;                      // CRC-32 of all bytes before it
// Bits of an entry's flags byte. read_entry refuses a byte with a bit outside kKnownFlags, and
// parse then refuses the whole cache, so a new bit must join that mask too.
constexpr std::uint8_t kKeptChecksum = 1;
constexpr std::uint8_t kKeptDigests = 2;
constexpr std::uint8_t kInZip = 4;
constexpr std::uint8_t kKnownFlags = kKeptChecksum | kKeptDigests | kInZip;
// In nanoseconds, as are the times of entries.
constexpr std::int64_t kDay = 24LL * 3600 * 1'000'000'000;

// An empty span gives zlib's starting value, 0.
std::uint32_t crc_of(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a 32-bit length, so a long cache goes in pieces.
    constexpr std::size_t kPiece = 1U << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t piece = std::min(kPiece, bytes.size() - at);
        // Passing the running value back in gives the same CRC-32 as one call over all the bytes.
        crc = crc32(crc, bytes.data() + at, static_cast<uInt>(piece));
    }
    return static_cast<std::uint32_t>(crc);
}

// The order of the file and of lookups: by path, then a file before its members, by name.
auto image_of(const CacheKey& key) {
    // The tuple holds references into the key, so it must not outlive it. False sorts below true,
    // which puts a file before its members.
    return std::tie(key.path, key.in_zip, key.member);
}

// Stamps, sizes and CRC-32s take no part, so two entries that differ only there count as the same
// image. parse refuses a file in another order, so a change here makes existing caches unreadable.
bool before(const CacheEntry& a, const CacheEntry& b) {
    return image_of(a.key) < image_of(b.key);
}

// Appends fixed-width fields to a vector that the caller owns and that must outlive the writer.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value) { little(value, 2); }
    void u32(std::uint32_t value) { little(value, 4); }
    void u64(std::uint64_t value) { little(value, 8); }
    void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
    void bytes(std::span<const std::uint8_t> value) {
        for (const std::uint8_t byte : value) out_.push_back(byte);
    }
    void text(std::string_view value) {
        u16(static_cast<std::uint16_t>(value.size()));
        for (const char c : value) out_.push_back(static_cast<std::uint8_t>(c));
    }

private:
    void little(std::uint64_t value, int count) {
        // The lowest byte goes first whatever the host's byte order: 0x1234 with a count of 2
        // becomes 0x34, 0x12.
        for (int i = 0; i < count; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    std::vector<std::uint8_t>& out_;
};

// Reads fields in order; once a field would pass the end, every later read fails too.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    // Lets parse refuse bytes left over after the last entry.
    bool at_end() const { return at_ == bytes_.size(); }

    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::uint64_t u64() { return little(8); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    template <std::size_t N>
    void bytes(std::array<std::uint8_t, N>& into) {
        // take has already moved past the field, which therefore starts N bytes before at_. On
        // failure the array keeps its old content.
        if (!take(N)) return;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_ - N), N, into.begin());
    }
    void text(std::string& into) {
        // A length that cannot be read comes back as 0, but take then fails as well because ok_ is
        // already false, so the string is left alone.
        const std::size_t length = u16();
        if (!take(length)) return;
        const auto* start = bytes_.data() + (at_ - length);
        into.assign(reinterpret_cast<const char*>(start), length);
    }

private:
    bool take(std::size_t count) {
        // Comparing with what is left, rather than adding count to at_, cannot overflow, and at_
        // never passes the size, so the subtraction does not wrap.
        if (!ok_ || bytes_.size() - at_ < count) {
            ok_ = false;
            return false;
        }
        at_ += count;
        return true;
    }
    std::uint64_t little(std::size_t count) {
        // A failed read gives 0, so callers can read a whole run of fields and ask ok() once at
        // the end.
        if (!take(count)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value |= static_cast<std::uint64_t>(bytes_[at_ - count + i]) << (8 * i);
        }
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The order and widths here are the file format, and read_entry must mirror them exactly. Any
// change calls for a new kCacheVersion, since parse tells formats apart by that number alone.
void write_entry(Writer& out, const CacheEntry& entry) {
    const CacheKey& key = entry.key;
    const ImageFindings& found = entry.found;
    out.text(key.path);
    out.text(key.member);
    out.u8(static_cast<std::uint8_t>((found.checked ? kKeptChecksum : 0) |
                                     (found.digested ? kKeptDigests : 0) |
                                     (key.in_zip ? kInZip : 0)));
    out.u64(key.stamp.identity.volume);
    out.u64(key.stamp.identity.index_high);
    out.u64(key.stamp.identity.index_low);
    out.u64(key.stamp.size);
    out.i64(key.stamp.modified);
    out.i64(key.stamp.changed);
    out.u32(key.member_crc32);
    out.u64(key.member_packed);
    out.u64(key.member_size);
    out.i64(entry.made);
    out.i64(entry.used);
    out.i64(found.length);
    out.u8(static_cast<std::uint8_t>(found.checksum.status));
    out.u32(found.checksum.computed.crc1);
    out.u32(found.checksum.computed.crc2);
    out.u32(found.digests.crc32);
    out.bytes(found.digests.md5);
    out.bytes(found.digests.sha1);
}

// Reads every field before judging any of them. When it returns false the entry may be partly
// filled, which does no harm because parse then drops the whole list.
bool read_entry(Reader& in, CacheEntry& entry) {
    CacheKey& key = entry.key;
    ImageFindings& found = entry.found;
    in.text(key.path);
    in.text(key.member);
    const std::uint8_t flags = in.u8();
    found.checked = (flags & kKeptChecksum) != 0;
    found.digested = (flags & kKeptDigests) != 0;
    key.in_zip = (flags & kInZip) != 0;
    key.stamp.identity.volume = in.u64();
    key.stamp.identity.index_high = in.u64();
    key.stamp.identity.index_low = in.u64();
    key.stamp.size = in.u64();
    key.stamp.modified = in.i64();
    key.stamp.changed = in.i64();
    key.member_crc32 = in.u32();
    key.member_packed = in.u64();
    key.member_size = in.u64();
    entry.made = in.i64();
    entry.used = in.i64();
    found.length = in.i64();
    // Kept as a raw byte so that the range test at the end sees the stored number and not an enum
    // value.
    const std::uint8_t status = in.u8();
    found.checksum.computed.crc1 = in.u32();
    found.checksum.computed.crc2 = in.u32();
    found.digests.crc32 = in.u32();
    in.bytes(found.digests.md5);
    in.bytes(found.digests.sha1);
    found.checksum.status = static_cast<ChecksumStatus>(status);
    // A field no writer of this version makes tells a file that is not such a cache.
    return in.ok() && (flags & ~kKnownFlags) == 0 &&
           status <= static_cast<std::uint8_t>(ChecksumStatus::NoChecksum) && !key.path.empty() &&
           (key.in_zip || key.member.empty()) && found.length >= 0 && entry.made >= 0 &&
           entry.used >= 0;
}

} // namespace

// Tells whether what was kept still describes the image: same place, same stamp, same member data.
// Both file times must also lie at least kRacyNanoseconds before the entry was made, because a
// file changed around the moment it was read could change once more and still show the same time.
bool entry_holds(const CacheEntry& entry, const CacheKey& key) {
    const CacheKey& kept = entry.key;
    return image_of(kept) == image_of(key) && kept.stamp == key.stamp &&
           kept.member_crc32 == key.member_crc32 && kept.member_packed == key.member_packed &&
           kept.member_size == key.member_size &&
           key.stamp.modified <= entry.made - kRacyNanoseconds &&
           key.stamp.changed <= entry.made - kRacyNanoseconds;
}

// Gives no key when the path cannot be made absolute or the open file gives no stamp. For a plain
// file the member fields keep their defaults, and read_entry insists on an empty member name
// there.
std::optional<CacheKey> image_cache_key(const std::string& path, std::FILE* file,
                                        const ZipMember* member) {
    CacheKey key;
    key.path = n64tools::absolute_path(path.c_str());
    if (key.path.empty() || !n64tools::file_stamp(file, key.stamp)) return std::nullopt;
    if (member != nullptr) {
        key.in_zip = true;
        key.member = member->name;
        key.member_crc32 = member->crc32;
        key.member_packed = member->packed;
        key.member_size = member->size;
    }
    return key;
}

// Builds the entry to keep after an image was read. New findings win, and known only fills what
// this read left out: a run that worked out just the checksum keeps the digests of an earlier run.
// The caller must pass a known entry that still holds for this key.
std::optional<CacheEntry> entry_of_read(CacheKey key, std::int64_t made, const CacheEntry* known,
                                        const ImageFindings& found) {
    CacheEntry entry;
    entry.key = std::move(key);
    entry.made = made;
    entry.used = made;
    entry.found = found;
    if (known != nullptr && !found.checked && known->found.checked) {
        entry.found.checked = true;
        entry.found.checksum = known->found.checksum;
    }
    if (known != nullptr && !found.digested && known->found.digested) {
        entry.found.digested = true;
        entry.found.digests = known->found.digests;
    }
    // Compared with its own key, the entry can fail only on the time margin, so an image changed
    // too recently is not kept.
    if (!entry_holds(entry, entry.key)) return std::nullopt;
    return entry;
}

// Accepts the whole file or nothing: the old entries go first, and the new ones are moved in after
// the last check, so a refusal leaves no entries to find. What the run learned is not touched.
bool ImageCache::parse(std::span<const std::uint8_t> bytes) {
    entries_.clear();
    taken_.clear();
    // Preamble and trailer make 8 + 4 + 4 + 4 = 20 bytes, the exact size of a cache without
    // entries. A shorter file would make the spans below invalid.
    if (bytes.size() < kPreambleSize + kTrailerSize) return false;
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kTrailerSize);
    Reader trailer(bytes.last(kTrailerSize));
    // Checked before any field is interpreted, so a cut or damaged file stops here.
    if (crc_of(body) != trailer.u32()) return false;
    Reader in(body);
    std::array<std::uint8_t, kMagic.size()> magic{};
    in.bytes(magic);
    const std::uint32_t version = in.u32();
    const std::uint32_t count = in.u32();
    if (magic != kMagic || version != kCacheVersion || count > kCacheMostEntries) return false;
    // Each entry takes more bytes than this, so a count that the file cannot hold is refused
    // before anything is made for it.
    constexpr std::size_t kLeastEntrySize = 100;
    // A body of 1,000 bytes allows a count of 10 at most. The fields ahead of the MD5 digest alone
    // take 110 bytes even with empty texts, so no genuine count is refused.
    if (count > body.size() / kLeastEntrySize) return false;
    std::vector<CacheEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Sorted without repeats, as every writer leaves them, so that a lookup is a search.
        if (!read_entry(in, entries[i]) || (i > 0 && !before(entries[i - 1], entries[i]))) {
            return false;
        }
    }
    if (!in.at_end()) return false;
    entries_ = std::move(entries);
    // Runs parallel to entries_, by index. Zero means not used in this run.
    taken_.assign(entries_.size(), 0);
    return true;
}

// The binary search needs only the three fields that order the list; entry_holds then decides
// whether the entry is still current. The pointer leads into entries_ and lasts until the next
// parse.
const CacheEntry* ImageCache::find(const CacheKey& key) const {
    CacheEntry probe;
    probe.key.path = key.path;
    probe.key.in_zip = key.in_zip;
    probe.key.member = key.member;
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), probe, before);
    if (found == entries_.end() || !entry_holds(*found, key)) return nullptr;
    return &*found;
}

// The entry must be one that find returned from this same cache, as its index is worked out from
// its address.
void ImageCache::took(const CacheEntry& entry, std::int64_t now) {
    const auto index = static_cast<std::size_t>(&entry - entries_.data());
    taken_[index] = now;
    // A use alone is worth a rewrite only if the stored one is over a day old: an entry last used
    // 25 hours ago marks the cache changed, one used 3 hours ago does not.
    if (entry.used < now - kDay) changed_ = true;
}

// Kept apart from entries_, so pointers from find stay valid; find does not see these entries
// during the run.
void ImageCache::learned(CacheEntry entry) {
    learned_.push_back(std::move(entry));
    changed_ = true;
}

// Leaves the cache itself as it is and works on copies. Learned entries are added newest first, so
// if an image was learned twice the later one is kept.
void ImageCache::serialize(std::vector<std::uint8_t>& out, std::int64_t now,
                           std::size_t most_entries) const {
    std::vector<CacheEntry> all;
    all.reserve(entries_.size() + learned_.size());
    // What the run learned comes first and, being stable-sorted, wins over what was read.
    for (auto entry = learned_.rbegin(); entry != learned_.rend(); ++entry) all.push_back(*entry);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        all.push_back(entries_[i]);
        // The later of the stored use and this run's; an entry not used now has 0 in taken_ and
        // keeps its stored time.
        all.back().used = std::max(entries_[i].used, taken_[i]);
    }
    std::stable_sort(all.begin(), all.end(), before);
    // unique keeps the first of each group of equals, hence the stable sort before it.
    all.erase(std::unique(all.begin(), all.end(),
                          [](const CacheEntry& a, const CacheEntry& b) {
                              return image_of(a.key) == image_of(b.key);
                          }),
              all.end());
    // Expired entries go before the limit is applied, so they take no place from live ones.
    std::erase_if(
        all, [&](const CacheEntry& entry) { return entry.used < now - kCacheExpiryNanoseconds; });
    // parse refuses a count above kCacheMostEntries, so a caller's limit must not be higher than
    // that.
    if (all.size() > most_entries) {
        // The most recently used stay, back in the order of the file.
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(most_entries),
                         all.end(),
                         [](const CacheEntry& a, const CacheEntry& b) { return a.used > b.used; });
        // nth_element has gathered the latest used in front, but in no particular order, so they
        // must be sorted again for parse to accept them.
        all.resize(most_entries);
        std::sort(all.begin(), all.end(), before);
    }

    out.clear();
    Writer writer(out);
    writer.bytes(kMagic);
    writer.u32(kCacheVersion);
    writer.u32(static_cast<std::uint32_t>(all.size()));
    for (const CacheEntry& entry : all) write_entry(writer, entry);
    // The sum is worked out before u32 appends anything, so it covers all bytes up to the trailer
    // and not the trailer itself.
    writer.u32(crc_of(out));
}

// Absent means there is nothing to read and is no cause for a message. NotCache covers a file that
// is too long, cannot be opened or read, or is refused by parse.
CacheState load_image_cache(const char* path, ImageCache& cache) {
    // A folder or a device in the cache's place holds no cache; the write then tells why it
    // is not replaced.
    if (!n64tools::is_regular_file(path)) return CacheState::Absent;
    // No writer makes a cache this long; reading one whole would take the memory of the run.
    constexpr std::int64_t kLongestCache = std::int64_t{1} << 30;
    if (n64tools::regular_file_length(path) > kLongestCache) return CacheState::NotCache;
    // Shared, so that another run may rename its cache over this one while it is read.
    std::FILE* file = n64tools::open_shared_for_reading(path);
    if (file == nullptr) return CacheState::NotCache;
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> block{};
    // Starts at 1 only to enter the loop. fread gives 0 both at the end and on an error, which
    // ferror then tells apart.
    for (std::size_t got = 1; got != 0;) {
        got = std::fread(block.data(), 1, block.size(), file);
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed && cache.parse(bytes) ? CacheState::Loaded : CacheState::NotCache;
}

// Returns true only once the new file has taken its place; otherwise reason says why not. The
// content is written through SafeWrite and committed last.
bool save_image_cache(const char* path, const ImageCache& cache, std::int64_t now,
                      const char* program, bool make_folders, std::string& reason) {
    // A folder or a device in the cache's place is left as it is: a rename would replace it.
    if (n64tools::path_exists(path) && !n64tools::is_regular_file(path)) {
        reason = "not a regular file";
        return false;
    }
    if (make_folders) {
        // Cuts the path back to its last separator: a/b/images leaves a/b/. A bare file name
        // leaves nothing, and then no folder is made.
        std::string folder = path;
        while (!folder.empty() && !n64tools::is_path_separator(folder.back())) folder.pop_back();
        if (!folder.empty() && !n64tools::make_folders(folder.c_str(), reason)) return false;
    }
    std::vector<std::uint8_t> bytes;
    cache.serialize(bytes, now);
    n64tools::SafeWrite file;
    if (!file.create(path, program, reason) || !file.write(bytes, reason)) return false;
    return file.commit(n64tools::Replace::Always, nullptr, reason) == n64tools::CommitResult::Done;
}

std::string default_image_cache() {
    return n64tools::user_cache_file("n64tools/images");
}

// An empty result means that the run uses no cache, and open_run_cache and close_run_cache then do
// nothing. The none option wins over a named file.
std::string run_cache_file(const char* named, bool none, bool needed) {
    if (none || !needed) return {};
    return named != nullptr ? named : default_image_cache();
}

void open_run_cache(const std::string& file, const char* program, ImageCache& cache,
                    std::string& message) {
    message.clear();
    if (file.empty() || load_image_cache(file.c_str(), cache) != CacheState::NotCache) return;
    message = std::string(program) + ": " + file + ": not a cache of this version, made anew\n";
    // Has close_run_cache replace the unusable file even if the run learns nothing.
    cache.set_changed();
}

// Folders are made only for the default place; the folder of a file that the user named must exist
// already. A failed write gives a message and no other sign.
void close_run_cache(const std::string& file, bool named, const char* program,
                     const ImageCache& cache, std::int64_t now, std::string& message) {
    message.clear();
    std::string reason;
    if (file.empty() || !cache.changed() ||
        save_image_cache(file.c_str(), cache, now, program, !named, reason)) {
        return;
    }
    message = std::string(program) + ": cannot write " + file + ": " + reason + "\n";
}

// entry_holds compares this clock with file times, so both must count nanoseconds from the same
// epoch.
std::int64_t cache_clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace n64rom
