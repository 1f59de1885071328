// brindle: writes a normalised copy of an emulator's ROM settings database.
#include "command_line.hpp"

#include "brindle/check.hpp"
#include "brindle/file_io.hpp"
#include "brindle/optimizer.hpp"
#include "n64tools/console.hpp"
#include "n64tools/files.hpp"

#include <cstdio>

namespace {

enum ExitCode : int { kSuccess = 0, kFailure = 1, kTrouble = 2 };

void print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int fail(std::FILE* messages, const char* format, const char* name, int code = kFailure) {
    std::fprintf(messages, format, name);
    return code;
}

class NullSink final : public brindle::Sink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

// Opening a named output empties it, so an output that is the input must be found first.
bool output_is_input(std::FILE* input, const char* input_name, const char* output_name,
                     bool to_stdout) {
    if (to_stdout) return n64tools::same_file(input, stdout);
    if (brindle::is_standard_stream(input_name)) return n64tools::same_file(stdin, output_name);
    return n64tools::same_file(input_name, output_name);
}

// The input, or nullptr when it cannot be opened; a directory never reads as a file.
std::FILE* open_input(const char* name) {
    if (brindle::is_standard_stream(name)) return stdin;
    if (n64tools::is_directory(name)) return nullptr;
    return n64tools::open_file(name, "rb");
}

brindle::Options options_of(const brindle::CommandLine& command, brindle::Sink* warnings) {
    brindle::Options options{.line_end = brindle::kNativeLineEnd,
                             .keep_unknown = command.keep_unknown};
    if (command.warnings) options.warnings = warnings;
    options.input_name = command.input;
    return options;
}

int optimize_files(const brindle::CommandLine& command) {
    const char* const input_name = command.input;
    const char* const output_name = command.output;
    // An output that is standard output by another name is written as "-" is, so that the
    // console text stays out of the data.
    const bool to_stdout = brindle::is_standard_stream(output_name) ||
                           n64tools::same_file_or_pipe(stdout, output_name);
    std::FILE* const messages = to_stdout ? stderr : stdout;
    // The library hands over whole lines, the console's and the warnings' each in their turn; a
    // stream's own buffer (Windows gives standard error one too, when it is a file) would cut
    // them and hold them back behind the other stream's, where both meet.
    if (messages != stderr) std::setvbuf(messages, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    if (!command.quiet) print(messages, brindle::kBanner);

    std::FILE* input = open_input(input_name);
    if (input == nullptr) return fail(messages, "Cannot Open a %s\n", input_name);
    if (output_is_input(input, input_name, output_name, to_stdout)) {
        return fail(messages, "Cannot Open a %s: it is the input file\n", output_name);
    }
    std::FILE* output = to_stdout ? stdout : n64tools::open_file(output_name, "wb");
    if (output == nullptr) return fail(messages, "Cannot Open a %s\n", output_name);
    // Our own buffers hand over large blocks; a second copy through stdio would only cost time.
    std::setvbuf(input, nullptr, _IONBF, 0);
    std::setvbuf(output, nullptr, _IONBF, 0);

    brindle::FileSource source(input);
    brindle::FileSink sink(output);
    brindle::FileSink console_sink(messages);
    brindle::FileSink warnings(stderr);
    NullSink silence;
    brindle::Sink* console = &console_sink;
    if (command.quiet) console = &silence;
    const brindle::Status status =
        brindle::optimize(source, sink, *console, options_of(command, &warnings));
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

// A check writes no file and prints only on standard error, where a script looks for trouble;
// it tells a database to mend (1) from a step that broke (2).
int check_file(const brindle::CommandLine& command) {
    const char* const input_name = command.input;
    std::FILE* input = open_input(input_name);
    if (input == nullptr) return fail(stderr, "Cannot Open a %s\n", input_name, kTrouble);
    std::setvbuf(input, nullptr, _IONBF, 0);
    brindle::FileSource source(input);
    brindle::Comparison comparison(source);
    brindle::FileSink warnings(stderr);
    NullSink silence;
    const brindle::Status status = brindle::optimize(comparison.source(), comparison.sink(),
                                                     silence, options_of(command, &warnings));
    const bool same = status == brindle::Status::Ok && comparison.finish();
    if (input != stdin) std::fclose(input);
    if (status == brindle::Status::ReadFailed || comparison.read_failed()) {
        return fail(stderr, "Cannot Read a %s\n", input_name, kTrouble);
    }
    if (same) return kSuccess;
    std::fprintf(stderr, "%s:%lld: not in canonical form\n", input_name,
                 static_cast<long long>(comparison.difference_line()));
    return kFailure;
}

} // namespace

int main(int argc, char** argv) {
    argv = n64tools::utf8_arguments(argc, argv);
    // Standard input too: a CR LF read in text mode would become "\n", and a database through a
    // pipe would differ from one in a file.
    n64tools::prepare_console(true);
    const brindle::CommandLine command = brindle::parse_command_line(argc, argv);
    switch (command.action) {
    case brindle::Action::Optimize:
        return command.check ? check_file(command) : optimize_files(command);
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
        return command.check ? kTrouble : kFailure;
    case brindle::Action::Usage:
        print(stderr, brindle::kScriptUsage);
        return command.check ? kTrouble : kFailure;
    }
    return kFailure;
}
