#include "command_line.hpp"
#include "console.hpp"

#include "hdrpeek/image_file.hpp"
#include "hdrpeek/inspection.hpp"

#include <cstdio>
#include <string>

namespace {

// One character from standard input; at its end the read returns at once, so scripts never wait.
void wait_for_key() {
    std::fflush(stdout);
    std::getchar();
}

} // namespace

int main(int argc, char** argv) {
    argv = hdrpeek::utf8_arguments(argc, argv);
    hdrpeek::prepare_console();
    const hdrpeek::CommandLine command = hdrpeek::parse_command_line(argc, argv);
    if (command.exit_status) return *command.exit_status;
    const bool classic = command.style == hdrpeek::OutputStyle::Classic;
    if (classic) {
        std::printf("<< Cartoscope V1.9a by Vexmoor >> * %s *\n", HDRPEEK_BUILD_DATE);
        if (command.images.empty()) {
            std::printf(" usage:hdrpeek n64romfile\n");
            wait_for_key();
            return 0;
        }
    }

    hdrpeek::ImageReader reader(command.verify);
    std::string out;
    bool all_pass = true;
    bool first = true;
    bool last_found = true;
    for (const char* name : command.images) {
        std::FILE* file = hdrpeek::open_image(name);
        const hdrpeek::ImageReport& report = reader.examine(file);
        if (file != nullptr) std::fclose(file);
        out.clear();
        hdrpeek::append_image_output(out, command.style, name, report, first);
        std::fwrite(out.data(), 1, out.size(), stdout);
        all_pass = all_pass && hdrpeek::passes(report);
        last_found = report.status != hdrpeek::ImageStatus::NotFound;
        first = false;
    }

    if (classic) {
        wait_for_key();
        return last_found ? 0 : 1;
    }
    // Checked at the end: a full disk shows up here, not at the write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("hdrpeek: cannot write standard output\n", stderr);
        return 1;
    }
    return all_pass ? 0 : 1;
}
