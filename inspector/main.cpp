#include "collection.hpp"
#include "command_line.hpp"

#include "hdrpeek/image_file.hpp"
#include "hdrpeek/inspection.hpp"

#include "n64tools/console.hpp"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace {

// One character from standard input; at its end the read returns at once, so scripts never wait.
void wait_for_key() {
    std::fflush(stdout);
    std::getchar();
}

// The run of one image for a person at a console, as it has always been: a folder is "not
// found" there.
int examine_classic(const hdrpeek::CommandLine& command) {
    std::printf("<< Cartoscope V1.9a by Vexmoor >> * %s *\n", HDRPEEK_BUILD_DATE);
    if (command.images.empty()) {
        std::printf(" usage:hdrpeek n64romfile\n");
        wait_for_key();
        return 0;
    }
    const char* name = command.images.front();
    hdrpeek::ImageReader reader(hdrpeek::ImageWants{});
    std::FILE* file = n64rom::open_image(name);
    std::optional<n64rom::FileSource> source;
    if (file != nullptr) source.emplace(file);
    const hdrpeek::ImageReport& report = source ? reader.examine(*source) : reader.missing();
    std::string out;
    hdrpeek::append_image_output(out, hdrpeek::OutputStyle::Classic, name, report, true);
    std::fwrite(out.data(), 1, out.size(), stdout);
    wait_for_key();
    return report.status != hdrpeek::ImageStatus::NotFound ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    argv = n64tools::utf8_arguments(argc, argv);
    // hdrpeek reads no standard input, so only its output is made binary.
    n64tools::prepare_console(false);
    const hdrpeek::CommandLine command = hdrpeek::parse_command_line(argc, argv);
    if (command.exit_status) return *command.exit_status;
    if (command.style == hdrpeek::OutputStyle::Classic) return examine_classic(command);
    try {
        return hdrpeek::examine_collection(command);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "hdrpeek: %s\n", error.what());
        return 1;
    }
}
