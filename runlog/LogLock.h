// The lock that keeps the programs' run-log writes apart: every line is appended,
// and the log rotated when full, while holding an exclusive lock on a small file
// beside the log. Two instances (the window program and the command line, or two
// command lines) then never rotate at once, which could shift one generation twice
// and lose it. Each platform takes the lock its own way (posix/: flock, windows/:
// LockFileEx); the lock file itself is never removed.
#pragma once

#include <filesystem>

namespace qs::runlog {

class LogLock {
public:
    // Waits for the lock on `lockFile` (created when missing). Held() says whether it
    // was had; a log that cannot be locked is still appended to, but never rotated.
    explicit LogLock(const std::filesystem::path& lockFile);
    ~LogLock();
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
    bool Held() const { return held_; }

private:
    bool held_ = false;
    void* handle_ = nullptr;  // the platform's handle, boxed
};

}  // namespace qs::runlog
