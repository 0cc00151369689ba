// Creating the backups folder so that it survives a crash: each level that did not
// exist is made on its own, and the folder holding it is flushed, or the new name
// could be lost with everything below it.
#include <mutex>
#include <system_error>
#include <vector>

#include "DurableFile.h"
#include "StateFolder.h"

namespace qs {

std::string FlushFolderNow(const std::filesystem::path& folder);  // the platform's own

namespace {

std::mutex flushMutex;
FolderFlush& TestFlush() {
    static FolderFlush flush;
    return flush;
}

}  // namespace

void SetFolderFlushForTesting(FolderFlush flush) {
    std::lock_guard lock(flushMutex);
    TestFlush() = std::move(flush);
}

std::string FlushFolder(const std::filesystem::path& folder) {
    FolderFlush flush;
    {
        std::lock_guard lock(flushMutex);
        flush = TestFlush();
    }
    return flush ? flush(folder) : FlushFolderNow(folder);
}

bool CreateFoldersDurably(const std::filesystem::path& folder, std::string& error) {
    // The levels that are missing, outermost first.
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path level = folder; !level.empty(); level = level.parent_path()) {
        if (std::filesystem::exists(level, ec)) {
            // A file where a folder should be: said the same way on every platform.
            if (!std::filesystem::is_directory(level, ec)) {
                error = "cannot create the folder " + Utf8Of(folder) + ": " +
                        std::make_error_code(std::errc::not_a_directory).message();
                return false;
            }
            break;
        }
        missing.insert(missing.begin(), level);
        if (level == level.parent_path()) break;  // a root that does not exist
    }
    for (const std::filesystem::path& level : missing) {
        std::filesystem::create_directory(level, ec);
        if (ec) {
            error = "cannot create the folder " + Utf8Of(folder) + ": " + ec.message();
            return false;
        }
        const std::filesystem::path parent = level.has_parent_path() ? level.parent_path() : ".";
        const std::string flushed = FlushFolder(parent.empty() ? std::filesystem::path(".") : parent);
        if (!flushed.empty()) {
            error = flushed + " (it holds the new folder " + Utf8Of(level) + ")";
            return false;
        }
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "cannot create the folder " + Utf8Of(folder) + ": " +
                std::make_error_code(std::errc::not_a_directory).message();
        return false;
    }
    return true;
}

}  // namespace qs
