#pragma once

#include <cstdio>

namespace n64tools {

// Makes standard output and standard error (and standard input too, when `binary_input`) pass
// bytes through unchanged, so that the console text, and a database through a pipe, are the same
// on every platform, and lets a console show the UTF-8 names that a program prints; called once,
// before any I/O.
void prepare_console(bool binary_input);

// The program's arguments as UTF-8 strings, which every file function of the programs takes;
// argc is set to their count. Called once, first thing in main.
char** utf8_arguments(int& argc, char** argv);

// True when the stream is a terminal (on Windows, a console), where a progress line may be
// drawn; false for a file or a pipe.
bool is_terminal(std::FILE* stream);

} // namespace n64tools
