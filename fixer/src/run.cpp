#include "romfix/run.hpp"

#include "romfix/convert.hpp"
#include "romfix/image_stream.hpp"
#include "romfix/names.hpp"
#include "romfix/titles.hpp"

#include "n64rom/archive.hpp"
#include "n64rom/boot_code.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/rom_header.hpp"
#include "n64tools/files.hpp"
#include "n64tools/folders.hpp"
#include "n64tools/progress.hpp"
#include "n64tools/safe_write.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace romfix {

namespace {

using n64rom::FileSource;

class SafeSink final : public ImageSink {
public:
    explicit SafeSink(n64tools::SafeWrite& file) : file_(file) {}
    bool write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        return file_.write(bytes, reason);
    }

private:
    n64tools::SafeWrite& file_;
};

// Where the null sink of a dry run puts nothing: the image is still read and checked.
class NoSink final : public ImageSink {
public:
    bool write(std::span<const std::uint8_t>, std::string&) override { return true; }
};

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

    bool in_archive() const { return kind == ItemKind::Gzip || kind == ItemKind::Member; }
};

// A zip archive of the run: its members, and how many of them gave a line.
struct Archive {
    std::vector<n64rom::ZipMember> members;
    std::size_t reported = 0;
};

// Closes a file that a source borrows, once the source is done with it.
struct FileCloser {
    std::FILE* file = nullptr;
    ~FileCloser() {
        if (file != nullptr) std::fclose(file);
    }
};

// The image that the run gave a path, by writing a new image there or by leaving it alone.
struct Claim {
    std::string image;
    bool written = false;
};

class Run {
public:
    Run(const Options& options, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err), buffer_(kStreamBlock) {}

    bool prepare() {
        if (options_.output_dir != nullptr && !n64tools::is_directory(options_.output_dir)) {
            std::fprintf(err_, "romfix: %s: not a folder\n", options_.output_dir);
            return false;
        }
        std::string message;
        if ((options_.rdb != nullptr && !titles_.load_rdb(options_.rdb, message)) ||
            (options_.dat != nullptr && !titles_.load_dat(options_.dat, message))) {
            std::fprintf(err_, "romfix: %s\n", message.c_str());
            return false;
        }
        return true;
    }

    // Every folder is listed before any image is written, so no new image is taken as one.
    void list(std::span<char* const> images) {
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
                all_done_ = false;
            }
            for (n64tools::FoundFile& file : found) {
                add({std::move(file.path), std::move(file.relative), true});
            }
        }
    }

    int fix_all() {
        std::vector<std::uint64_t> bytes;
        std::uint64_t all_bytes = 0;
        std::size_t images = 0;
        for (const Item& item : items_) {
            bytes.push_back(bytes_to_read(item));
            all_bytes += bytes.back();
            if (item.kind != ItemKind::ArchiveEnd) ++images;
        }
        n64tools::Progress progress =
            n64tools::progress_on_terminal(err_, out_, "romfix", images, all_bytes);
        progress_ = &progress;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            const std::size_t lines = lines_;
            if (!fix(item)) all_done_ = false;
            if (item.member != SIZE_MAX && lines_ != lines) ++archives_[item.archive].reported;
            if (item.kind != ItemKind::ArchiveEnd) progress.advance(bytes[i]);
        }
        progress.finish();
        progress_ = nullptr;
        // Checked at the end: a full disk shows up here, not at the write.
        if (std::fflush(out_) != 0 || std::ferror(out_) != 0) {
            std::fputs("romfix: cannot write standard output\n", err_);
            return 1;
        }
        return all_done_ ? 0 : 1;
    }

private:
    // A file by its content: a loose image, a gzip file, or a zip archive as the members that
    // may hold an image; a 7z or RAR file or a damaged zip is refused.
    void add(Item item) {
        item.file = item.path;
        // A pipe is read once, by the writing itself.
        std::FILE* file = n64tools::is_regular_file(item.file.c_str())
                              ? n64rom::open_image(item.file.c_str())
                              : nullptr;
        if (file == nullptr) {
            items_.push_back(std::move(item));
            return;
        }
        n64rom::FileContents contents = n64rom::read_file_contents(file);
        std::fclose(file);
        if (contents.refusal != nullptr) {
            item.kind = ItemKind::Refused;
            item.reason = contents.refusal;
            items_.push_back(std::move(item));
            return;
        }
        switch (contents.kind) {
        case n64rom::FileKind::Gzip:
            item.kind = ItemKind::Gzip;
            items_.push_back(std::move(item));
            return;
        case n64rom::FileKind::Zip:
            break;
        default:
            items_.push_back(std::move(item));
            return;
        }
        Archive archive;
        archive.members = std::move(contents.members);
        item.archive = archives_.size();
        for (std::size_t i = 0; i < archive.members.size(); ++i) {
            const n64rom::ZipMember& member = archive.members[i];
            Item image = item;
            image.path = item.file + "#" + member.name;
            image.member = i;
            image.reason = n64rom::member_refusal(member);
            image.kind = image.reason.empty() ? ItemKind::Member : ItemKind::Refused;
            items_.push_back(std::move(image));
        }
        item.kind = ItemKind::ArchiveEnd;
        items_.push_back(std::move(item));
        archives_.push_back(std::move(archive));
    }

    void say(const Item& item, const std::string& new_path) {
        std::fprintf(out_, "%s -> %s\n", item.path.c_str(), new_path.c_str());
        ++lines_;
    }

    bool refuse(const Item& item, std::string_view reason) {
        ++lines_;
        std::string message = "romfix: ";
        message.append(item.path).append(": ").append(reason).append("\n");
        if (progress_ != nullptr) {
            progress_->message(message);
        } else {
            std::fwrite(message.data(), 1, message.size(), err_);
        }
        return false;
    }

    // What the run will read of an image, for the progress line: all of it to write it or to
    // find it in the DAT, else its head, and the checked megabyte to check its checksum; a
    // member of a zip archive counts the bytes that it inflates to.
    std::uint64_t bytes_to_read(const Item& item) const {
        std::uint64_t whole = 0;
        if (item.kind == ItemKind::Member) {
            whole = archives_[item.archive].members[item.member].size;
        } else if (item.kind == ItemKind::File || item.kind == ItemKind::Gzip) {
            // A gzip file tells its image's length only at its end: its own length stands in.
            const std::int64_t length = n64tools::regular_file_length(item.file.c_str());
            whole = length < 0 ? 0 : static_cast<std::uint64_t>(length);
        }
        if (!options_.dry_run || (options_.rename && options_.dat != nullptr)) return whole;
        return std::min<std::uint64_t>(whole, options_.fix_checksum ? n64rom::kCheckedEnd
                                                                    : n64rom::kImageHeadSize);
    }

    // The earlier claim on `path`, by its normalised text or, for a written image, by the file it
    // leads to; looked up in tables, so that a large folder costs no comparison of every pair.
    const Claim* claim_of(const std::string& path, bool written_only) const {
        const auto by_path = claimed_paths_.find(normalised_path(path));
        if (by_path != claimed_paths_.end() &&
            (!written_only || claims_[by_path->second].written)) {
            return &claims_[by_path->second];
        }
        n64tools::FileIdentity identity;
        if (claimed_files_.empty() || !n64tools::file_identity(path.c_str(), identity)) {
            return nullptr;
        }
        const auto by_file = claimed_files_.find(identity);
        return by_file == claimed_files_.end() ? nullptr : &claims_[by_file->second];
    }

    void claim(const std::string& path, const Item& item, bool written) {
        claims_.push_back({item.path, written});
        claimed_paths_.emplace(normalised_path(path), claims_.size() - 1);
        n64tools::FileIdentity identity;
        if (written && n64tools::file_identity(path.c_str(), identity)) {
            claimed_files_.emplace(identity, claims_.size() - 1);
        }
    }

    // The new image's folder as printed, "." for none: where the temporary file goes.
    static std::string folder_of(const std::string& path) {
        std::size_t end = name_start(path);
        if (end == 0) return ".";
        while (end > 1 && n64tools::is_path_separator(path[end - 1])) --end;
        return path.substr(0, end);
    }

    std::string new_path_of(const Item& item, const std::string& name) const {
        if (options_.output_dir == nullptr) {
            return item.file.substr(0, name_start(item.file)) + name;
        }
        std::string path = options_.output_dir;
        if (path.empty() || !n64tools::is_path_separator(path.back())) path += '/';
        if (item.in_folder) path.append(item.relative.substr(0, name_start(item.relative)));
        return path + name;
    }

    bool fix(const Item& item) {
        switch (item.kind) {
        case ItemKind::Refused:
            return refuse(item, item.reason);
        case ItemKind::ArchiveEnd:
            if (item.in_folder || archives_[item.archive].reported > 0) return true;
            return refuse(item, "no image in the archive");
        case ItemKind::File:
        case ItemKind::Gzip:
        case ItemKind::Member:
            break;
        }
        // A file that this run wrote is no image of it, even when a folder listed it before.
        if (const Claim* earlier = claim_of(item.file, true)) {
            return refuse(item, "same path as " + earlier->image);
        }
        std::FILE* file = n64rom::open_image(item.file.c_str());
        if (file == nullptr) return refuse(item, "not found");
        FileCloser archive_file;
        std::optional<FileSource> loose;
        std::optional<n64rom::GzipSource> gzip;
        std::optional<n64rom::ZipMemberSource> member;
        ImageSource* source = nullptr;
        if (item.kind == ItemKind::File) {
            source = &loose.emplace(file);
        } else if (item.kind == ItemKind::Gzip) {
            archive_file.file = file;
            source = &gzip.emplace(file);
        } else {
            archive_file.file = file;
            source = &member.emplace(file, archives_[item.archive].members[item.member]);
        }
        head_.count = source->read_head(head_.bytes);
        head_.length = source->length();
        if (source->failed()) return refuse(item, source->failure());
        if (n64rom::read_rom_header(head_.image(), info_) < 0) {
            // Saves and text files beside the images of a folder or inside an archive are
            // skipped without a word.
            return item.in_folder || item.kind == ItemKind::Member ? true
                                                                   : refuse(item, "not a N64 ROM");
        }
        if (options_.in_place && item.in_archive()) {
            return refuse(item, "is inside an archive (-i replaces files only)");
        }
        if (options_.in_place && !item.in_folder && n64tools::is_symbolic_link(item.path.c_str())) {
            return refuse(item, "is a symbolic link (name the file itself for -i)");
        }
        const n64rom::RomHeaderInfo& info = info_;
        NewImage image;
        image.from = info.byte_order;
        image.to = options_.to.value_or(info.byte_order);
        image.length = info.size;
        const n64rom::ChecksumWords stored{info.crc1, info.crc2};
        n64rom::ChecksumWords words = stored;
        if (options_.fix_checksum) {
            const std::optional<n64rom::NamedChip> chip =
                n64rom::identify_chip(head_.image(), info);
            switch (compute_checksum(*source, info, chip, head_.image().head,
                                     std::span<std::uint8_t, n64rom::kChecksumBlock>(
                                         buffer_.data(), n64rom::kChecksumBlock),
                                     words)) {
            case ChecksumCheck::UnknownChip:
                return refuse(item, "unknown boot chip, checksum not fixed");
            case ChecksumCheck::OwnBootCode:
                return refuse(item, "boot code of its own, checksum not fixed");
            case ChecksumCheck::NoChecksum:
                return refuse(item, "no known checksum for " +
                                        std::string(n64rom::chip_name(chip->chip)));
            case ChecksumCheck::Short:
                return refuse(
                    item, "shorter than " +
                              std::to_string(n64rom::checked_end(chip->chip, info.entry_point)) +
                              " bytes");
            case ChecksumCheck::ReadError:
                return refuse(item, source->failure());
            case ChecksumCheck::Computed:
                break;
            }
            image.checksum = words;
        }

        std::string name;
        if (options_.rename) {
            const n64rom::SettingsKey key{
                words.crc1, words.crc2,
                static_cast<std::uint32_t>(info.country_code < 0 ? 0xFF : info.country_code)};
            std::string title;
            const TitleBooks::Result found = titles_.find(*source, image, key, title);
            if (found == TitleBooks::Result::ReadError) return refuse(item, source->failure());
            std::optional<std::string> file_name;
            if (found == TitleBooks::Result::Found) file_name = title_file_name(title, image.to);
            if (!file_name) return refuse(item, "no name in the DAT or database");
            name = std::move(*file_name);
        } else if (item.kind == ItemKind::Member) {
            const std::optional<std::string> last =
                member_file_name(archives_[item.archive].members[item.member].name);
            if (!last) return refuse(item, "no file name in the member's name");
            name = file_name_in_order(*last, image.to);
        } else if (item.kind == ItemKind::Gzip) {
            name = file_name_in_order(
                gzip_image_name(item.relative.substr(name_start(item.relative))), image.to);
        } else {
            name = file_name_in_order(item.relative.substr(name_start(item.relative)), image.to);
        }
        const std::string new_path = new_path_of(item, name);
        const bool same_name = normalised_path(new_path) == normalised_path(item.file);
        const bool own = same_name || n64tools::same_file(new_path.c_str(), item.file.c_str());

        if (const Claim* earlier = claim_of(new_path, false)) {
            return refuse(item, "same path as " + earlier->image);
        }
        // The archive is only read, and taking an image out of it is always a change.
        if (own && item.in_archive()) return refuse(item, "is the archive itself");
        if (own && image.from == image.to && words == stored) {
            claim(item.path, item, false);
            std::fprintf(out_, "%s: unchanged\n", item.path.c_str());
            ++lines_;
            return true;
        }
        if (own && !options_.in_place) return refuse(item, "is the image itself (use -i)");
        if (!own && !options_.force && n64tools::path_exists(new_path.c_str())) {
            return refuse(item, "exists (use --force)");
        }
        if (options_.dry_run) {
            // An image inside an archive is read to its end, where the archive's CRC-32 and
            // sizes are checked, as the real run does.
            if (item.in_archive()) {
                NoSink sink;
                std::string reason;
                if (stream_new_image(*source, image, sink, buffer_, reason) != StreamResult::Done) {
                    return refuse(item, source->failed() ? source->failure() : "read error");
                }
            }
            claim(new_path, item, false);
            say(item, new_path);
            return true;
        }
        if (!write(item, *source, loose ? &*loose : nullptr, image, new_path, own)) return false;
        claim(new_path, item, true);
        say(item, new_path);
        // A hard link of the image still names the old image; another case of its name on a file
        // system that ignores case names the new one.
        if (!options_.in_place || same_name ||
            n64tools::same_file(item.path.c_str(), new_path.c_str())) {
            return true;
        }
        std::string reason;
        if (n64tools::remove_file(item.path.c_str(), reason)) return true;
        return refuse(item, "written " + new_path + ", not removed: " + reason);
    }

    // `loose` is the source when it is a file, which is closed before the rename.
    bool write(const Item& item, ImageSource& source, FileSource* loose, const NewImage& image,
               const std::string& new_path, bool own) {
        const std::string folder = folder_of(new_path);
        std::string reason;
        if (options_.output_dir != nullptr && !n64tools::make_folders(folder.c_str(), reason)) {
            return refuse(item, "cannot write " + folder + ": " + reason);
        }
        n64tools::SafeWrite file;
        if (!file.create(new_path.c_str(), "romfix", reason)) {
            return refuse(item, "cannot write " + folder + ": " + reason);
        }
        SafeSink sink(file);
        switch (stream_new_image(source, image, sink, buffer_, reason)) {
        case StreamResult::ReadError:
            return refuse(item, source.failed() ? source.failure() : "read error");
        case StreamResult::WriteError:
            return refuse(item, "cannot write " + folder + ": " + reason);
        case StreamResult::Done:
            break;
        }
        if (loose != nullptr) loose->close();
        // In place over its own name, the image keeps its mode; anything else is a new file.
        const n64tools::Replace replace =
            own || options_.force ? n64tools::Replace::Always : n64tools::Replace::IfFree;
        switch (file.commit(replace, own ? item.path.c_str() : nullptr, reason)) {
        case n64tools::CommitResult::Exists:
            return refuse(item, "exists (use --force)");
        case n64tools::CommitResult::Failed:
            return refuse(item, "cannot write " + folder + ": " + reason);
        case n64tools::CommitResult::Done:
            break;
        }
        return true;
    }

    const Options& options_;
    std::FILE* out_;
    std::FILE* err_;
    TitleBooks titles_;
    std::vector<Item> items_;
    std::vector<Archive> archives_;
    std::size_t lines_ = 0; // lines that the run printed for its images
    std::vector<Claim> claims_;
    std::unordered_map<std::string, std::size_t> claimed_paths_;  // by normalised path
    std::map<n64tools::FileIdentity, std::size_t> claimed_files_; // by the file written
    std::vector<std::uint8_t> buffer_;
    n64rom::ImageHead head_;
    n64rom::RomHeaderInfo info_;
    bool all_done_ = true;
    n64tools::Progress* progress_ = nullptr; // while the images are fixed
};

} // namespace

int run(const Options& options, std::span<char* const> images, std::FILE* out, std::FILE* err) {
    Run fixer(options, out, err);
    if (!fixer.prepare()) return 1;
    fixer.list(images);
    return fixer.fix_all();
}

} // namespace romfix
