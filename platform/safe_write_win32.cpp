#include "n64tools/safe_write.hpp"

#include "n64tools/files.hpp"
#include "n64tools/win32.hpp"

#include <array>
#include <random>
#include <string_view>
#include <windows.h>

namespace n64tools {

namespace {

// The temporary files of the writes in flight, which the console control handler removes: it
// runs on a thread of its own, and the lock keeps it from acting while another thread creates,
// renames or removes its temporary file. A slot is a write's from the moment its file is
// created until the file is gone or has become the destination.
struct PendingFile {
    bool used = false;
    HANDLE handle = INVALID_HANDLE_VALUE; // while the file is open
    std::wstring path;                    // once it is closed, until it is renamed
};
constexpr std::size_t kPendingSlots = 1024;
SRWLOCK pending_lock = SRWLOCK_INIT;
std::array<PendingFile, kPendingSlots> pending_files;

// Ctrl+C, Ctrl+Break or a closed console end the program once this returns; the lock stays
// taken, so no thread can rename a file that is already on its way out.
BOOL WINAPI remove_on_close(DWORD /*event*/) {
    AcquireSRWLockExclusive(&pending_lock);
    for (const PendingFile& pending : pending_files) {
        if (!pending.used) continue;
        if (pending.handle != INVALID_HANDLE_VALUE) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            SetFileInformationByHandle(pending.handle, FileDispositionInfo, &disposition,
                                       sizeof disposition);
        } else {
            DeleteFileW(pending.path.c_str());
        }
    }
    return FALSE;
}

void install_handler() {
    static const bool installed = SetConsoleCtrlHandler(remove_on_close, TRUE) != 0;
    (void)installed;
}

class Held {
public:
    Held() { AcquireSRWLockExclusive(&pending_lock); }
    ~Held() { ReleaseSRWLockExclusive(&pending_lock); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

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

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A free slot, taken; -1 when every slot is taken. The caller holds the lock.
int claim_slot() {
    for (std::size_t i = 0; i < pending_files.size(); ++i) {
        if (pending_files[i].used) continue;
        pending_files[i].used = true;
        return static_cast<int>(i);
    }
    return -1;
}

void free_slot(int& slot) {
    if (slot < 0) return;
    PendingFile& pending = pending_files[static_cast<std::size_t>(slot)];
    pending.used = false;
    pending.handle = INVALID_HANDLE_VALUE;
    pending.path.clear();
    slot = -1;
}

} // namespace

SafeWrite::~SafeWrite() {
    abandon();
}

bool SafeWrite::create(const char* path, const char* tag, std::string& reason) {
    abandon();
    install_handler();
    path_ = path;
    std::size_t cut = path_.size();
    while (cut > 0 && !is_path_separator(path_[cut - 1])) --cut;
    const std::string folder = path_.substr(0, cut);
    const std::string name = path_.substr(cut);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder;
        candidate.append(".").append(name).append(".").append(tag).append("-");
        candidate.append(random_suffix());
        const std::wstring wide = win32::to_wide(candidate.c_str());
        if (wide.empty()) {
            reason = win32::error_text(ERROR_INVALID_NAME);
            return false;
        }
        const Held held;
        const int slot = claim_slot();
        if (slot < 0) {
            reason = win32::error_text(ERROR_TOO_MANY_OPEN_FILES);
            return false;
        }
        // DELETE access lets the control handler mark the open file for removal.
        const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            int unused = slot;
            free_slot(unused);
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            reason = win32::error_text(error);
            return false;
        }
        handle_ = reinterpret_cast<std::intptr_t>(file);
        temporary_ = std::move(candidate);
        slot_ = slot;
        pending_files[static_cast<std::size_t>(slot)].handle = file;
        pending_files[static_cast<std::size_t>(slot)].path = wide;
        return true;
    }
    reason = win32::error_text(ERROR_FILE_EXISTS);
    return false;
}

bool SafeWrite::write(std::span<const std::uint8_t> bytes, std::string& reason) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (WriteFile(handle_of(handle_), bytes.data(), chunk, &written, nullptr) == 0) {
            reason = win32::error_text(GetLastError());
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

bool SafeWrite::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                         std::string& reason) {
    // A write at an offset moves the file pointer of a handle that is not overlapped, so the
    // place where write() appends is put back afterwards.
    const HANDLE file = handle_of(handle_);
    LARGE_INTEGER end{};
    if (SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_CURRENT) == 0) {
        reason = win32::error_text(GetLastError());
        return false;
    }
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (WriteFile(file, bytes.data(), chunk, &written, &at) == 0) {
            reason = win32::error_text(GetLastError());
            SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
            return false;
        }
        bytes = bytes.subspan(written);
        offset += written;
    }
    if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN) == 0) {
        reason = win32::error_text(GetLastError());
        return false;
    }
    return true;
}

namespace {

// Windows refuses to replace a file that another process holds open without sharing its
// deletion (a reader, a virus scanner, another run renaming over it at the same moment) as
// access denied; such a hold lasts moments, so the rename is tried again a few times first.
bool move_file(const std::wstring& from, const std::wstring& to, DWORD flags) {
    constexpr int kTries = 8;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags) != 0) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            attempt == kTries) {
            SetLastError(error);
            return false;
        }
        Sleep(5U << attempt);
    }
}

} // namespace

CommitResult SafeWrite::commit(Replace replace, const char* /*mode_of*/, std::string& reason) {
    // Windows keeps no permission bits to carry over; the new file takes its folder's.
    const HANDLE file = handle_of(handle_);
    if (FlushFileBuffers(file) == 0) {
        reason = win32::error_text(GetLastError());
        abandon();
        return CommitResult::Failed;
    }
    const std::wstring from = win32::to_wide(temporary_.c_str());
    const std::wstring to = win32::to_wide(path_.c_str());
    const Held held;
    CloseHandle(file);
    handle_ = -1;
    pending_files[static_cast<std::size_t>(slot_)].handle = INVALID_HANDLE_VALUE;
    // Write-through: the call returns once the rename is on the disk, as a synced folder is.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replace == Replace::Always) flags |= MOVEFILE_REPLACE_EXISTING;
    if (to.empty() || !move_file(from, to, flags)) {
        const DWORD error = to.empty() ? ERROR_INVALID_NAME : GetLastError();
        DeleteFileW(from.c_str());
        free_slot(slot_);
        temporary_.clear();
        reason = win32::error_text(error);
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? CommitResult::Exists
                                                                           : CommitResult::Failed;
    }
    free_slot(slot_);
    temporary_.clear();
    return CommitResult::Done;
}

void SafeWrite::abandon() {
    const Held held;
    if (handle_ != -1) {
        // Marked for removal while still open, so no other process can take it over first.
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(handle_of(handle_), FileDispositionInfo, &disposition,
                                   sizeof disposition);
        CloseHandle(handle_of(handle_));
        handle_ = -1;
    } else if (!temporary_.empty()) {
        DeleteFileW(win32::to_wide(temporary_.c_str()).c_str());
    }
    free_slot(slot_);
    temporary_.clear();
}

} // namespace n64tools
