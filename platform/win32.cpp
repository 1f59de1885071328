#include "n64tools/win32.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace n64tools::win32 {

namespace {

UINT saved_output_code_page = 0;

void restore_output_code_page() {
    SetConsoleOutputCP(saved_output_code_page);
}

// Ctrl+C or a closed window ends the program without running atexit, so this restores too.
BOOL WINAPI restore_on_signal(DWORD /*signal*/) {
    restore_output_code_page();
    return FALSE;
}

} // namespace

std::string to_utf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back(); // the terminator, which std::string keeps by itself
    return text;
}

std::wstring to_wide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), size);
    wide.pop_back(); // the terminator, which std::wstring keeps by itself
    return wide;
}

std::string error_text(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (size == 0 || text == nullptr) return "error " + std::to_string(error);
    std::string message = to_utf8(text);
    LocalFree(static_cast<HLOCAL>(text));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

void prepare_console(bool binary_input) {
    // The C runtime's text mode would turn each "\n" written into CR LF, and each CR LF read
    // into "\n".
    if (binary_input) _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Names go out as UTF-8 bytes, which a console shows as typed only in its UTF-8 code page;
    // the console is shared with the shell, so its own code page comes back at the end.
    saved_output_code_page = GetConsoleOutputCP();
    if (saved_output_code_page == 0 || saved_output_code_page == CP_UTF8) return;
    if (SetConsoleOutputCP(CP_UTF8) == 0) return;
    std::atexit(restore_output_code_page);
    SetConsoleCtrlHandler(restore_on_signal, TRUE);
}

// The C runtime's narrow arguments are in the ANSI code page, where a Japanese name becomes
// question marks; the wide command line holds every name as typed.
char** utf8_arguments(int& argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return argv;
    static std::vector<std::string> strings;
    static std::vector<char*> pointers;
    strings.clear();
    for (int i = 0; i < count; ++i) strings.push_back(to_utf8(wide[i]));
    LocalFree(static_cast<HLOCAL>(wide));
    pointers.clear();
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    argc = count;
    return pointers.data();
}

} // namespace n64tools::win32
