#include "collection.hpp"

#include "hdrpeek/image_file.hpp"
#include "hdrpeek/ordered_pool.hpp"

#include "n64tools/files.hpp"
#include "n64tools/folders.hpp"
#include "n64tools/processors.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hdrpeek {

namespace {

enum class Found {
    Named,      // an operand: reported whatever it is
    InFolder,   // found in a folder: a file that is no image is skipped without a word
    Unreadable, // found in a folder, and it could not be opened or listed
};

struct Job {
    std::string path;
    Found found;
};

// Each operand as given, and a folder as the files and unreadable entries under it, in the
// byte order of their paths.
std::vector<Job> list_jobs(std::span<char* const> operands) {
    std::vector<Job> jobs;
    std::vector<n64tools::FoundFile> files;
    std::vector<std::string> unreadable;
    for (const char* operand : operands) {
        if (!n64tools::is_directory(operand)) {
            jobs.push_back({operand, Found::Named});
            continue;
        }
        n64tools::list_regular_files(operand, files, unreadable);
        const auto start = static_cast<std::ptrdiff_t>(jobs.size());
        for (n64tools::FoundFile& file : files) {
            jobs.push_back({std::move(file.path), Found::InFolder});
        }
        for (std::string& path : unreadable) jobs.push_back({std::move(path), Found::Unreadable});
        std::sort(jobs.begin() + start, jobs.end(),
                  [](const Job& a, const Job& b) { return a.path < b.path; });
    }
    return jobs;
}

// What one image gives the run: its text for each stream, made on a worker and written by the
// calling thread, which alone owns both streams.
struct Outcome {
    std::string out;
    std::string err;
    bool passes = true;
};

class Examiner {
public:
    Examiner(const CommandLine& command, const SettingsDatabase* database, const DumpDat* dat)
        : style_(command.style), database_(database), dat_(dat) {
        parts_.checksum = command.verify;
        parts_.digests = command.hash;
        parts_.database = database != nullptr;
        parts_.dat = dat != nullptr;
        wants_.checksum = command.verify;
        // The DAT matches an image by its SHA-1, so it needs the sums too.
        wants_.digests = command.hash || dat != nullptr;
    }

    const OutputParts& parts() const { return parts_; }

    std::unique_ptr<ImageReader> make_reader() const {
        return std::make_unique<ImageReader>(wants_);
    }

    void examine(ImageReader& reader, const Job& job, Outcome& outcome) const {
        outcome.out.clear();
        outcome.err.clear();
        outcome.passes = true;
        if (job.found == Found::Unreadable) {
            cannot_read(job, outcome);
            return;
        }
        std::FILE* file = job.found == Found::InFolder ? n64tools::open_found_file(job.path.c_str())
                                                       : n64rom::open_image(job.path.c_str());
        ImageReport report = reader.examine(file);
        if (file != nullptr) std::fclose(file);
        if (job.found == Found::InFolder && report.status == ImageStatus::NotFound) {
            cannot_read(job, outcome);
            return;
        }
        if (report.read_failed) {
            outcome.err.append("hdrpeek: ").append(job.path).append(": read error\n");
        } else if (job.found == Found::InFolder && report.status == ImageStatus::NotRom) {
            return;
        }
        look_up(database_, dat_, report);
        outcome.passes = passes(report);
        append_image_output(outcome.out, style_, parts_, job.path, report, true);
    }

private:
    static void cannot_read(const Job& job, Outcome& outcome) {
        outcome.err.append("hdrpeek: ").append(job.path).append(": cannot read\n");
        outcome.passes = false;
    }

    OutputStyle style_;
    const SettingsDatabase* database_;
    const DumpDat* dat_;
    OutputParts parts_;
    ImageWants wants_;
};

void write(const std::string& text, std::FILE* stream) {
    std::fwrite(text.data(), 1, text.size(), stream);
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
    const Examiner examiner(command, command.database != nullptr ? &database : nullptr,
                            command.dat != nullptr ? &dat : nullptr);
    if (command.style == OutputStyle::Csv) {
        std::string header;
        append_csv_header(header, examiner.parts());
        write(header, stdout);
    }

    const std::vector<Job> jobs = list_jobs(command.images);
    const unsigned threads = static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>(n64tools::usable_processors(), jobs.size())));
    // Enough images ahead that a slow one does not idle the other threads, and few enough that
    // memory stays small: each holds only its printed text.
    const std::size_t in_flight = 4 * std::size_t{threads};
    std::vector<std::unique_ptr<ImageReader>> readers;
    for (unsigned i = 0; i < threads; ++i) readers.push_back(examiner.make_reader());
    std::vector<Outcome> outcomes(in_flight);

    bool all_pass = true;
    bool printed = false;
    run_in_order(
        jobs.size(), threads, in_flight,
        [&](unsigned worker, std::size_t job) {
            examiner.examine(*readers[worker], jobs[job], outcomes[job % in_flight]);
        },
        [&](std::size_t job) {
            const Outcome& outcome = outcomes[job % in_flight];
            write(outcome.err, stderr);
            if (!outcome.out.empty()) {
                if (printed && command.style == OutputStyle::Text) std::fputc('\n', stdout);
                write(outcome.out, stdout);
                printed = true;
                // A reader of the output sees each image as soon as it is known.
                std::fflush(stdout);
            }
            all_pass = all_pass && outcome.passes;
        });

    // Checked at the end: a full disk shows up here, not at the write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("hdrpeek: cannot write standard output\n", stderr);
        return 1;
    }
    return all_pass ? 0 : 1;
}

} // namespace hdrpeek
