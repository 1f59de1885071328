#pragma once

namespace brindle {

// Makes standard input, output and error pass bytes through unchanged, so the console text and
// a database through a pipe are the same on every platform, and lets a console show the UTF-8
// names that it prints; called once, before any I/O.
void prepare_console();

// The program's arguments as UTF-8 strings, which every file function of the program takes;
// argc is set to their count. Called once, first thing in main.
char** utf8_arguments(int& argc, char** argv);

} // namespace brindle
