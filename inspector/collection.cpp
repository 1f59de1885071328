#include "collection.hpp"

#include "hdrpeek/image_file.hpp"
#include "hdrpeek/listing.hpp"
#include "hdrpeek/run_totals.hpp"
#include "n64tools/ordered_pool.hpp"

#include "n64rom/archive.hpp"
#include "n64rom/fixdat.hpp"
#include "n64rom/image_cache.hpp"

#include "n64tools/files.hpp"
#include "n64tools/folders.hpp"
#include "n64tools/processors.hpp"
#include "n64tools/progress.hpp"
#include "n64tools/safe_write.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hdrpeek {

namespace {

using n64rom::FileKind;
using n64rom::ZipMember;

enum class Found {
    Named,      // an operand: reported whatever it is
    InFolder,   // found in a folder: a file that is no image is skipped without a word
    Unreadable, // found in a folder, and it could not be opened or listed
};

enum class Kind {
    File,        // a loose image, or a file that could not be opened
    Gzip,        // a gzip file, one image
    Member,      // a member of a zip archive
    Refused,     // an archive or member not read, with its reason in every output
    Unsupported, // a kind of archive not read, with its reason on standard error
    ArchiveEnd,  // after the members of a zip archive: a named one without an image fails
};

struct Job {
    std::string path;
    Found found;
    Kind kind = Kind::File;
    std::size_t archive = 0;       // of a Member, a refused member and an ArchiveEnd
    std::size_t member = SIZE_MAX; // in its archive, SIZE_MAX for none
    std::string reason{};          // of Refused and Unsupported
};

// A zip archive of the run: its members, and how many of them the run has reported.
struct Archive {
    std::vector<ZipMember> members;
    std::size_t reported = 0;
};

std::FILE* open_job_file(const std::string& path, Found found) {
    return found == Found::InFolder ? n64tools::open_found_file(path.c_str())
                                    : n64rom::open_image(path.c_str());
}

// A file by its content: a loose image, a gzip file, or a zip archive as the members that may
// hold an image.
void add_file(std::string path, Found found, std::vector<Job>& jobs,
              std::vector<Archive>& archives) {
    // A pipe is read once, by the examination itself.
    std::FILE* file =
        n64tools::is_regular_file(path.c_str()) ? open_job_file(path, found) : nullptr;
    if (file == nullptr) {
        jobs.push_back({std::move(path), found});
        return;
    }
    n64rom::FileContents contents = n64rom::read_file_contents(file);
    std::fclose(file);
    if (contents.refusal != nullptr) {
        // A damaged zip gives its record in every output; a kind not read, a line only.
        const Kind kind = contents.kind == FileKind::Zip ? Kind::Refused : Kind::Unsupported;
        jobs.push_back({std::move(path), found, kind, 0, SIZE_MAX, contents.refusal});
        return;
    }
    switch (contents.kind) {
    case FileKind::Gzip:
        jobs.push_back({std::move(path), found, Kind::Gzip});
        return;
    case FileKind::Zip:
        break;
    default:
        jobs.push_back({std::move(path), found});
        return;
    }
    const std::size_t index = archives.size();
    Archive& archive = archives.emplace_back();
    archive.members = std::move(contents.members);
    for (std::size_t i = 0; i < archive.members.size(); ++i) {
        std::string refusal = n64rom::member_refusal(archive.members[i]);
        const Kind kind = refusal.empty() ? Kind::Member : Kind::Refused;
        jobs.push_back({path, found, kind, index, i, std::move(refusal)});
    }
    jobs.push_back({std::move(path), found, Kind::ArchiveEnd, index});
}

// Each operand as given, and a folder as the files and unreadable entries under it, in the
// byte order of their paths; an archive stands for the images inside it.
std::vector<Job> list_jobs(std::span<char* const> operands, std::vector<Archive>& archives) {
    std::vector<Job> jobs;
    std::vector<n64tools::FoundFile> files;
    std::vector<std::string> unreadable;
    std::vector<Job> found;
    for (const char* operand : operands) {
        if (!n64tools::is_directory(operand)) {
            add_file(operand, Found::Named, jobs, archives);
            continue;
        }
        n64tools::list_regular_files(operand, files, unreadable);
        found.clear();
        for (n64tools::FoundFile& file : files)
            found.push_back({std::move(file.path), Found::InFolder});
        for (std::string& path : unreadable) found.push_back({std::move(path), Found::Unreadable});
        std::sort(found.begin(), found.end(),
                  [](const Job& a, const Job& b) { return a.path < b.path; });
        for (Job& job : found) {
            if (job.found == Found::Unreadable) {
                jobs.push_back(std::move(job));
            } else {
                add_file(std::move(job.path), job.found, jobs, archives);
            }
        }
    }
    return jobs;
}

// What one image gives the run: its text for each stream, made on a worker and written by the
// calling thread, which alone owns both streams, and what it adds to the run's totals.
struct Outcome {
    std::string out;
    std::string err;
    bool listed = false; // the image has a row of the listing
    ListRow row;
    bool passes = true;
    RunCounts counts;
    const DatRom* rom = nullptr; // the rom of the DAT that the image is
    // For the cache: the entry that the image was taken from, or what its read found.
    const n64rom::CacheEntry* taken = nullptr;
    std::optional<n64rom::CacheEntry> learned;
};

// The optional parts of every output of the run, the columns of its CSV and its listing.
OutputParts output_parts(const CommandLine& command) {
    OutputParts parts;
    parts.checksum = command.verify;
    parts.digests = command.hash;
    parts.database = command.database != nullptr;
    parts.dat = command.dat != nullptr;
    return parts;
}

class Examiner {
public:
    Examiner(const CommandLine& command, const SettingsDatabase* database, const DumpDat* dat,
             const std::vector<Archive>& archives, const Listing* listing)
        : style_(command.style), database_(database), dat_(dat), archives_(archives),
          listing_(listing), parts_(output_parts(command)) {
        wants_.checksum = command.verify;
        // The DAT matches an image by its SHA-1, so it needs the sums too.
        wants_.digests = command.hash || dat != nullptr;
    }

    const OutputParts& parts() const { return parts_; }
    const ImageWants& wants() const { return wants_; }

    // The cache that images are looked up in, which stays unchanged while the run examines.
    void use_cache(const n64rom::ImageCache* cache) { cache_ = cache; }

    std::unique_ptr<ImageReader> make_reader() const {
        return std::make_unique<ImageReader>(wants_);
    }

    void examine(ImageReader& reader, const Job& job, Outcome& outcome) const {
        outcome.out.clear();
        outcome.err.clear();
        outcome.passes = true;
        outcome.listed = false;
        outcome.counts = {};
        outcome.rom = nullptr;
        outcome.taken = nullptr;
        outcome.learned.reset();
        switch (job.kind) {
        case Kind::ArchiveEnd:
            return;
        case Kind::Unsupported:
            fail(job, job.reason.c_str(), outcome);
            return;
        case Kind::Refused: {
            ImageReport report;
            report.read_failed = true;
            report.failure = job.reason.c_str();
            if (job.member != SIZE_MAX) report.member = member_of(job).name;
            report_image(job, report, outcome);
            return;
        }
        case Kind::File:
        case Kind::Gzip:
        case Kind::Member:
            break;
        }
        if (job.found == Found::Unreadable) {
            fail(job, "cannot read", outcome);
            return;
        }
        // Taken before the file is looked at, so that a change during the read is seen as one.
        const std::int64_t made = cache_ != nullptr ? n64rom::cache_clock() : 0;
        std::FILE* file = open_job_file(job.path, job.found);
        std::optional<n64rom::CacheKey> key;
        const n64rom::CacheEntry* known = nullptr;
        if (file != nullptr && cache_ != nullptr) {
            key = n64rom::image_cache_key(job.path, file,
                                          job.kind == Kind::Member ? &member_of(job) : nullptr);
        }
        if (key) known = cache_->find(*key);
        const n64rom::ImageFindings* findings = known != nullptr ? &known->found : nullptr;
        ImageReport report;
        if (file == nullptr) {
            report = reader.missing();
        } else if (job.kind == Kind::File) {
            n64rom::FileSource source(file);
            report = reader.examine(source, findings);
        } else if (job.kind == Kind::Gzip) {
            n64rom::GzipSource source(file);
            report = reader.examine(source, findings);
            std::fclose(file);
        } else {
            n64rom::ZipMemberSource source(file, member_of(job));
            report = reader.examine(source, findings);
            std::fclose(file);
            report.member = member_of(job).name;
            // A member that is no image (a text, a save, an archive) is skipped as in a folder.
            if (report.status == ImageStatus::NotRom && !report.read_failed) return;
        }
        // What the cache learns: a new entry of what was read, or the entry that was taken.
        if (key && reader.findings()) {
            outcome.learned =
                n64rom::entry_of_read(std::move(*key), made, known, *reader.findings());
        } else {
            outcome.taken = known;
        }
        if (job.found == Found::InFolder && report.status == ImageStatus::NotFound) {
            fail(job, "cannot read", outcome);
            return;
        }
        if (!report.read_failed && job.found == Found::InFolder &&
            report.status == ImageStatus::NotRom) {
            return;
        }
        report_image(job, report, outcome);
    }

private:
    const ZipMember& member_of(const Job& job) const {
        return archives_[job.archive].members[job.member];
    }

    // An image that the run tried to read and could not, for a reason given in no report.
    static void fail(const Job& job, const char* reason, Outcome& outcome) {
        outcome.err.append("hdrpeek: ").append(job.path).append(": ").append(reason).append("\n");
        outcome.passes = false;
        count_unreadable(outcome.counts);
    }

    void report_image(const Job& job, ImageReport& report, Outcome& outcome) const {
        if (report.read_failed) {
            outcome.err.append("hdrpeek: ").append(job.path);
            if (report.member) outcome.err.append("#").append(*report.member);
            outcome.err.append(": ").append(report.failure).append("\n");
        }
        look_up(database_, dat_, report);
        outcome.passes = passes(report);
        count_image(outcome.counts, report);
        outcome.rom = report.dat.rom;
        if (listing_ == nullptr) {
            append_image_output(outcome.out, style_, parts_, job.path, report, true);
            return;
        }
        std::string error;
        outcome.listed = listing_->make_row(job.path, report, outcome.row, error);
        // A read error has its line already; a file not found or no image has no row to say so.
        if (!outcome.listed && !report.read_failed) {
            outcome.err.append("hdrpeek: ").append(job.path);
            if (report.member) outcome.err.append("#").append(*report.member);
            outcome.err.append(": ").append(error).append("\n");
        }
    }

    OutputStyle style_;
    const SettingsDatabase* database_;
    const DumpDat* dat_;
    const std::vector<Archive>& archives_;
    const Listing* listing_;
    OutputParts parts_;
    ImageWants wants_;
    const n64rom::ImageCache* cache_ = nullptr;
};

void write(const std::string& text, std::FILE* stream) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// What the run will read of each job, for the progress line: the head alone, the checked
// megabyte or the whole image, as the options ask. A member of a zip archive counts the bytes
// that it inflates to, a gzip file its own length (its image's is told only at its end), and a
// file not found or not read nothing.
std::vector<std::uint64_t> bytes_to_read(const std::vector<Job>& jobs,
                                         const std::vector<Archive>& archives,
                                         const ImageWants& wants) {
    std::vector<std::uint64_t> bytes;
    bytes.reserve(jobs.size());
    for (const Job& job : jobs) {
        std::uint64_t read = 0;
        if (job.kind == Kind::Member) {
            read = archives[job.archive].members[job.member].size;
        } else if (job.kind == Kind::File || job.kind == Kind::Gzip) {
            const std::int64_t length = n64tools::regular_file_length(job.path.c_str());
            read = length < 0 ? 0 : static_cast<std::uint64_t>(length);
        }
        if (!wants.digests) {
            read = std::min<std::uint64_t>(read,
                                           wants.checksum ? n64rom::kCheckedEnd : kImageHeadSize);
        }
        bytes.push_back(read);
    }
    return bytes;
}

// True when `path` is a file that the run read: the database, the DAT or an image, which a
// fixdat must never replace.
bool read_by_the_run(const char* path, const CommandLine& command, const std::vector<Job>& jobs) {
    n64tools::FileIdentity target;
    if (!n64tools::file_identity(path, target)) return false;
    const auto is_target = [&](const char* other) {
        n64tools::FileIdentity identity;
        return other != nullptr && n64tools::file_identity(other, identity) && identity == target;
    };
    return is_target(command.database) || is_target(command.dat) ||
           std::any_of(jobs.begin(), jobs.end(),
                       [&](const Job& job) { return is_target(job.path.c_str()); });
}

// Writes the fixdat beside FILE and renames it into place once whole, so that FILE is either
// the old one or the new one; a FILE that is a link, a folder or a device is not replaced.
bool write_fixdat(const char* path, const std::string& text, std::string& reason) {
    if (n64tools::is_symbolic_link(path) ||
        (n64tools::path_exists(path) && n64tools::regular_file_length(path) < 0)) {
        reason = "not a regular file";
        return false;
    }
    n64tools::SafeWrite file;
    if (!file.create(path, "hdrpeek", reason) ||
        !file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                    reason)) {
        return false;
    }
    // A fixdat written again keeps the permissions that its user gave it.
    const char* mode_of = n64tools::path_exists(path) ? path : nullptr;
    return file.commit(n64tools::Replace::Always, mode_of, reason) == n64tools::CommitResult::Done;
}

} // namespace

int examine_collection(const CommandLine& command) {
    SettingsDatabase database;
    if (command.database != nullptr && !load_settings_database(command.database, database)) {
        std::fprintf(stderr, "hdrpeek: cannot read %s\n", command.database);
        return 1;
    }
    DumpDat dat;
    std::string reason;
    if (command.dat != nullptr && !load_dump_dat(command.dat, dat, reason)) {
        std::fprintf(stderr, "hdrpeek: cannot read %s: %s\n", command.dat, reason.c_str());
        return 1;
    }
    std::vector<Archive> archives;
    const std::vector<Job> jobs = list_jobs(command.images, archives);
    std::optional<Listing> listing;
    if (command.style == OutputStyle::List) listing.emplace(output_parts(command));
    Examiner examiner(command, command.database != nullptr ? &database : nullptr,
                      command.dat != nullptr ? &dat : nullptr, archives,
                      listing ? &*listing : nullptr);
    const ImageWants& wants = examiner.wants();
    std::string cache_file =
        n64rom::run_cache_file(command.cache, command.no_cache, wants.checksum || wants.digests);
    n64rom::ImageCache cache;
    const std::int64_t started = n64rom::cache_clock();
    // A cache named after the DAT, the database, an image or the fixdat would replace it.
    if (!cache_file.empty() &&
        (read_by_the_run(cache_file.c_str(), command, jobs) ||
         (command.fixdat != nullptr && n64tools::same_file(cache_file.c_str(), command.fixdat)))) {
        std::fprintf(stderr, "hdrpeek: cannot write %s: it is a file that the run reads\n",
                     cache_file.c_str());
        cache_file.clear();
    }
    std::string cache_message;
    n64rom::open_run_cache(cache_file, "hdrpeek", cache, cache_message);
    write(cache_message, stderr);
    if (!cache_file.empty()) examiner.use_cache(&cache);
    std::optional<DatTally> tally;
    if (command.dat != nullptr) tally.emplace(dat);
    if (command.style == OutputStyle::Csv) {
        std::string header;
        append_csv_header(header, examiner.parts());
        write(header, stdout);
    }

    const unsigned threads = static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>(n64tools::usable_processors(), jobs.size())));
    // Enough images ahead that a slow one does not idle the other threads, and few enough that
    // memory stays small: each holds only its printed text.
    const std::size_t in_flight = 4 * std::size_t{threads};
    std::vector<std::unique_ptr<ImageReader>> readers;
    for (unsigned i = 0; i < threads; ++i) readers.push_back(examiner.make_reader());
    std::vector<Outcome> outcomes(in_flight);

    // The walk is done: its totals are those of the progress line, if one is drawn.
    const std::vector<std::uint64_t> job_bytes =
        n64tools::progress_wanted(stderr, stdout) ? bytes_to_read(jobs, archives, examiner.wants())
                                                  : std::vector<std::uint64_t>(jobs.size(), 0);
    std::uint64_t all_bytes = 0;
    for (const std::uint64_t bytes : job_bytes) all_bytes += bytes;
    // The end of an archive's members is no image.
    const auto images = static_cast<std::uint64_t>(std::count_if(
        jobs.begin(), jobs.end(), [](const Job& job) { return job.kind != Kind::ArchiveEnd; }));
    n64tools::Progress progress =
        n64tools::progress_on_terminal(stderr, stdout, "hdrpeek", images, all_bytes);

    bool all_pass = true;
    bool printed = false;
    RunCounts counts;
    n64tools::run_in_order(
        jobs.size(), threads, in_flight,
        [&](unsigned worker, std::size_t job) {
            examiner.examine(*readers[worker], jobs[job], outcomes[job % in_flight]);
        },
        [&](std::size_t job) {
            Outcome& outcome = outcomes[job % in_flight];
            progress.message(outcome.err);
            const Job& done = jobs[job];
            if (done.kind == Kind::ArchiveEnd && done.found == Found::Named &&
                archives[done.archive].reported == 0) {
                progress.message("hdrpeek: " + done.path + ": no image in the archive\n");
                all_pass = false;
            } else if (done.member != SIZE_MAX && !(outcome.out.empty() && outcome.err.empty())) {
                ++archives[done.archive].reported;
            }
            if (!outcome.out.empty()) {
                if (printed && command.style == OutputStyle::Text) std::fputc('\n', stdout);
                write(outcome.out, stdout);
                printed = true;
                // A reader of the output sees each image as soon as it is known.
                std::fflush(stdout);
            }
            if (outcome.listed) listing->add(outcome.row);
            all_pass = all_pass && outcome.passes;
            counts += outcome.counts;
            if (tally && outcome.rom != nullptr) tally->saw(*outcome.rom);
            if (outcome.taken != nullptr) cache.took(*outcome.taken, started);
            if (outcome.learned) cache.learned(std::move(*outcome.learned));
            if (done.kind != Kind::ArchiveEnd) progress.advance(job_bytes[job]);
        });
    progress.finish();
    if (listing) {
        std::string table;
        listing->append_table(table);
        write(table, stdout);
        printed = true;
    }

    // Missing games tell of the collection, not of an image, so they fail nothing.
    int status = all_pass ? 0 : 1;
    std::vector<const DatGame*> missing;
    if (tally) missing = tally->missing();
    if (command.missing) {
        std::string out;
        append_missing(out, command.style, missing, printed);
        write(out, stdout);
    }
    // Checked at the end: a full disk shows up here, not at the write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("hdrpeek: cannot write standard output\n", stderr);
        status = 1;
    }
    if (command.fixdat != nullptr) {
        std::string text;
        n64rom::append_fixdat(text, dat, missing);
        std::string why;
        const bool written = read_by_the_run(command.fixdat, command, jobs)
                                 ? (why = "it is a file that the run reads", false)
                                 : write_fixdat(command.fixdat, text, why);
        if (!written) {
            std::fprintf(stderr, "hdrpeek: cannot write %s: %s\n", command.fixdat, why.c_str());
            status = 1;
        }
    }
    // The cache tells only how fast a run is, so a cache that cannot be written fails nothing.
    n64rom::close_run_cache(cache_file, command.cache != nullptr, "hdrpeek", cache, started,
                            cache_message);
    write(cache_message, stderr);
    if (command.summary) {
        std::string line;
        append_summary(line, counts, tally ? &*tally : nullptr);
        write(line, stderr);
    }
    return status;
}

} // namespace hdrpeek
