#include "console.hpp"

#include "hdrpeek/image_file.hpp"
#include "hdrpeek/report.hpp"
#include "hdrpeek/rom_header.hpp"

#include <cstdio>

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
    std::printf("<< Cartoscope V1.9a by Vexmoor >> * %s *\n", HDRPEEK_BUILD_DATE);
    if (argc < 2) {
        std::printf(" usage:hdrpeek n64romfile\n");
        wait_for_key();
        return 0;
    }

    const char* path = argv[1];
    std::FILE* file = hdrpeek::open_image(path);
    if (file == nullptr) {
        std::printf("%s not found\n", path);
        wait_for_key();
        return 1;
    }

    hdrpeek::ImageHead head;
    hdrpeek::load_image_head(file, head);
    hdrpeek::RomHeaderInfo info;
    if (hdrpeek::read_rom_header(head.image(), info) < 0) {
        std::printf("%s not a N64 ROM File !\n", path);
    } else {
        std::printf("Input File = %s\n\n", path);
        hdrpeek::print_rom_report(info, stdout);
        std::printf("Press any key to continue\n");
    }
    wait_for_key();
    return 0;
}
