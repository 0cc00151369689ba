// flock on the lock file: held per open file, so two instances, or two logs in one
// process, exclude each other; released when the file is closed.
#include "LogLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qs::runlog {

LogLock::LogLock(const std::filesystem::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    handle_ = new int(fd);
    held_ = true;
}

LogLock::~LogLock() {
    if (handle_ == nullptr) return;
    int* fd = static_cast<int*>(handle_);
    ::flock(*fd, LOCK_UN);
    ::close(*fd);
    delete fd;
}

}  // namespace qs::runlog
