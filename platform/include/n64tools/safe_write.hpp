#pragma once
// Writes a file that must never be lost half-written: beside its destination under a temporary
// name, flushed and synced, then renamed into place in one step. An error, or a signal that ends
// the program (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C or a closed console), removes the
// temporary file and leaves every existing file as it was.

#include <cstdint>
#include <span>
#include <string>

namespace n64tools {

enum class Replace {
    IfFree, // the name is taken only while nothing has it, checked in the rename itself
    Always, // whatever has the name is replaced in the same one step
};

enum class CommitResult { Done, Exists, Failed };

class SafeWrite {
public:
    SafeWrite() = default;
    ~SafeWrite();
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;

    // Creates the temporary file ".NAME.TAG-XXXXXX" in the folder of `path`, with the mode that
    // a new file gets (0666 less the umask); false with the system's reason.
    bool create(const char* path, const char* tag, std::string& reason);

    // Appends to the temporary file; false with the system's reason (a full disk, say).
    bool write(std::span<const std::uint8_t> bytes, std::string& reason);

    // Writes over bytes already written, from `offset` on, and leaves the place where write()
    // appends as it was: a header whose values are known only once the rest is written.
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::string& reason);

    // Syncs the temporary file, renames it to the path and syncs the folder. `mode_of` names a
    // file whose permission bits the new file takes instead (the file it replaces in place), or
    // is nullptr. Exists when `replace` is IfFree and the name is taken; then, as on a failure,
    // the temporary file is gone.
    CommitResult commit(Replace replace, const char* mode_of, std::string& reason);

    // Removes the temporary file, if there is one.
    void abandon();

    const std::string& temporary_path() const { return temporary_; }

private:
    std::string path_;
    std::string temporary_;
    std::intptr_t handle_ = -1; // a descriptor, or a HANDLE on Windows
    int slot_ = -1;             // in the table of files that an ending signal removes
};

} // namespace n64tools
