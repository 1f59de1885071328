// brindle: writes a normalised copy of an emulator's ROM settings database.
#include "console.hpp"

#include "brindle/file_io.hpp"
#include "brindle/optimizer.hpp"

#include <cstdio>

namespace {

enum ExitCode : int { kSuccess = 0, kFailure = 1 };

int fail(const char* format, const char* name) {
    std::printf(format, name);
    return kFailure;
}

} // namespace

int main(int argc, char** argv) {
    argv = brindle::utf8_arguments(argc, argv);
    brindle::prepare_console();
    std::fwrite(brindle::kBanner.data(), 1, brindle::kBanner.size(), stdout);
    if (argc < 3) {
        std::fputs(" usage: brindle input.rdb output.rdb\n", stdout);
        std::fflush(stdout);
        std::getchar(); // the user's key, so that a console window stays open to be read
        return kFailure;
    }
    const char* const input_name = argv[1];
    const char* const output_name = argv[2];

    std::FILE* input =
        brindle::is_directory(input_name) ? nullptr : brindle::open_file(input_name, "rb");
    if (input == nullptr) return fail("Cannot Open a %s\n", input_name);
    // Opening the output empties it, so an output that is the input must be refused first.
    if (brindle::same_file(input_name, output_name)) {
        return fail("Cannot Open a %s: it is the input file\n", output_name);
    }
    std::FILE* output = brindle::open_file(output_name, "wb");
    if (output == nullptr) return fail("Cannot Open a %s\n", output_name);
    // Our own buffers hand over large blocks; a second copy through stdio would only cost time.
    std::setvbuf(input, nullptr, _IONBF, 0);
    std::setvbuf(output, nullptr, _IONBF, 0);

    brindle::FileSource source(input);
    brindle::FileSink sink(output);
    brindle::FileSink console(stdout);
    const brindle::Status status =
        brindle::optimize(source, sink, console, {.line_end = brindle::kNativeLineEnd});
    std::fclose(input);
    // Checked at close: a full disk can show up here rather than at the write that filled it.
    const bool closed = std::fclose(output) == 0;

    if (status == brindle::Status::ReadFailed) return fail("Cannot Read a %s\n", input_name);
    if (status == brindle::Status::WriteFailed || !closed) {
        return fail("Cannot Write a %s\n", output_name);
    }
    return kSuccess;
}
