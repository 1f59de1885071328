#pragma once

namespace romfix {

// Makes standard output and standard error pass bytes through unchanged, so the console text is
// the same on every platform, and lets a console show the UTF-8 names that it prints; called
// once, before anything is printed.
void prepare_console();

// The program's arguments as UTF-8 strings, which every file call takes; argc is set to their
// count. Called once, first thing in main.
char** utf8_arguments(int& argc, char** argv);

} // namespace romfix
