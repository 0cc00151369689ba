// LockFileEx on the lock file's first byte, exclusive and waiting: held per handle,
// so two instances, or two logs in one process, exclude each other.
#include "LogLock.h"

#include <windows.h>

namespace qs::runlog {

LogLock::LogLock(const std::filesystem::path& lockFile) {
    HANDLE file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        CloseHandle(file);
        return;
    }
    handle_ = file;
    held_ = true;
}

LogLock::~LogLock() {
    if (handle_ == nullptr) return;
    OVERLAPPED at{};
    UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &at);
    CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace qs::runlog
