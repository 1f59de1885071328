#include "romfix/titles.hpp"

#include "n64rom/digests.hpp"

#include <vector>

namespace romfix {

namespace {

// The new image in the console's order goes into the three sums, as a DAT lists them.
class DigestSink final : public ImageSink {
public:
    explicit DigestSink(n64rom::DigestPass& pass) : pass_(pass) {}

    bool write(std::span<const std::uint8_t> bytes, std::string& /*reason*/) override {
        pass_.add(bytes);
        return true;
    }

private:
    n64rom::DigestPass& pass_;
};

} // namespace

struct TitleBooks::Books {
    std::optional<n64rom::DumpDat> dat;
    std::optional<n64rom::SettingsDatabase> rdb;
    std::optional<n64rom::DigestPass> digests;
    std::vector<std::uint8_t> buffer;
};

TitleBooks::TitleBooks() : books_(std::make_unique<Books>()) {}

TitleBooks::~TitleBooks() = default;

bool TitleBooks::load_dat(const char* path, std::string& message) {
    std::string reason;
    books_->dat.emplace();
    if (n64rom::load_dump_dat(path, *books_->dat, reason)) return true;
    message = std::string("cannot read ") + path + ": " + reason;
    return false;
}

bool TitleBooks::load_rdb(const char* path, std::string& message) {
    books_->rdb.emplace();
    if (n64rom::load_settings_database(path, *books_->rdb)) return true;
    message = std::string("cannot read ") + path;
    return false;
}

TitleBooks::Result TitleBooks::find(ImageSource& source, const NewImage& image,
                                    const n64rom::SettingsKey& key, std::string& title) {
    if (books_->dat) {
        if (!books_->digests) books_->digests.emplace();
        books_->buffer.resize(kStreamBlock);
        NewImage console = image;
        console.to = n64rom::ByteOrder::BigEndian;
        DigestSink sink(*books_->digests);
        std::string reason;
        books_->digests->reset();
        if (stream_new_image(source, console, sink, books_->buffer, reason) != StreamResult::Done) {
            return Result::ReadError;
        }
        const n64rom::ImageDigests sums = books_->digests->finish();
        const n64rom::DatRom* rom =
            books_->dat->find(sums.sha1, static_cast<std::uint64_t>(image.length));
        // A bad dump names nothing: its name is of the good dump that it fails to be.
        if (rom != nullptr && !rom->bad_dump()) {
            title = rom->game;
            return Result::Found;
        }
    }
    if (books_->rdb) {
        const n64rom::SettingsEntry* entry = books_->rdb->find(key);
        if (entry != nullptr && entry->good_name) {
            title = *entry->good_name;
            return Result::Found;
        }
    }
    return Result::None;
}

} // namespace romfix
