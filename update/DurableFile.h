// Writing a file that must survive a crash or a power cut whole or not at all.
//
// The contents go to a temporary file in the target's folder, are flushed to the
// disk, and the temporary file is then moved to its name in one step that never
// replaces an existing file. Each platform keeps its own way of doing that in
// posix/ or windows/.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qs {

struct NewFileResult {
    enum class Kind { Written, Exists, Failed };
    Kind kind = Kind::Failed;
    std::string error;  // Failed: what went wrong, naming the path

    bool ok() const { return kind == Kind::Written; }
};

// Writes `contents` to `target`, which must not exist yet (Exists then, nothing
// written). The folder must exist. On failure no temporary file is left behind.
// Once the file has its name, the folder is flushed too; a folder that cannot be
// flushed fails the write (the file stays, but the caller must not count on it).
NewFileResult WriteNewFileDurably(const std::filesystem::path& target, std::string_view contents);

// Creates `folder` and whichever of its parents are missing, one level at a time,
// and flushes the parent of each level it created, so that the new names survive a
// power cut. False with `error` naming the path and the reason when a level cannot
// be made or a parent cannot be flushed.
bool CreateFoldersDurably(const std::filesystem::path& folder, std::string& error);

// Flushes a folder's entries to the disk: empty on success, else what went wrong,
// naming the folder. A file system that has no such step counts as flushed.
std::string FlushFolder(const std::filesystem::path& folder);

// Tests replace the folder flush to see which folders are flushed and to make one
// fail; an empty function puts the platform's own back.
using FolderFlush = std::function<std::string(const std::filesystem::path&)>;
void SetFolderFlushForTesting(FolderFlush flush);

}  // namespace qs
