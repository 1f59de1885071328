// brindle: writes a normalised copy of an emulator's ROM settings database.
#include "command_line.hpp"
#include "console.hpp"

#include "brindle/file_io.hpp"
#include "brindle/optimizer.hpp"
#include "n64tools/files.hpp"

#include <cstdio>

namespace {

enum ExitCode : int { kSuccess = 0, kFailure = 1 };

void print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int fail(std::FILE* messages, const char* format, const char* name) {
    std::fprintf(messages, format, name);
    return kFailure;
}

class NullSink final : public brindle::Sink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

// Opening a named output empties it, so an output that is the input must be found first.
bool output_is_input(std::FILE* input, const char* input_name, const char* output_name) {
    if (brindle::is_standard_stream(output_name)) return n64tools::same_file(input, stdout);
    if (brindle::is_standard_stream(input_name)) return n64tools::same_file(stdin, output_name);
    return n64tools::same_file(input_name, output_name);
}

int optimize_files(const brindle::CommandLine& command) {
    const char* const input_name = command.input;
    const char* const output_name = command.output;
    // When the data goes to standard output, the console text must stay out of it.
    std::FILE* const messages = brindle::is_standard_stream(output_name) ? stderr : stdout;
    if (!command.quiet) print(messages, brindle::kBanner);

    std::FILE* input = nullptr;
    if (brindle::is_standard_stream(input_name)) {
        input = stdin;
    } else if (!n64tools::is_directory(input_name)) {
        input = n64tools::open_file(input_name, "rb");
    }
    if (input == nullptr) return fail(messages, "Cannot Open a %s\n", input_name);
    if (output_is_input(input, input_name, output_name)) {
        return fail(messages, "Cannot Open a %s: it is the input file\n", output_name);
    }
    std::FILE* output =
        brindle::is_standard_stream(output_name) ? stdout : n64tools::open_file(output_name, "wb");
    if (output == nullptr) return fail(messages, "Cannot Open a %s\n", output_name);
    // Our own buffers hand over large blocks; a second copy through stdio would only cost time.
    std::setvbuf(input, nullptr, _IONBF, 0);
    std::setvbuf(output, nullptr, _IONBF, 0);

    brindle::FileSource source(input);
    brindle::FileSink sink(output);
    brindle::FileSink console_sink(messages);
    NullSink silence;
    brindle::Sink* console = &console_sink;
    if (command.quiet) console = &silence;
    const brindle::Status status = brindle::optimize(
        source, sink, *console,
        {.line_end = brindle::kNativeLineEnd, .keep_unknown = command.keep_unknown});
    if (input != stdin) std::fclose(input);
    // Checked at close: a full disk can show up here rather than at the write that filled it.
    const bool closed = std::fclose(output) == 0;

    if (status == brindle::Status::ReadFailed) {
        return fail(messages, "Cannot Read a %s\n", input_name);
    }
    if (status == brindle::Status::WriteFailed || !closed) {
        return fail(messages, "Cannot Write a %s\n", output_name);
    }
    return kSuccess;
}

} // namespace

int main(int argc, char** argv) {
    argv = brindle::utf8_arguments(argc, argv);
    brindle::prepare_console();
    const brindle::CommandLine command = brindle::parse_command_line(argc, argv);
    switch (command.action) {
    case brindle::Action::Optimize:
        return optimize_files(command);
    case brindle::Action::Help:
        print(stdout, brindle::kHelp);
        return kSuccess;
    case brindle::Action::Version:
        print(stdout, brindle::kVersion);
        return kSuccess;
    case brindle::Action::WaitingUsage:
        print(stdout, brindle::kBanner);
        print(stdout, brindle::kWaitingUsage);
        std::fflush(stdout);
        std::getchar(); // the user's key, so that a console window stays open to be read
        return kFailure;
    case brindle::Action::UnknownOption:
        std::fprintf(stderr, "brindle: unknown option '%s'\n", command.unknown_option.c_str());
        print(stderr, brindle::kScriptUsage);
        return kFailure;
    case brindle::Action::Usage:
        print(stderr, brindle::kScriptUsage);
        return kFailure;
    }
    return kFailure;
}
