// FlushFileBuffers the data, then MoveFileExW without MOVEFILE_REPLACE_EXISTING (so
// an existing file is never replaced), tried again for a moment while a scanner holds
// the new file. MOVEFILE_WRITE_THROUGH flushes only a move made as a copy; for a
// rename, FlushFileBuffers on the file under its new name writes its metadata, and
// on the folder (a handle opened with FILE_FLAG_BACKUP_SEMANTICS) the folder's.
#include "DurableFile.h"
#include "MoveRetry.h"
#include "StateFolder.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>

namespace qs {

namespace {

// Gets the system's message for a Windows error code as UTF-8, or "error " and the number when
// FormatMessageW has no text (error 5 with no message gives "error 5"); the buffer it allocates is
// freed in either case.
std::string ErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer != nullptr) {
        std::wstring wide(buffer, n);
        // Trailing line breaks and the final period are cut so the text can end a sentence built
        // by Describe.
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
            wide.pop_back();
        }
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
        text.resize(size_t(size));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), size, nullptr, nullptr);
    }
    if (buffer != nullptr) LocalFree(buffer);
    if (text.empty()) text = "error " + std::to_string(error);
    return text;
}

// Builds "what path: message", for example "cannot create C:\s\a.json.tmp4242-0: " followed by the
// system text.
std::string Describe(const char* what, const std::filesystem::path& path, DWORD error) {
    return std::string(what) + " " + Utf8Of(path) + ": " + ErrorText(error);
}

NewFileResult Failed(std::string error) {
    NewFileResult result;
    result.kind = NewFileResult::Kind::Failed;
    result.error = std::move(error);
    return result;
}

// Only these two errors are retried by MoveWithRetry; every other error ends it at once.
bool Transient(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

}  // namespace

MoveSeam SystemMoveSeam() {
    MoveSeam seam;
    // No MOVEFILE_REPLACE_EXISTING is passed, so an existing target makes the move fail instead of
    // being overwritten; 0 means success.
    seam.move = [](const std::filesystem::path& from, const std::filesystem::path& to) -> DWORD {
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
    };
    seam.now = [] { return std::chrono::steady_clock::now(); };
    seam.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return seam;
}

DWORD MoveWithRetry(const std::filesystem::path& from, const std::filesystem::path& to, const MoveSeam& seam) {
    // The deadline is fixed once, before the first try, so a move is always tried at least once.
    // With a 2000 ms limit and 50 ms pauses that is about forty tries, and the last one may end
    // slightly after the deadline.
    const auto deadline = seam.now() + MoveRetryLimit;
    for (;;) {
        const DWORD error = seam.move(from, to);
        // The error returned is the one from the last try.
        if (error == 0 || !Transient(error) || seam.now() >= deadline) return error;
        seam.sleep(MoveRetryPause);
    }
}

// A file system without the step (FAT answers ERROR_INVALID_FUNCTION) counts as flushed.
std::string FlushFolderNow(const std::filesystem::path& folder) {
    // FlushFileBuffers needs GENERIC_WRITE, and a folder opens only with
    // FILE_FLAG_BACKUP_SEMANTICS; the share flags let others keep using the folder.
    HANDLE dir = CreateFileW(folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        return "cannot flush the folder " + Utf8Of(folder) + " (it cannot be opened): " + ErrorText(GetLastError());
    }
    const BOOL flushed = FlushFileBuffers(dir);
    // The error is read before CloseHandle, which could replace it.
    const DWORD error = GetLastError();
    CloseHandle(dir);
    if (!flushed && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) {
        return Describe("cannot flush the folder", folder, error);
    }
    return {};
}

NewFileResult WriteNewFileDurably(const std::filesystem::path& target, std::string_view contents) {
    // A bare file name has an empty parent, so "." is used; the temporary file then sits beside
    // the target and the folder flush still has a path.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::filesystem::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Names run target.tmp<pid>-0 up to -99. CREATE_NEW fails with ERROR_FILE_EXISTS on a leftover
    // name, and the next number is tried; any other error stops at once.
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = folder / (target.filename().wstring() + L".tmp" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(attempt));
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return Failed(Describe("cannot create", temporary, GetLastError()));
        }
    }
    // All 100 names were already taken.
    if (file == INVALID_HANDLE_VALUE) return Failed(Describe("cannot create", temporary, ERROR_FILE_EXISTS));

    // The error is saved first because CloseHandle and DeleteFileW may change it; the partial
    // temporary file is then removed.
    auto abandon = [&](const char* what) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW(temporary.c_str());
        return Failed(Describe(what, temporary, error));
    };
    while (!contents.empty()) {
        // Writes at most 1 MiB at a time so the count fits a DWORD, then skips only what was
        // reported written. For example, 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB.
        const DWORD chunk = DWORD(std::min<size_t>(contents.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, contents.data(), chunk, &written, nullptr)) return abandon("cannot write");
        contents.remove_prefix(written);
    }
    // The data is made durable before the rename, so the target name never points at content that
    // is not yet on disk.
    if (!FlushFileBuffers(file)) return abandon("cannot flush");
    CloseHandle(file);

    // The temporary file is deleted on every move failure. A name already in use gives
    // Kind::Exists rather than Failed.
    if (const DWORD error = MoveWithRetry(temporary, target, SystemMoveSeam()); error != 0) {
        DeleteFileW(temporary.c_str());
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            NewFileResult exists;
            exists.kind = NewFileResult::Kind::Exists;
            exists.error = Describe("cannot create", target, error);
            return exists;
        }
        return Failed(Describe("cannot create", target, error));
    }
    // The rename is metadata of the file and of its folder: flush both.
    HANDLE renamed = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // By this point the target already has its name, yet a failure to flush it is still reported
    // as Failed.
    if (renamed == INVALID_HANDLE_VALUE) return Failed(Describe("cannot flush", target, GetLastError()));
    const BOOL flushed = FlushFileBuffers(renamed);
    const DWORD flushError = GetLastError();
    CloseHandle(renamed);
    if (!flushed) return Failed(Describe("cannot flush", target, flushError));
    if (std::string error = FlushFolder(folder); !error.empty()) return Failed(std::move(error));
    // Written is returned only after the file and its folder have both been flushed.
    NewFileResult written;
    written.kind = NewFileResult::Kind::Written;
    return written;
}

}  // namespace qs
