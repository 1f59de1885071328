/*
 * Finds the title of an image, in a DAT by digest and then in a settings database by key. The
 * books are loaded first and then only read: find is const, and its working state lives in a
 * Reader that the caller passes in. To get the sums, the image is streamed through a sink that
 * stores nothing, unless the caller already has them.
 */
#include "romfix/titles.hpp"

#include "n64rom/digests.hpp"

#include <vector>

namespace romfix {

namespace {

// The new image in the console's order goes into the three sums, as a DAT lists them, and its
// bytes are counted.
class DigestSink final : public ImageSink {
public:
    explicit DigestSink(n64rom::DigestPass& pass) : pass_(pass) {}

    bool write(std::span<const std::uint8_t> bytes, std::string& /*reason*/) override {
        pass_.add(bytes);
        count_ += bytes.size();
        return true;
    }

    std::uint64_t count() const { return count_; }

private:
    n64rom::DigestPass& pass_;
    std::uint64_t count_ = 0;
};

} // namespace

struct TitleBooks::Books {
    std::optional<n64rom::DumpDat> dat;
    std::optional<n64rom::SettingsDatabase> rdb;
};

TitleBooks::Reader::Reader()
    : digests_(std::make_unique<n64rom::DigestPass>()), buffer_(kStreamBlock) {}

TitleBooks::Reader::~Reader() = default;

TitleBooks::TitleBooks() : books_(std::make_unique<Books>()) {}

// unique_ptr deletes Books here, so the destructor has to stand after the full definition of the
// struct.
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

bool TitleBooks::has_dat() const {
    return books_->dat.has_value();
}

TitleBooks::Result TitleBooks::find(ImageSource& source, const NewImage& image,
                                    const n64rom::SettingsKey& key, Reader& reader, Known* known,
                                    std::string& title) const {
    if (books_->dat) {
        n64rom::ImageDigests sums;
        std::uint64_t length = 0;
        if (known != nullptr && known->found != nullptr && known->found->digested) {
            sums = known->found->digests;
            length = static_cast<std::uint64_t>(known->found->length);
        } else {
            NewImage console = image;
            // The sums are of the console's order, so the copy is streamed in it whatever order
            // the output is to have. The rest of the request, such as a new checksum, stays and
            // counts in the sums.
            console.to = n64rom::ByteOrder::BigEndian;
            DigestSink sink(*reader.digests_);
            std::string reason;
            // The pass is reused from call to call, and one that ended in a read error was never
            // finished, so it starts afresh.
            reader.digests_->reset();
            if (stream_new_image(source, console, sink, reader.buffer_, reason) !=
                StreamResult::Done) {
                // The sink never refuses a write, so a stream that is not done failed on reading.
                // The title is still unchanged here.
                return Result::ReadError;
            }
            sums = reader.digests_->finish();
            length = sink.count();
            if (known != nullptr) {
                n64rom::ImageFindings& learned = known->learned.emplace();
                learned.digested = true;
                learned.digests = sums;
                learned.length = static_cast<std::int64_t>(length);
            }
        }
        const n64rom::DatRom* rom = books_->dat->find(sums.sha1, length);
        // A bad dump names nothing: its name is of the good dump that it fails to be.
        if (rom != nullptr && !rom->bad_dump()) {
            title = rom->game;
            return Result::Found;
        }
    }
    // Reached without a DAT, and also when the DAT has no match or only a bad dump.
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
