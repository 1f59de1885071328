#include "romfix/run.hpp"

#include "romfix/convert.hpp"
#include "romfix/image_stream.hpp"
#include "romfix/names.hpp"
#include "romfix/titles.hpp"

#include "n64rom/boot_code.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/rom_header.hpp"
#include "n64tools/files.hpp"
#include "n64tools/folders.hpp"
#include "n64tools/progress.hpp"
#include "n64tools/safe_write.hpp"

#include <algorithm>
#include <array>
#include <map>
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

// Opens an image file for reading, unbuffered so that big blocks go straight into the run's
// buffer; a folder opens on some systems but holds no image.
std::FILE* open_image(const char* path) {
    std::FILE* file = n64rom::open_image(path);
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// An image of the run: a named file, or a file found under a named folder.
struct Item {
    std::string path;     // as the messages name it
    std::string relative; // below its named folder, or its file name
    bool in_folder = false;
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
                items_.push_back(
                    {std::string(path), std::string(path.substr(name_start(path))), false});
                continue;
            }
            n64tools::list_regular_files(image, found, unreadable);
            for (const std::string& path : unreadable) {
                std::fprintf(err_, "romfix: %s: cannot read\n", path.c_str());
                all_done_ = false;
            }
            for (n64tools::FoundFile& file : found) {
                items_.push_back({std::move(file.path), std::move(file.relative), true});
            }
        }
    }

    int fix_all() {
        std::vector<std::uint64_t> bytes;
        std::uint64_t all_bytes = 0;
        for (const Item& item : items_) {
            bytes.push_back(bytes_to_read(item));
            all_bytes += bytes.back();
        }
        n64tools::Progress progress =
            n64tools::progress_on_terminal(err_, out_, "romfix", items_.size(), all_bytes);
        progress_ = &progress;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!fix(items_[i])) all_done_ = false;
            progress.advance(bytes[i]);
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
    bool refuse(const Item& item, std::string_view reason) {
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
    // find it in the DAT, else its head, and the checked megabyte to check its checksum.
    std::uint64_t bytes_to_read(const Item& item) const {
        const std::int64_t length = n64tools::regular_file_length(item.path.c_str());
        const std::uint64_t whole = length < 0 ? 0 : static_cast<std::uint64_t>(length);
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
            return item.path.substr(0, name_start(item.path)) + name;
        }
        std::string path = options_.output_dir;
        if (path.empty() || !n64tools::is_path_separator(path.back())) path += '/';
        if (item.in_folder) path.append(item.relative.substr(0, name_start(item.relative)));
        return path + name;
    }

    bool fix(const Item& item) {
        // A file that this run wrote is no image of it, even when a folder listed it before.
        if (const Claim* earlier = claim_of(item.path, true)) {
            return refuse(item, "same path as " + earlier->image);
        }
        std::FILE* file = open_image(item.path.c_str());
        if (file == nullptr) return refuse(item, "not found");
        FileSource source(file);
        head_.count = source.read_head(head_.bytes);
        head_.length = n64tools::file_length(file);
        if (source.failed()) return refuse(item, "read error");
        if (n64rom::read_rom_header(head_.image(), info_) < 0) {
            // Saves and text files beside the images of a folder are skipped without a word.
            return item.in_folder ? true : refuse(item, "not a N64 ROM");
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
            const std::optional<n64rom::Chip> chip = n64rom::identify_chip(head_.image(), info);
            switch (compute_checksum(source, info, chip, head_.image().head,
                                     std::span<std::uint8_t, n64rom::kChecksumBlock>(
                                         buffer_.data(), n64rom::kChecksumBlock),
                                     words)) {
            case ChecksumCheck::UnknownChip:
                return refuse(item, "unknown boot chip, checksum not fixed");
            case ChecksumCheck::NoChecksum:
                return refuse(item,
                              "no known checksum for " + std::string(n64rom::chip_name(*chip)));
            case ChecksumCheck::Short:
                return refuse(item,
                              "shorter than " +
                                  std::to_string(n64rom::checked_end(*chip, info.entry_point)) +
                                  " bytes");
            case ChecksumCheck::ReadError:
                return refuse(item, "read error");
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
            const TitleBooks::Result found = titles_.find(source, image, key, title);
            if (found == TitleBooks::Result::ReadError) return refuse(item, "read error");
            std::optional<std::string> file_name;
            if (found == TitleBooks::Result::Found) file_name = title_file_name(title, image.to);
            if (!file_name) return refuse(item, "no name in the DAT or database");
            name = std::move(*file_name);
        } else {
            name = file_name_in_order(item.relative.substr(name_start(item.relative)), image.to);
        }
        const std::string new_path = new_path_of(item, name);
        const bool same_name = normalised_path(new_path) == normalised_path(item.path);
        const bool own = same_name || n64tools::same_file(new_path.c_str(), item.path.c_str());

        if (const Claim* earlier = claim_of(new_path, false)) {
            return refuse(item, "same path as " + earlier->image);
        }
        if (own && image.from == image.to && words == stored) {
            claim(item.path, item, false);
            std::fprintf(out_, "%s: unchanged\n", item.path.c_str());
            return true;
        }
        if (own && !options_.in_place) return refuse(item, "is the image itself (use -i)");
        if (!own && !options_.force && n64tools::path_exists(new_path.c_str())) {
            return refuse(item, "exists (use --force)");
        }
        if (options_.dry_run) {
            claim(new_path, item, false);
            std::fprintf(out_, "%s -> %s\n", item.path.c_str(), new_path.c_str());
            return true;
        }
        if (!write(item, source, image, new_path, own)) return false;
        claim(new_path, item, true);
        std::fprintf(out_, "%s -> %s\n", item.path.c_str(), new_path.c_str());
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

    bool write(const Item& item, FileSource& source, const NewImage& image,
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
            return refuse(item, "read error");
        case StreamResult::WriteError:
            return refuse(item, "cannot write " + folder + ": " + reason);
        case StreamResult::Done:
            break;
        }
        source.close();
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
