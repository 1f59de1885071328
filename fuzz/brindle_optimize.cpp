// Fuzzes the whole optimizer (line reader, line states, decoder, writer) over a database in
// memory. For every input it checks that the output does not depend on how the input arrives
// or where the output goes, nor on whether the run warns, that a second run over an output
// gives it back, and that no entry ever holds more cheats than it has slots.
#include "brindle/decoder.hpp"
#include "brindle/file_io.hpp"
#include "brindle/io.hpp"
#include "brindle/line_reader.hpp"
#include "brindle/optimizer.hpp"
#include "brindle/rom_entry.hpp"
#include "brindle_runs.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using brindle_fuzz::Run;
using brindle_fuzz::with_crlf;

void require(bool holds, const char* what) {
    brindle_fuzz::require(holds, "brindle_optimize", what);
}

Run in_memory(std::string_view input, std::size_t chunk, std::string_view line_end,
              bool keep = false, brindle::Sink* warnings = nullptr) {
    brindle::MemorySource source(input, chunk);
    brindle::StringSink output;
    brindle::StringSink console;
    const brindle::Status status =
        brindle::optimize(source, output, console,
                          {.line_end = line_end, .keep_unknown = keep, .warnings = warnings});
    return {status, std::move(output.text), std::move(console.text)};
}

// A line of the output too long to be read back as it was written: a second run ends there,
// or takes it whole where it was a setting.
bool holds_a_long_line(std::string_view output) {
    std::size_t begin = 0;
    for (std::size_t end; (end = output.find('\n', begin)) != std::string_view::npos;) {
        if (end - begin >= brindle::kLineLimit) return true;
        begin = end + 1;
    }
    return false;
}

// The same run through the file source and sink that brindle's main uses, on C streams that
// live in memory, so the fuzzer leaves no files behind.
Run through_streams(std::string_view input) {
    std::string bytes(input); // fmemopen takes a writable buffer, even for reading
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    require(in != nullptr && out != nullptr, "cannot open the memory streams");

    brindle::FileSource source(in);
    brindle::FileSink sink(out);
    brindle::StringSink console;
    const brindle::Status status = brindle::optimize(source, sink, console);
    std::fclose(in);
    require(std::fclose(out) == 0, "cannot close the output stream");
    Run run{status, std::string(written, written_size), std::move(console.text)};
    std::free(written);
    return run;
}

// Every line decoded into one record that is never reset: the most cheat lines one entry can
// ever meet.
void check_cheat_slots(std::string_view input) {
    brindle::MemorySource source(input);
    brindle::LineReader reader(source);
    // Set up once: every input starts it afresh.
    static const auto entry = std::make_unique_for_overwrite<brindle::RomEntry>();
    brindle::reset_entry(*entry);
    std::string_view line;
    for (;;) {
        const brindle::FetchResult result = brindle::fetch_line(reader, line);
        brindle::decode_entry_line(*entry, line);
        require(entry->cheat_count >= 0 &&
                    entry->cheat_count <= static_cast<std::int32_t>(brindle::kCheatSlots),
                "an entry holds more cheats than it has slots");
        if (result != brindle::FetchResult::Line) break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Slices of 1 to 61 bytes reach every refill boundary of the line reader.
    const Run whole = in_memory(input, static_cast<std::size_t>(-1), "\n");
    const Run sliced = in_memory(input, 1 + size % 61, "\n");
    require(whole.status == brindle::Status::Ok, "a run over memory failed");
    require(sliced.output == whole.output && sliced.console == whole.console,
            "the output depends on how the input arrives");

    const Run streams = through_streams(input);
    require(streams.status == whole.status && streams.output == whole.output &&
                streams.console == whole.console,
            "the file streams give another output than memory");

    // No line of the output holds an LF, so every LF is a line end that CR LF must replace.
    const Run crlf = in_memory(input, static_cast<std::size_t>(-1), "\r\n");
    require(crlf.output == with_crlf(whole.output) && crlf.console == whole.console,
            "CR LF line ends change more than the line ends");

    brindle::StringSink warnings;
    const Run warned = in_memory(input, 1 + size % 61, "\n", false, &warnings);
    require(warned.output == whole.output && warned.console == whole.console,
            "warnings change the output");
    for (const bool keep : {false, true}) {
        const Run once = keep ? in_memory(input, static_cast<std::size_t>(-1), "\n", true) : whole;
        if (holds_a_long_line(once.output)) continue;
        require(in_memory(once.output, static_cast<std::size_t>(-1), "\n", keep).output ==
                    once.output,
                "a second run over an output changes it");
    }

    check_cheat_slots(input);
    return 0;
}
