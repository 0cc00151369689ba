// fsync the data, link it in under its name without replacing anything, fsync the
// folder so the name itself is on the disk too.
#include "DurableFile.h"
#include "StateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qs {

namespace {

std::string Describe(const char* what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + Utf8Of(path) + ": " + std::strerror(error);
}

NewFileResult Failed(std::string error) {
    NewFileResult result;
    result.kind = NewFileResult::Kind::Failed;
    result.error = std::move(error);
    return result;
}

bool WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Gives the finished temporary file its name, failing with EEXIST rather than
// replacing a file of that name. renameat2 does it in one step; file systems that
// do not offer it get a hard link and the removal of the temporary name.
int PlaceWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

// A folder that cannot even be opened cannot be flushed: that is an error, not a
// step to skip. EINVAL from fsync means the file system has no such step.
std::string FlushFolderNow(const std::filesystem::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return "cannot flush the folder " + Utf8Of(folder) + " (it cannot be opened): " + std::strerror(errno);
    }
    const int synced = ::fsync(dir);
    const int error = errno;
    ::close(dir);
    if (synced != 0 && error != EINVAL) return Describe("cannot flush the folder", folder, error);
    return {};
}

NewFileResult WriteNewFileDurably(const std::filesystem::path& target, std::string_view contents) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // Built by appending: GCC 12 at -O3 sees a false overlap (-Wrestrict) in a
        // chain of operator+ on temporaries here.
        std::string name = ".";
        name += Utf8Of(target.filename());
        name += ".tmp";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(attempt);
        temporary = folder / name;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return Failed(Describe("cannot create", temporary, errno));
    }
    if (fd < 0) return Failed(Describe("cannot create", temporary, EEXIST));

    auto abandon = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failed(Describe(what, temporary, error));
    };
    if (!WriteAll(fd, contents)) return abandon("cannot write");
    if (::fsync(fd) != 0) return abandon("cannot flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failed(Describe("cannot write", temporary, error));
    }

    if (const int error = PlaceWithoutReplacing(temporary, target); error != 0) {
        ::unlink(temporary.c_str());
        if (error == EEXIST) {
            NewFileResult exists;
            exists.kind = NewFileResult::Kind::Exists;
            exists.error = Describe("cannot create", target, error);
            return exists;
        }
        return Failed(Describe("cannot create", target, error));
    }

    // The new name lives in the folder: flush the folder, or a crash may lose it.
    if (std::string error = FlushFolder(folder); !error.empty()) return Failed(std::move(error));
    NewFileResult written;
    written.kind = NewFileResult::Kind::Written;
    return written;
}

}  // namespace qs
