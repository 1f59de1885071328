#include "romfix/run.hpp"

#include "romfix/convert.hpp"
#include "romfix/image_stream.hpp"
#include "romfix/names.hpp"
#include "romfix/titles.hpp"

#include "n64rom/archive.hpp"
#include "n64rom/boot_code.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/image_cache.hpp"
#include "n64rom/rom_header.hpp"
#include "n64rom/torrentzip.hpp"
#include "n64tools/files.hpp"
#include "n64tools/folders.hpp"
#include "n64tools/ordered_pool.hpp"
#include "n64tools/processors.hpp"
#include "n64tools/progress.hpp"
#include "n64tools/safe_write.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The run in four stages: list every operand (folders walked, archives opened), decide in operand
// order what each image becomes and where (every claim on a path made before anything is
// written), write the new images in parallel, and report each image in operand order.

namespace romfix {

namespace {

using n64rom::FileSource;
using n64rom::kTooLargeForZip;

// The least length that a zip cannot state.
constexpr std::uint64_t kZipLimit = std::uint64_t{1} << 32;

// ---- List: the images of the operands ------------------------------------------------------

enum class ItemKind {
    File,       // a loose image
    Gzip,       // the image of a gzip file
    Member,     // a member of a zip archive
    Refused,    // an archive, a member or a kind of archive that is not read
    ArchiveEnd, // after a zip archive's members: a named one without an image fails
};

// An image of the run: a named file, or a file found under a named folder; or an image inside
// such a file when it is an archive.
struct Item {
    std::string path;     // as the messages name it: ARCHIVE#MEMBER for a member
    std::string relative; // of the file below its named folder, or its file name
    bool in_folder = false;
    ItemKind kind = ItemKind::File;
    std::string file{};            // the file that holds the image
    std::size_t archive = 0;       // of a Member, a refused member and an ArchiveEnd
    std::size_t member = SIZE_MAX; // in its archive
    std::string reason{};          // of Refused
    bool regular = false;          // the file can be read again: no pipe

    bool in_archive() const { return kind == ItemKind::Gzip || kind == ItemKind::Member; }
};

// A zip archive of the run: its members, and how many of them gave a line.
struct Archive {
    std::vector<n64rom::ZipMember> members;
    std::size_t reported = 0;
};

// Every folder is listed before any image is written, so no new image is taken as one.
class Listing {
public:
    Listing(const Options& options, std::FILE* err) : options_(options), err_(err) {}

    // False when a folder had a path that could not be read, which is reported.
    bool list(std::span<char* const> images) {
        bool all_read = true;
        std::vector<n64tools::FoundFile> found;
        std::vector<std::string> unreadable;
        for (const char* image : images) {
            if (!n64tools::is_directory(image)) {
                const std::string_view path = image;
                add({std::string(path), std::string(path.substr(name_start(path))), false});
                continue;
            }
            n64tools::list_regular_files(image, found, unreadable);
            for (const std::string& path : unreadable) {
                std::fprintf(err_, "romfix: %s: cannot read\n", path.c_str());
                all_read = false;
            }
            for (n64tools::FoundFile& file : found) {
                add({std::move(file.path), std::move(file.relative), true});
            }
        }
        return all_read;
    }

    std::vector<Item> items;
    std::vector<Archive> archives;

private:
    // A file by its content: a loose image, a gzip file, or a zip archive as the members that
    // may hold an image; a 7z or RAR file or a damaged zip is refused, and so is a zip that
    // holds more than one image's member when -i would replace it.
    void add(Item item) {
        item.file = item.path;
        item.regular = n64tools::is_regular_file(item.file.c_str());
        // A pipe is read once, by the writing itself.
        std::FILE* file = item.regular ? n64rom::open_image(item.file.c_str()) : nullptr;
        if (file == nullptr) {
            items.push_back(std::move(item));
            return;
        }
        n64rom::FileContents contents = n64rom::read_file_contents(file);
        const bool more_than_one = options_.in_place && contents.kind == n64rom::FileKind::Zip &&
                                   contents.refusal == nullptr && !holds_one_member(file);
        std::fclose(file);
        if (contents.refusal != nullptr || more_than_one) {
            item.kind = ItemKind::Refused;
            item.reason = more_than_one ? "holds more than its image (-i replaces an archive of "
                                          "one image)"
                                        : contents.refusal;
            items.push_back(std::move(item));
            return;
        }
        switch (contents.kind) {
        case n64rom::FileKind::Gzip:
            item.kind = ItemKind::Gzip;
            items.push_back(std::move(item));
            return;
        case n64rom::FileKind::Zip:
            break;
        default:
            items.push_back(std::move(item));
            return;
        }
        Archive archive;
        archive.members = std::move(contents.members);
        item.archive = archives.size();
        for (std::size_t i = 0; i < archive.members.size(); ++i) {
            const n64rom::ZipMember& member = archive.members[i];
            Item image = item;
            image.path = item.file + "#" + member.name;
            image.member = i;
            image.reason = n64rom::member_refusal(member);
            image.kind = image.reason.empty() ? ItemKind::Member : ItemKind::Refused;
            items.push_back(std::move(image));
        }
        item.kind = ItemKind::ArchiveEnd;
        items.push_back(std::move(item));
        archives.push_back(std::move(archive));
    }

    // Every entry counts here, folders and short members too: -i removes the archive whole.
    static bool holds_one_member(std::FILE* file) {
        std::vector<n64rom::ZipMember> all;
        return n64rom::read_zip_directory(file, n64tools::file_length(file), all) &&
               all.size() == 1;
    }

    const Options& options_;
    std::FILE* err_;
};

// ---- Decide: what each image becomes, and where ----------------------------------------------

// An image of the run opened for reading, as its kind reads it.
class OpenImage {
public:
    explicit OpenImage(std::FILE* file) : file_(file) {}
    OpenImage(const OpenImage&) = delete;
    OpenImage& operator=(const OpenImage&) = delete;
    ~OpenImage() { close(); }

    // Nothing when the file cannot be opened. With `keyed`, the image's key in the image cache
    // is taken from the open file, at a moment before it is read.
    static std::unique_ptr<OpenImage> open(const Item& item, const std::vector<Archive>& archives,
                                           bool keyed = false) {
        const std::int64_t made = keyed ? n64rom::cache_clock() : 0;
        std::FILE* file = n64rom::open_image(item.file.c_str());
        if (file == nullptr) return nullptr;
        auto image = std::make_unique<OpenImage>(file);
        if (keyed) {
            image->made = made;
            image->key = n64rom::image_cache_key(item.file, file,
                                                 item.kind == ItemKind::Member
                                                     ? &archives[item.archive].members[item.member]
                                                     : nullptr);
        }
        if (item.kind == ItemKind::File) {
            image->source_ = &image->loose_.emplace(file);
            image->file_ = nullptr; // the source owns it
        } else if (item.kind == ItemKind::Gzip) {
            image->source_ = &image->gzip_.emplace(file);
        } else {
            image->source_ =
                &image->member_.emplace(file, archives[item.archive].members[item.member]);
        }
        return image;
    }

    ImageSource& source() { return *source_; }

    // Closed before the new file is renamed into place: Windows renames no file over one that
    // is open, and the new file may take this one's name.
    void close() {
        if (loose_) loose_->close();
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

    n64rom::ImageHead head; // a pipe's source serves it again once
    std::optional<n64rom::CacheKey> key;
    std::int64_t made = 0;

private:
    std::FILE* file_;
    std::optional<FileSource> loose_;
    std::optional<n64rom::GzipSource> gzip_;
    std::optional<n64rom::ZipMemberSource> member_;
    ImageSource* source_ = nullptr;
};

enum class Verdict {
    Skip,         // no image, and nothing to say: a save beside the images of a folder
    Refuse,       // `reason` says why
    Unchanged,    // the image is its own new image
    Write,        // to be written at `new_path`
    AlreadyThere, // `new_path` holds the new image already
    Written,      // written, or found writable by a dry run
};

// What the run makes of one image, filled by each stage in turn.
struct Plan {
    Verdict verdict = Verdict::Skip;
    std::string reason;
    NewImage image;
    bool changes = false;            // the new image differs from the image
    std::string name;                // of the new loose image, which a zip's member takes
    std::string new_path;            // of the new file
    bool own = false;                // the new path leads to the image's own file
    bool same_name = false;          // the new path is the image's path, in any spelling
    bool check_first = false;        // something is at `new_path`, which may hold the new image
    std::unique_ptr<OpenImage> kept; // a pipe, read once from its head on
    // For the image cache: the entry that -n's look-up took, or what its read found.
    const n64rom::CacheEntry* cache_taken = nullptr;
    std::optional<n64rom::CacheEntry> cache_learned;

    void refuse(std::string why) {
        verdict = Verdict::Refuse;
        reason = std::move(why);
        kept.reset();
    }
};

// What one thread reads with: a block for the image, one for a file that it is held against
// (made at the first), and the digests of -n's look-up; each thread's own, so that memory grows
// with the processors and never with the images.
struct Scratch {
    explicit Scratch(const Options& options) {
        if (options.rename) titles = std::make_unique<TitleBooks::Reader>();
    }
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kStreamBlock);
    std::vector<std::uint8_t> other;
    std::unique_ptr<TitleBooks::Reader> titles;
};

// Reads what an image is, on any thread: its header, checksum and name. The image cache, when
// the run has one, stays unchanged while the images are inspected.
void inspect(const Options& options, const TitleBooks& titles, const n64rom::ImageCache* cache,
             const Item& item, const std::vector<Archive>& archives, Scratch& scratch, Plan& plan) {
    switch (item.kind) {
    case ItemKind::Refused:
        plan.refuse(item.reason);
        return;
    case ItemKind::ArchiveEnd:
        return;
    case ItemKind::File:
    case ItemKind::Gzip:
    case ItemKind::Member:
        break;
    }
    std::unique_ptr<OpenImage> opened =
        OpenImage::open(item, archives, cache != nullptr && options.rename);
    if (!opened) return plan.refuse("not found");
    ImageSource& source = opened->source();
    n64rom::ImageHead& head = opened->head;
    head.count = source.read_head(head.bytes);
    head.length = source.length();
    if (source.failed()) return plan.refuse(source.failure());
    n64rom::RomHeaderInfo info;
    if (n64rom::read_rom_header(head.image(), info) < 0) {
        // Saves and text files beside the images of a folder or inside an archive are skipped
        // without a word.
        if (!item.in_folder && item.kind != ItemKind::Member) plan.refuse("not a N64 ROM");
        return;
    }
    if (options.in_place && !item.in_folder && n64tools::is_symbolic_link(item.file.c_str())) {
        return plan.refuse("is a symbolic link (name the file itself for -i)");
    }
    NewImage& image = plan.image;
    image.from = info.byte_order;
    image.to = options.to.value_or(info.byte_order);
    image.length = info.size;
    const n64rom::ChecksumWords stored{info.crc1, info.crc2};
    n64rom::ChecksumWords words = stored;
    if (options.fix_checksum) {
        const std::optional<n64rom::NamedChip> chip = n64rom::identify_chip(head.image(), info);
        switch (compute_checksum(source, info, chip, head.image().head,
                                 std::span<std::uint8_t, n64rom::kChecksumBlock>(
                                     scratch.buffer.data(), n64rom::kChecksumBlock),
                                 words)) {
        case ChecksumCheck::UnknownChip:
            return plan.refuse("unknown boot chip, checksum not fixed");
        case ChecksumCheck::OwnBootCode:
            return plan.refuse("boot code of its own, checksum not fixed");
        case ChecksumCheck::NoChecksum:
            return plan.refuse("no known checksum for " +
                               std::string(n64rom::chip_name(chip->chip)));
        case ChecksumCheck::Short:
            return plan.refuse("shorter than " +
                               std::to_string(n64rom::checked_end(chip->chip, info.entry_point)) +
                               " bytes");
        case ChecksumCheck::ReadError:
            return plan.refuse(source.failure());
        case ChecksumCheck::Computed:
            break;
        }
        image.checksum = words;
    }
    plan.changes =
        image.from != image.to || !(words.crc1 == stored.crc1 && words.crc2 == stored.crc2);
    if (options.zip && image.length >= 0 && static_cast<std::uint64_t>(image.length) >= kZipLimit) {
        return plan.refuse(kTooLargeForZip);
    }

    if (options.rename) {
        const n64rom::SettingsKey key{
            words.crc1, words.crc2,
            static_cast<std::uint32_t>(info.country_code < 0 ? 0xFF : info.country_code)};
        // The cache keeps the sums of the image in the console's order, which the new image is
        // while its checksum words stay.
        TitleBooks::Known known;
        const n64rom::CacheEntry* entry = nullptr;
        const bool keep = opened->key && titles.has_dat() && words == stored;
        if (keep) {
            entry = cache->find(*opened->key);
            if (entry != nullptr) known.found = &entry->found;
        }
        std::string title;
        const TitleBooks::Result found =
            titles.find(source, image, key, *scratch.titles, keep ? &known : nullptr, title);
        if (keep && known.learned) {
            plan.cache_learned =
                n64rom::entry_of_read(std::move(*opened->key), opened->made, entry, *known.learned);
        } else if (keep) {
            plan.cache_taken = entry;
        }
        if (found == TitleBooks::Result::ReadError) return plan.refuse(source.failure());
        std::optional<std::string> file_name;
        if (found == TitleBooks::Result::Found) file_name = title_file_name(title, image.to);
        if (!file_name) return plan.refuse("no name in the DAT or database");
        plan.name = std::move(*file_name);
    } else if (item.kind == ItemKind::Member) {
        const std::optional<std::string> last =
            member_file_name(archives[item.archive].members[item.member].name);
        if (!last) return plan.refuse("no file name in the member's name");
        plan.name = file_name_in_order(*last, image.to);
    } else if (item.kind == ItemKind::Gzip) {
        plan.name = file_name_in_order(
            gzip_image_name(item.relative.substr(name_start(item.relative))), image.to);
    } else {
        plan.name = file_name_in_order(item.relative.substr(name_start(item.relative)), image.to);
    }
    plan.verdict = Verdict::Write;
    // A pipe cannot be opened again for the write.
    if (!item.regular) plan.kept = std::move(opened);
}

// The image that the run gave a path, by writing a new image there, by leaving it alone or by
// removing it.
struct Claim {
    std::string image;
    bool written = false;
};

// The paths of the run, claimed in operand order, so that no two images take one path and no
// image is read from a path that the run writes or removes.
class Claims {
public:
    // The earlier claim on `path`, by its normalised text or, for a written image, by the file
    // it leads to; looked up in tables, so that a large folder costs no comparison of every pair.
    const Claim* of(const std::string& path, bool written_only) const {
        const auto by_path = paths_.find(normalised_path(path));
        if (by_path != paths_.end() && (!written_only || claims_[by_path->second].written)) {
            return &claims_[by_path->second];
        }
        n64tools::FileIdentity identity;
        if (files_.empty() || !n64tools::file_identity(path.c_str(), identity)) return nullptr;
        const auto by_file = files_.find(identity);
        return by_file == files_.end() ? nullptr : &claims_[by_file->second];
    }

    // A written path that leads to a file now is that file's claim too (another spelling of it
    // on a file system that ignores case, a hard link); a removed one is claimed by its name.
    void add(const std::string& path, const Item& item, bool written, bool by_file) {
        claims_.push_back({item.path, written});
        paths_.emplace(normalised_path(path), claims_.size() - 1);
        n64tools::FileIdentity identity;
        if (by_file && written && n64tools::file_identity(path.c_str(), identity)) {
            files_.emplace(identity, claims_.size() - 1);
        }
    }

private:
    std::vector<Claim> claims_;
    std::unordered_map<std::string, std::size_t> paths_;  // by normalised path
    std::map<n64tools::FileIdentity, std::size_t> files_; // by the file written over
};

// The new image's folder as printed, "." for none: where the temporary file goes.
std::string folder_of(const std::string& path) {
    std::size_t end = name_start(path);
    if (end == 0) return ".";
    while (end > 1 && n64tools::is_path_separator(path[end - 1])) --end;
    return path.substr(0, end);
}

std::string new_path_of(const Options& options, const Item& item, const std::string& name) {
    if (options.output_dir == nullptr) return item.file.substr(0, name_start(item.file)) + name;
    std::string path = options.output_dir;
    if (path.empty() || !n64tools::is_path_separator(path.back())) path += '/';
    if (item.in_folder) path.append(item.relative.substr(0, name_start(item.relative)));
    return path + name;
}

// Why a new path that leads to the image's own file is not written over without -i.
std::string own_refusal(const Item& item) {
    return item.in_archive() ? "is the archive itself (use -i)" : "is the image itself (use -i)";
}

// Decides, in operand order, where an inspected image goes and whether it may.
class Decision {
public:
    Decision(const Options& options, std::vector<Archive>& archives)
        : options_(options), archives_(archives) {}

    void decide(const Item& item, Plan& plan) {
        if (item.kind == ItemKind::ArchiveEnd) {
            if (!item.in_folder && archives_[item.archive].reported == 0) {
                plan.refuse("no image in the archive");
            }
            return;
        }
        // A file that this run writes or removes is no image of it, even when a folder listed
        // it before.
        if (item.kind != ItemKind::Refused) {
            if (const Claim* earlier = claims_.of(item.file, true)) {
                plan.refuse("same path as " + earlier->image);
            }
        }
        if (plan.verdict == Verdict::Write) place(item, plan);
        if (item.member != SIZE_MAX && plan.verdict != Verdict::Skip) {
            ++archives_[item.archive].reported;
        }
    }

private:
    void place(const Item& item, Plan& plan) {
        plan.new_path =
            new_path_of(options_, item, options_.zip ? zip_file_name(plan.name) : plan.name);
        const std::string& new_path = plan.new_path;
        plan.same_name = normalised_path(new_path) == normalised_path(item.file);
        plan.own = plan.same_name || n64tools::same_file(new_path.c_str(), item.file.c_str());
        if (const Claim* earlier = claims_.of(new_path, false)) {
            return plan.refuse("same path as " + earlier->image);
        }
        if (plan.own && !item.in_archive() && !options_.zip && !plan.changes) {
            claims_.add(new_path, item, false, false);
            plan.verdict = Verdict::Unchanged;
            return;
        }
        // Only a zip can be its own new file already; any other own file is written anew.
        plan.check_first = options_.zip ? n64tools::path_exists(new_path.c_str())
                                        : !plan.own && n64tools::path_exists(new_path.c_str());
        if (plan.own && !options_.in_place && !plan.check_first) {
            return plan.refuse(own_refusal(item));
        }
        claims_.add(new_path, item, true, true);
        if (options_.in_place && !plan.own) claims_.add(item.file, item, true, false);
    }

    const Options& options_;
    std::vector<Archive>& archives_;
    Claims claims_;
};

// ---- Write: the new images, on every processor ----------------------------------------------

class SafeSink final : public ImageSink {
public:
    explicit SafeSink(n64tools::SafeWrite& file) : file_(file) {}
    bool write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        return file_.write(bytes, reason);
    }

private:
    n64tools::SafeWrite& file_;
};

// Deflates the new image into a TorrentZip as it comes.
class ZipSink final : public ImageSink {
public:
    explicit ZipSink(n64rom::TorrentZipWriter& zip) : zip_(zip) {}
    bool write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        return zip_.add(bytes, reason);
    }

private:
    n64rom::TorrentZipWriter& zip_;
};

// Where the null sink of a dry run puts nothing: the image is still read and checked.
class NoSink final : public ImageSink {
public:
    bool write(std::span<const std::uint8_t>, std::string&) override { return true; }
};

// Holds the new image against the bytes of another source as it comes.
class SameSink final : public ImageSink {
public:
    SameSink(ImageSource& other, std::span<std::uint8_t> buffer) : other_(other), buffer_(buffer) {}
    bool write(std::span<const std::uint8_t> bytes, std::string& /*reason*/) override {
        while (!bytes.empty()) {
            const std::span<std::uint8_t> into =
                buffer_.first(std::min(buffer_.size(), bytes.size()));
            if (other_.read(into) != into.size() || other_.failed() ||
                std::memcmp(into.data(), bytes.data(), into.size()) != 0) {
                differs = true;
                return false;
            }
            bytes = bytes.subspan(into.size());
        }
        return true;
    }
    // The other source has nothing more, and a zip member's CRC-32 was checked at its end.
    bool ended() {
        std::array<std::uint8_t, 1> more{};
        return other_.read(more) == 0 && !other_.failed();
    }
    bool differs = false;

private:
    ImageSource& other_;
    std::span<std::uint8_t> buffer_;
};

enum class Held { Same, Differs, ReadError };

class Writer {
public:
    Writer(const Options& options, const std::vector<Archive>& archives)
        : options_(options), archives_(archives) {}

    void write(const Item& item, Plan& plan, Scratch& scratch) const {
        if (plan.verdict != Verdict::Write) return;
        std::unique_ptr<OpenImage> opened =
            plan.kept ? std::move(plan.kept) : OpenImage::open(item, archives_);
        if (!opened) return plan.refuse("not found");
        ImageSource& source = opened->source();
        if (plan.check_first) {
            switch (holds_new_image(plan, source, scratch)) {
            case Held::Same:
                plan.verdict = Verdict::AlreadyThere;
                return;
            case Held::ReadError:
                return plan.refuse(source.failed() ? source.failure() : "read error");
            case Held::Differs:
                break;
            }
            if (plan.own && !options_.in_place) return plan.refuse(own_refusal(item));
            if (!plan.own && !options_.force) return plan.refuse("exists (use --force)");
        }
        if (options_.dry_run) {
            // An image inside an archive is read to its end, where the archive's CRC-32 and
            // sizes are checked, as the real run does.
            NoSink sink;
            std::string reason;
            if (item.in_archive() && stream_new_image(source, plan.image, sink, scratch.buffer,
                                                      reason) != StreamResult::Done) {
                return plan.refuse(source.failed() ? source.failure() : "read error");
            }
            plan.verdict = Verdict::Written;
            return;
        }
        write_file(item, plan, *opened, scratch);
    }

private:
    // Whether the file at the new path is the new image: the same bytes, or with -z a TorrentZip
    // of one member of the new image's name whose bytes inflate to it.
    Held holds_new_image(const Plan& plan, ImageSource& source, Scratch& scratch) const {
        const std::int64_t length = plan.image.length;
        n64rom::ZipMember member;
        if (options_.zip && !is_torrentzip_of(plan, member)) return Held::Differs;
        std::FILE* file = n64rom::open_image(plan.new_path.c_str());
        if (file == nullptr) return Held::Differs;
        std::optional<FileSource> loose;
        std::optional<n64rom::ZipMemberSource> inside;
        ImageSource* other = nullptr;
        if (options_.zip) {
            other = &inside.emplace(file, member);
        } else {
            other = &loose.emplace(file);
            file = nullptr; // the source owns it
            if (length >= 0 && other->length() != length) return Held::Differs;
        }
        scratch.other.resize(kStreamBlock);
        SameSink sink(*other, scratch.other);
        std::string reason;
        const StreamResult result =
            stream_new_image(source, plan.image, sink, scratch.buffer, reason);
        const bool same = result == StreamResult::Done && sink.ended();
        inside.reset();
        loose.reset();
        if (file != nullptr) std::fclose(file);
        if (result == StreamResult::ReadError) return Held::ReadError;
        return same ? Held::Same : Held::Differs;
    }

    // A TorrentZip of one member of the new image's name and length, told from its headers; its
    // bytes are then read on a stream of their own.
    static bool is_torrentzip_of(const Plan& plan, n64rom::ZipMember& member) {
        std::FILE* file = n64rom::open_image(plan.new_path.c_str());
        if (file == nullptr) return false;
        n64rom::TorrentZipMember zipped;
        const bool one = n64rom::read_torrentzip(file, n64tools::file_length(file), zipped);
        std::fclose(file);
        const std::int64_t length = plan.image.length;
        if (!one || zipped.name != plan.name || (length >= 0 && zipped.size != length)) {
            return false;
        }
        member = n64rom::zip_member(zipped);
        return true;
    }

    void write_file(const Item& item, Plan& plan, OpenImage& opened, Scratch& scratch) const {
        const std::string folder = folder_of(plan.new_path);
        std::string reason;
        if (options_.output_dir != nullptr && !n64tools::make_folders(folder.c_str(), reason)) {
            return plan.refuse("cannot write " + folder + ": " + reason);
        }
        n64tools::SafeWrite file;
        if (!file.create(plan.new_path.c_str(), "romfix", reason)) {
            return plan.refuse("cannot write " + folder + ": " + reason);
        }
        StreamResult result = StreamResult::Done;
        if (options_.zip) {
            n64rom::SafeZipOutput out(file);
            n64rom::TorrentZipWriter zip(out, plan.name);
            ZipSink sink(zip);
            result = stream_new_image(opened.source(), plan.image, sink, scratch.buffer, reason);
            if (result == StreamResult::Done && !zip.finish(reason)) {
                result = StreamResult::WriteError;
            }
        } else {
            SafeSink out(file);
            result = stream_new_image(opened.source(), plan.image, out, scratch.buffer, reason);
        }
        ImageSource& source = opened.source();
        const char* failure = source.failed() ? source.failure() : "read error";
        opened.close();
        if (result != StreamResult::Done) {
            file.abandon();
            // A gzip file's image tells its length only as it is read.
            if (reason == kTooLargeForZip) return plan.refuse(kTooLargeForZip);
            if (result == StreamResult::ReadError) return plan.refuse(failure);
            return plan.refuse("cannot write " + folder + ": " + reason);
        }
        // In place over its own name, the image keeps its mode; anything else is a new file.
        const n64tools::Replace replace =
            plan.own || options_.force ? n64tools::Replace::Always : n64tools::Replace::IfFree;
        switch (file.commit(replace, plan.own ? item.file.c_str() : nullptr, reason)) {
        case n64tools::CommitResult::Exists:
            return plan.refuse("exists (use --force)");
        case n64tools::CommitResult::Failed:
            return plan.refuse("cannot write " + folder + ": " + reason);
        case n64tools::CommitResult::Done:
            break;
        }
        plan.verdict = Verdict::Written;
    }

    const Options& options_;
    const std::vector<Archive>& archives_;
};

// ---- Report: one line for each image, in operand order ------------------------------------

class Report {
public:
    Report(const Options& options, std::FILE* out) : options_(options), out_(out) {}

    // Gives false when the image was not done.
    bool report(const Item& item, const Plan& plan, n64tools::Progress& progress) {
        switch (plan.verdict) {
        case Verdict::Skip:
            return true;
        case Verdict::Refuse:
            return refuse(item, plan.reason, progress);
        case Verdict::Unchanged:
            std::fprintf(out_, "%s: unchanged\n", item.path.c_str());
            return true;
        case Verdict::Write:
        case Verdict::Written:
        case Verdict::AlreadyThere:
            break;
        }
        const bool there = plan.verdict == Verdict::AlreadyThere;
        std::fprintf(out_, "%s -> %s%s\n", item.path.c_str(), plan.new_path.c_str(),
                     there ? " (already there)" : "");
        // A hard link of the image still names the old image; another case of its name on a file
        // system that ignores case names the new one.
        if (!options_.in_place || options_.dry_run || plan.same_name ||
            n64tools::same_file(item.file.c_str(), plan.new_path.c_str())) {
            return true;
        }
        std::string reason;
        if (n64tools::remove_file(item.file.c_str(), reason)) return true;
        return refuse(item,
                      (there ? "found " : "written ") + plan.new_path + ", not removed: " + reason,
                      progress);
    }

private:
    bool refuse(const Item& item, std::string_view reason, n64tools::Progress& progress) {
        std::string message = "romfix: ";
        message.append(item.path).append(": ").append(reason).append("\n");
        progress.message(message);
        return false;
    }

    const Options& options_;
    std::FILE* out_;
};

// What the run will read of an image, for the progress line: all of it to write it or to find
// it in the DAT, else its head, and the checked megabyte to check its checksum; a member of a
// zip archive counts the bytes that it inflates to.
std::uint64_t bytes_to_read(const Options& options, const Item& item,
                            const std::vector<Archive>& archives) {
    std::uint64_t whole = 0;
    if (item.kind == ItemKind::Member) {
        whole = archives[item.archive].members[item.member].size;
    } else if (item.kind == ItemKind::File || item.kind == ItemKind::Gzip) {
        // A gzip file tells its image's length only at its end: its own length stands in.
        const std::int64_t length = n64tools::regular_file_length(item.file.c_str());
        whole = length < 0 ? 0 : static_cast<std::uint64_t>(length);
    }
    if (!options.dry_run || (options.rename && options.dat != nullptr)) return whole;
    return std::min<std::uint64_t>(whole, options.fix_checksum ? n64rom::kCheckedEnd
                                                               : n64rom::kImageHeadSize);
}

// True when `path` is a file that the run reads (the DAT, the database or an image), which an
// image cache of that name would replace.
bool read_by_the_run(const std::string& path, const Options& options,
                     const std::vector<Item>& items) {
    const auto is = [&](const char* other) {
        return other != nullptr && n64tools::same_file(path.c_str(), other);
    };
    return is(options.dat) || is(options.rdb) ||
           std::any_of(items.begin(), items.end(),
                       [&](const Item& item) { return is(item.file.c_str()); });
}

// Makes -o's folder, when it is not there, before any image.
bool prepare_output(const Options& options, std::FILE* err) {
    if (options.output_dir == nullptr || options.dry_run ||
        n64tools::is_directory(options.output_dir)) {
        return true;
    }
    std::string reason;
    if (n64tools::make_folders(options.output_dir, reason)) return true;
    std::fprintf(err, "romfix: cannot write %s: %s\n", options.output_dir, reason.c_str());
    return false;
}

} // namespace

int run(const Options& options, std::span<char* const> images, std::FILE* out, std::FILE* err) {
    TitleBooks titles;
    std::string message;
    if ((options.rdb != nullptr && !titles.load_rdb(options.rdb, message)) ||
        (options.dat != nullptr && !titles.load_dat(options.dat, message))) {
        std::fprintf(err, "romfix: %s\n", message.c_str());
        return 1;
    }
    if (!prepare_output(options, err)) return 1;

    Listing listing(options, err);
    bool all_done = listing.list(images);
    const std::vector<Item>& items = listing.items;
    std::vector<Archive>& archives = listing.archives;

    // -n --dat reads whole images to look them up, and keeps what it found in the image cache.
    std::string cache_file = n64rom::run_cache_file(options.cache, options.no_cache,
                                                    options.rename && options.dat != nullptr);
    if (!cache_file.empty() && read_by_the_run(cache_file, options, items)) {
        std::fprintf(err, "romfix: cannot write %s: it is a file that the run reads\n",
                     cache_file.c_str());
        cache_file.clear();
    }
    n64rom::ImageCache cache;
    const std::int64_t started = n64rom::cache_clock();
    std::string cache_message;
    n64rom::open_run_cache(cache_file, "romfix", cache, cache_message);
    std::fputs(cache_message.c_str(), err);
    const n64rom::ImageCache* const run_cache = cache_file.empty() ? nullptr : &cache;

    const unsigned threads = static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>(n64tools::usable_processors(), items.size())));
    // Enough images ahead that a slow one does not idle the other threads; each holds only its
    // plan, and a pipe its open file.
    const std::size_t in_flight = 4 * std::size_t{threads};
    std::vector<std::unique_ptr<Scratch>> scratch;
    for (unsigned i = 0; i < threads; ++i) scratch.push_back(std::make_unique<Scratch>(options));
    std::vector<Plan> plans(items.size());

    Decision decision(options, archives);
    n64tools::run_in_order(
        items.size(), threads, in_flight,
        [&](unsigned worker, std::size_t job) {
            inspect(options, titles, run_cache, items[job], archives, *scratch[worker], plans[job]);
        },
        [&](std::size_t job) {
            Plan& plan = plans[job];
            if (plan.cache_taken != nullptr) cache.took(*plan.cache_taken, started);
            if (plan.cache_learned) cache.learned(std::move(*plan.cache_learned));
            decision.decide(items[job], plan);
        });

    std::uint64_t all_bytes = 0;
    std::vector<std::uint64_t> bytes;
    std::size_t image_count = 0;
    for (const Item& item : items) {
        bytes.push_back(bytes_to_read(options, item, archives));
        all_bytes += bytes.back();
        if (item.kind != ItemKind::ArchiveEnd) ++image_count;
    }
    n64tools::Progress progress =
        n64tools::progress_on_terminal(err, out, "romfix", image_count, all_bytes);
    const Writer writer(options, archives);
    Report report(options, out);
    n64tools::run_in_order(
        items.size(), threads, in_flight,
        [&](unsigned worker, std::size_t job) {
            writer.write(items[job], plans[job], *scratch[worker]);
        },
        [&](std::size_t job) {
            if (!report.report(items[job], plans[job], progress)) all_done = false;
            if (items[job].kind != ItemKind::ArchiveEnd) progress.advance(bytes[job]);
            plans[job] = Plan{};
        });
    progress.finish();
    // The cache tells only how fast a run is, so a cache that cannot be written fails nothing.
    n64rom::close_run_cache(cache_file, options.cache != nullptr, "romfix", cache, started,
                            cache_message);
    std::fputs(cache_message.c_str(), err);
    // Checked at the end: a full disk shows up here, not at the write.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fputs("romfix: cannot write standard output\n", err);
        return 1;
    }
    return all_done ? 0 : 1;
}

} // namespace romfix
