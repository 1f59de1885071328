// Prints what the image library's DAT reader makes of a DAT, one fact a line, in the same form
// as the tests' Python lister (inspector/tests/dat_games.py), so that both readers can be held
// against the games a test expects.
#include "n64rom/dump_dat.hpp"

#include "n64tools/console.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace {

void print_text(const char* label, const std::optional<std::string>& text) {
    if (text) std::printf("%s: %s\n", label, text->c_str());
}

} // namespace

int main(int argc, char** argv) {
    argv = n64tools::utf8_arguments(argc, argv);
    n64tools::prepare_console(false);
    if (argc != 2) {
        std::fputs("usage: n64rom_datgames DAT\n", stderr);
        return 2;
    }
    n64rom::DumpDat dat;
    std::string reason;
    if (!n64rom::load_dump_dat(argv[1], dat, reason)) {
        std::fprintf(stderr, "n64rom_datgames: %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    if (const auto& doctype = dat.doctype()) {
        std::printf("doctype: %s\n", doctype->root.c_str());
        print_text("doctype public", doctype->public_id);
        print_text("doctype system", doctype->system_id);
    }
    const n64rom::DatHeader& header = dat.header();
    print_text("header name", header.name);
    print_text("header description", header.description);
    print_text("header version", header.version);
    print_text("header author", header.author);
    for (const n64rom::DatGame& game : dat.games()) {
        std::printf("game: %s\n", game.name.c_str());
        print_text(" description", game.description);
        for (const n64rom::DatRomElement& rom : game.roms) {
            std::printf(" rom:");
            for (const n64rom::DatAttribute& a : rom.attributes) {
                std::printf(" %s=%s", a.name.c_str(), a.value.c_str());
            }
            std::printf("\n");
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
