#pragma once
// Walks a folder of a collection the same way for every program, by UTF-8 names on every
// system.

#include <cstdio>
#include <string>
#include <vector>

namespace n64tools {

struct FoundFile {
    std::string path;     // the folder as given less its trailing slashes, "/", the relative path
    std::string relative; // below the folder, its parts joined by "/"
};

// Every regular file under `folder` at any depth, sorted by the bytes of `path` (as
// `find DIR -type f | LC_ALL=C sort` gives them). Symbolic links inside are not followed and
// nothing is opened but folders; a path that cannot be opened or listed goes to `unreadable`
// and the walk goes on.
void list_regular_files(const char* folder, std::vector<FoundFile>& files,
                        std::vector<std::string>& unreadable);

// Opens a file that the walk found for reading in binary mode, only while it is still a regular
// file and no link (it may have changed since the listing, and a pipe would block the run);
// nullptr otherwise.
std::FILE* open_found_file(const char* path);

} // namespace n64tools
