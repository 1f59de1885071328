#include "n64tools/safe_write.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio> // renameat2 and RENAME_NOREPLACE, with glibc
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace n64tools {

namespace {

// What the signal handler removes: a fixed buffer, since a handler may not allocate, and a flag
// that says whether it holds a file of ours.
std::array<char, 4096> pending_path{};
volatile std::sig_atomic_t pending = 0;

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_end(int signal) {
    if (pending != 0) unlink(pending_path.data());
    // The default action, now that the file is gone: the signal ends the program as it would have.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void install_handlers() {
    static const bool installed = [] {
        for (const int signal : kEndingSignals) {
            struct sigaction old {};
            sigaction(signal, nullptr, &old);
            // A signal that the caller ignores (nohup, say) stays ignored.
            if (old.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = remove_and_end;
            sigemptyset(&action.sa_mask);
            for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

// Holds the ending signals back while the pending name and the file system disagree, so that a
// handler never removes a file that has just become the destination, nor misses a new one.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &saved_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t saved_{};
};

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string reason_of(int error) {
    return std::strerror(error);
}

// Six letters or digits that make the temporary name unlikely to be taken; O_EXCL settles it.
std::string random_suffix() {
    static std::mt19937 generator{std::random_device{}()};
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string suffix(6, 'X');
    for (char& c : suffix) c = kLetters[pick(generator)];
    return suffix;
}

// Takes the name only while it is free, in one step: a file that appears meanwhile is refused.
int rename_if_free(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // A file system without the flag says so; a link fails in the same way on a taken name.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    if (link(from, to) != 0) return errno;
    unlink(from);
    return 0;
}

} // namespace

SafeWrite::~SafeWrite() {
    abandon();
}

bool SafeWrite::create(const char* path, const char* tag, std::string& reason) {
    abandon();
    install_handlers();
    path_ = path;
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    const std::string name = path_.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder;
        candidate.append(".").append(name).append(".").append(tag).append("-");
        candidate.append(random_suffix());
        if (candidate.size() >= pending_path.size()) {
            reason = reason_of(ENAMETOOLONG);
            return false;
        }
        const HeldSignals held;
        const int descriptor =
            open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            reason = reason_of(errno);
            return false;
        }
        handle_ = descriptor;
        temporary_ = std::move(candidate);
        std::memcpy(pending_path.data(), temporary_.c_str(), temporary_.size() + 1);
        pending = 1;
        return true;
    }
    reason = reason_of(EEXIST);
    return false;
}

bool SafeWrite::write(std::span<const std::uint8_t> bytes, std::string& reason) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            reason = reason_of(errno);
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool SafeWrite::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                         std::string& reason) {
    while (!bytes.empty()) {
        const ssize_t written = pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(),
                                       static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            reason = reason_of(errno);
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

CommitResult SafeWrite::commit(Replace replace, const char* mode_of, std::string& reason) {
    const int descriptor = static_cast<int>(handle_);
    struct stat original {};
    if (mode_of != nullptr &&
        (stat(mode_of, &original) != 0 || fchmod(descriptor, original.st_mode & 07777) != 0)) {
        reason = reason_of(errno);
        abandon();
        return CommitResult::Failed;
    }
    // Synced before the rename, so that the name never leads to a file whose blocks are not on
    // the disk yet.
    if (fsync(descriptor) != 0) {
        reason = reason_of(errno);
        abandon();
        return CommitResult::Failed;
    }
    handle_ = -1;
    if (close(descriptor) != 0) {
        reason = reason_of(errno);
        abandon();
        return CommitResult::Failed;
    }
    {
        const HeldSignals held;
        const int error = replace == Replace::Always
                              ? (std::rename(temporary_.c_str(), path_.c_str()) == 0 ? 0 : errno)
                              : rename_if_free(temporary_.c_str(), path_.c_str());
        if (error != 0) {
            unlink(temporary_.c_str());
            pending = 0;
            temporary_.clear();
            reason = reason_of(error);
            return error == EEXIST ? CommitResult::Exists : CommitResult::Failed;
        }
        pending = 0;
        temporary_.clear();
    }
    // The rename itself lives in the folder, which is synced in turn; a file system that cannot
    // sync a folder (EINVAL) keeps its renames by other means.
    const int folder = open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || (fsync(folder) != 0 && errno != EINVAL)) {
        reason = reason_of(errno);
        if (folder >= 0) close(folder);
        return CommitResult::Failed;
    }
    close(folder);
    return CommitResult::Done;
}

void SafeWrite::abandon() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    if (temporary_.empty()) return;
    const HeldSignals held;
    unlink(temporary_.c_str());
    pending = 0;
    temporary_.clear();
}

} // namespace n64tools
