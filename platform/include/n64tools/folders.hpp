#pragma once
// Walks a folder of a collection the same way for every program, by UTF-8 names on every
// system.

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

} // namespace n64tools
