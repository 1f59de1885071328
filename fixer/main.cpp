#include "command_line.hpp"

#include "romfix/run.hpp"

#include "n64tools/console.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    argv = n64tools::utf8_arguments(argc, argv);
    // romfix reads no standard input, so only its output is made binary.
    n64tools::prepare_console(false);
    const romfix::CommandLine command = romfix::parse_command_line(argc, argv);
    if (command.exit_status) return *command.exit_status;
    return romfix::run(command.options, command.images, stdout, stderr);
}
