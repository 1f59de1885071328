#pragma once
// The names that -n gives new images: the game of the DAT rom that the new image is, else the
// Good Name of its settings-database entry.

#include "romfix/image_stream.hpp"

#include "n64rom/digests.hpp"
#include "n64rom/dump_dat.hpp"
#include "n64rom/image_cache.hpp"
#include "n64rom/settings_database.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace romfix {

class TitleBooks {
public:
    TitleBooks();
    ~TitleBooks();
    TitleBooks(const TitleBooks&) = delete;
    TitleBooks& operator=(const TitleBooks&) = delete;

    // Reads the DAT or the database at `path`; false with "cannot read FILE" (and the DAT's
    // reason after it) in `message`.
    bool load_dat(const char* path, std::string& message);
    bool load_rdb(const char* path, std::string& message);

    enum class Result { Found, None, ReadError };

    // What one thread needs to look images up: the digests and a block to read into.
    class Reader {
    public:
        Reader();
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

    private:
        friend class TitleBooks;
        std::unique_ptr<n64rom::DigestPass> digests_;
        std::vector<std::uint8_t> buffer_;
    };

    // What an earlier read of the image found, and what this look-up learns for the cache, when
    // the new image is the image in the console's order (its checksum words unchanged), whose
    // sums the cache keeps.
    struct Known {
        const n64rom::ImageFindings* found = nullptr; // a cache's entry, or nullptr
        std::optional<n64rom::ImageFindings> learned;
    };

    // The title of the new image that `source` and `image` make: the DAT is asked first, by the
    // SHA-1 and size of the new image (the size read, which a gzip file tells only at its end),
    // then the database, by `key` (the new CRC1 and CRC2, and the country code). The DAT's
    // look-up takes the sums from `known` instead of reading the image when it can, and
    // otherwise leaves what it read there (`known` is nullptr when the new image is not the
    // image in the console's order). The books are only read, so threads may ask at once, each
    // with its own reader.
    Result find(ImageSource& source, const NewImage& image, const n64rom::SettingsKey& key,
                Reader& reader, Known* known, std::string& title) const;

    bool has_dat() const;

private:
    struct Books;
    std::unique_ptr<Books> books_;
};

} // namespace romfix
