/*
 * Converts the arguments and prepares the console before parsing can print, then returns the
 * parser's exit status or the run's.
 */
#include "command_line.hpp"
#include "console.hpp"

#include "romfix/run.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    argv = romfix::utf8_arguments(argc, argv);
    romfix::prepare_console();
    const romfix::CommandLine command = romfix::parse_command_line(argc, argv);
    if (command.exit_status) return *command.exit_status;
    return romfix::run(command.options, command.images, stdout, stderr);
}
