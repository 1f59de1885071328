#include "n64tools/folders.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace n64tools {

namespace {

// Opened by descriptor relative to its parent and without following a link, so a folder that
// is swapped for a link during the walk is refused rather than followed.
DIR* open_folder(int parent, const char* name) {
    const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    DIR* folder = fdopendir(descriptor);
    if (folder == nullptr) close(descriptor);
    return folder;
}

enum class EntryKind { Folder, File, Other, Unknown };

// The kind from the listing where it tells, else from the entry itself, never through a link.
EntryKind kind_of(DIR* folder, const dirent& entry) {
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat status {};
    if (fstatat(dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Unknown;
    }
    if (S_ISDIR(status.st_mode)) return EntryKind::Folder;
    return S_ISREG(status.st_mode) ? EntryKind::File : EntryKind::Other;
}

struct Walk {
    std::vector<FoundFile>& files;
    std::vector<std::string>& unreadable;
    std::string path;     // of the folder being listed
    std::string relative; // of the same folder below the top, empty at the top

    // Lists `folder`, which this call closes; `path` and `relative` name it.
    void list(DIR* folder) {
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(folder);
            if (entry == nullptr) break;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::size_t path_size = path.size();
            const std::size_t relative_size = relative.size();
            path.append("/").append(name);
            if (!relative.empty()) relative.append("/");
            relative.append(name);
            switch (kind_of(folder, *entry)) {
            case EntryKind::File:
                files.push_back({path, relative});
                break;
            case EntryKind::Folder:
                if (DIR* inner = open_folder(dirfd(folder), entry->d_name)) {
                    list(inner);
                } else {
                    unreadable.push_back(path);
                }
                break;
            case EntryKind::Unknown:
                unreadable.push_back(path);
                break;
            case EntryKind::Other:
                break;
            }
            path.resize(path_size);
            relative.resize(relative_size);
        }
        // readdir gives nullptr at the end and on an error alike; only errno tells them apart.
        if (errno != 0) unreadable.push_back(path);
        closedir(folder);
    }
};

} // namespace

std::FILE* open_found_file(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    // Reads block again once it is known to be a regular file, where blocking means nothing.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) close(descriptor);
    return file;
}

void list_regular_files(const char* folder, std::vector<FoundFile>& files,
                        std::vector<std::string>& unreadable) {
    files.clear();
    unreadable.clear();
    std::string top = folder;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    // The top folder is followed when it is a link, as any name given on the command line is.
    DIR* listing = opendir(folder);
    if (listing == nullptr) {
        unreadable.push_back(top);
        return;
    }
    if (top == "/") top.clear();
    Walk walk{files, unreadable, top, {}};
    walk.list(listing);
    std::ranges::sort(files, {}, &FoundFile::path);
    std::ranges::sort(unreadable);
}

} // namespace n64tools
