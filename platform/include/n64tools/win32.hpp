#pragma once
// What both programs need on Windows to take any file name and print it: names as UTF-8 inside
// the programs, UTF-16 at the system calls, and a console that shows UTF-8.

#include <string>

namespace n64tools::win32 {

// The name in UTF-16, which every wide Windows call takes; empty when it is no valid UTF-8,
// which no file is named.
std::wstring to_wide(const char* text);

// The UTF-8 form of a wide name that the system gave.
std::string to_utf8(const wchar_t* wide);

// The system's text for an error code of GetLastError, in UTF-8, without its final full stop and
// line end, as a message's REASON.
std::string error_text(unsigned long error);

// Makes standard output and error (and standard input too, when `binary_input`) pass bytes
// through unchanged, and sets the console's output code page to UTF-8 until the program ends.
void prepare_console(bool binary_input);

// The program's arguments as UTF-8 strings, from the wide command line; argc is set to their
// count. Called once, first thing in main.
char** utf8_arguments(int& argc, char** argv);

} // namespace n64tools::win32
