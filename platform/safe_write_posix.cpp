#include "n64tools/safe_write.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio> // renameat2 and RENAME_NOREPLACE, with glibc
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace n64tools {

namespace {

// The temporary files of the writes in flight, which the signal handler removes. A slot holds
// the name of one write from the moment it is chosen until the file is gone or has become the
// destination (a thread writes one file at a time, so 1024 slots outnumber the threads of any
// run); the table is fixed, since a handler may not allocate, and its states are atomic,
// since a signal may arrive on any thread while others create, rename or remove their files.
constexpr std::size_t kPendingSlots = 1024;
enum SlotState : int {
    kFree,     // no file
    kChanging, // its owner is creating, renaming or removing the file, signals held
    kLive,     // the file exists under `path`
    kEnding,   // the handler is removing it; the owner never touches the slot again
};
struct PendingSlot {
    std::atomic<int> state{kFree};
    std::atomic<const char*> path{nullptr}; // the owner's string, unchanged while not kFree
};
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");
std::array<PendingSlot, kPendingSlots> pending_slots;

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_end(int signal) {
    for (PendingSlot& slot : pending_slots) {
        // An owner changes its file within a system call or two, with the signals held on its
        // own thread, so the wait is short; a bound keeps a hung file system from holding the
        // program's end.
        int state = slot.state.load();
        for (long spins = 0; state == kChanging && spins < (1L << 26); ++spins) {
            state = slot.state.load();
        }
        if (state == kLive && slot.state.compare_exchange_strong(state, kEnding)) {
            unlink(slot.path.load());
        }
    }
    // The default action, now that the files are gone: the signal ends the program as it would
    // have.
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

// Holds the ending signals back on this thread while its slot changes, so that the handler
// never runs here while this thread's slot is kChanging (it would wait for itself).
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t saved_{};
};

// Takes a free slot into kChanging; -1 when every slot is taken.
int claim_slot() {
    for (std::size_t i = 0; i < pending_slots.size(); ++i) {
        int expected = kFree;
        if (pending_slots[i].state.compare_exchange_strong(expected, kChanging)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Takes the slot from kLive into kChanging. When the handler has taken it first, the program is
// ending: the file is the handler's, and this thread waits for the end.
void change_slot(int slot) {
    int expected = kLive;
    if (pending_slots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected,
                                                                                    kChanging)) {
        return;
    }
    for (;;) pause();
}

void free_slot(int slot) {
    pending_slots[static_cast<std::size_t>(slot)].path.store(nullptr);
    pending_slots[static_cast<std::size_t>(slot)].state.store(kFree);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string reason_of(int error) {
    return std::strerror(error);
}

// Six letters or digits that make the temporary name unlikely to be taken; O_EXCL settles it.
// Each thread draws from a generator of its own.
std::string random_suffix() {
    thread_local std::mt19937 generator{std::random_device{}()};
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
    const HeldSignals held;
    const int slot = claim_slot();
    if (slot < 0) {
        reason = reason_of(EMFILE);
        return false;
    }
    PendingSlot& pending = pending_slots[static_cast<std::size_t>(slot)];
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = folder;
        temporary_.append(".").append(name).append(".").append(tag).append("-");
        temporary_.append(random_suffix());
        pending.path.store(temporary_.c_str());
        const int descriptor =
            open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            reason = reason_of(errno);
            break;
        }
        handle_ = descriptor;
        slot_ = slot;
        pending.state.store(kLive);
        return true;
    }
    if (reason.empty()) reason = reason_of(EEXIST);
    temporary_.clear();
    free_slot(slot);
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
        change_slot(slot_);
        const int error = replace == Replace::Always
                              ? (std::rename(temporary_.c_str(), path_.c_str()) == 0 ? 0 : errno)
                              : rename_if_free(temporary_.c_str(), path_.c_str());
        if (error != 0) unlink(temporary_.c_str());
        free_slot(slot_);
        slot_ = -1;
        temporary_.clear();
        if (error != 0) {
            reason = reason_of(error);
            return error == EEXIST ? CommitResult::Exists : CommitResult::Failed;
        }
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
    if (slot_ < 0) return;
    const HeldSignals held;
    change_slot(slot_);
    unlink(temporary_.c_str());
    free_slot(slot_);
    slot_ = -1;
    temporary_.clear();
}

} // namespace n64tools
