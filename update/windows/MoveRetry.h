// Giving a finished temporary file its name on Windows, when a virus scanner or the
// search indexer has just opened the new file: MoveFileExW then fails for a moment
// with a sharing violation or access denied. Such a move is tried again for up to
// two seconds; any other failure ends it at once. Time and the move itself come
// through a seam, so tests neither wait nor need a scanner.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace qs {

inline constexpr std::chrono::milliseconds MoveRetryLimit{2000};
inline constexpr std::chrono::milliseconds MoveRetryPause{50};

struct MoveSeam {
    // Moves without replacing; 0 or the system's error code.
    std::function<DWORD(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};

// MoveFileExW (write-through, never replacing), the steady clock and Sleep.
MoveSeam SystemMoveSeam();

// 0 once moved, else the last error.
DWORD MoveWithRetry(const std::filesystem::path& from, const std::filesystem::path& to, const MoveSeam& seam);

}  // namespace qs
