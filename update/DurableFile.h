// Writing a file that must survive a crash or a power cut whole or not at all.
//
// The contents go to a temporary file in the target's folder, are flushed to the
// disk, and the temporary file is then moved to its name in one step that never
// replaces an existing file. Each platform keeps its own way of doing that in
// posix/ or windows/.
#pragma once

#include <filesystem>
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
NewFileResult WriteNewFileDurably(const std::filesystem::path& target, std::string_view contents);

}  // namespace qs
