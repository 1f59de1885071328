#include "n64tools/folders.hpp"

#include "n64tools/files.hpp"
#include "n64tools/win32.hpp"

#include <algorithm>
#include <string_view>
#include <windows.h>

namespace n64tools {

namespace {

enum class EntryKind { Folder, File, Other };

// A symbolic link or a junction is a reparse point of one of these tags and is never followed;
// other reparse points (deduplicated or cloud files) are ordinary files and folders.
EntryKind kind_of(const WIN32_FIND_DATAW& entry) {
    const DWORD attributes = entry.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
        return EntryKind::Other;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other : EntryKind::File;
}

struct Walk {
    std::vector<FoundFile>& files;
    std::vector<std::string>& unreadable;
    std::string path;     // of the folder being listed, in UTF-8
    std::string relative; // of the same folder below the top, empty at the top

    // Lists the folder that `path` names; false when it cannot be opened.
    bool list() {
        const std::wstring pattern =
            win32::to_wide((path.empty() ? std::string("/*") : path + "/*").c_str());
        if (pattern.empty()) return false;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
        do {
            const std::string name = win32::to_utf8(entry.cFileName);
            if (name == "." || name == "..") continue;
            const std::size_t path_size = path.size();
            const std::size_t relative_size = relative.size();
            path.append("/").append(name);
            if (!relative.empty()) relative.append("/");
            relative.append(name);
            switch (kind_of(entry)) {
            case EntryKind::File:
                files.push_back({path, relative});
                break;
            case EntryKind::Folder:
                if (!list()) unreadable.push_back(path);
                break;
            case EntryKind::Other:
                break;
            }
            path.resize(path_size);
            relative.resize(relative_size);
        } while (FindNextFileW(search, &entry) != 0);
        // FindNextFileW fails at the end and on an error alike; only the error code tells them
        // apart.
        if (GetLastError() != ERROR_NO_MORE_FILES) unreadable.push_back(path);
        FindClose(search);
        return true;
    }
};

} // namespace

// A listed file is no pipe on Windows, and a link swapped in since is at worst read as a file.
std::FILE* open_found_file(const char* path) {
    return open_file(path, "rb");
}

void list_regular_files(const char* folder, std::vector<FoundFile>& files,
                        std::vector<std::string>& unreadable) {
    files.clear();
    unreadable.clear();
    std::string top = folder;
    while (top.size() > 1 && (top.back() == '/' || top.back() == '\\')) top.pop_back();
    const std::string as_given = top;
    if (top == "/" || top == "\\") top.clear();
    Walk walk{files, unreadable, top, {}};
    if (!walk.list()) {
        unreadable.push_back(as_given);
        return;
    }
    std::ranges::sort(files, {}, &FoundFile::path);
    std::ranges::sort(unreadable);
}

} // namespace n64tools
