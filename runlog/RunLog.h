// The run log: one file beside the backups to which every install and every return
// from the boot loader appends what happened — when, which program and version, the
// controller, each transaction as --trace prints it, each status text, the result
// and its cause. Writing it never fails a run: a log that cannot be written is
// skipped. At 1 MiB the file is rotated (quickshifter.log.1 ... .3 are kept), under
// a lock shared by every instance (quickshifter.log.lock), so two programs never
// rotate at once. The entries of a run on the simulated controller say so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "Motodevice.h"
#include "StatusSink.h"

namespace qs::runlog {

inline constexpr std::uintmax_t RotateAtBytes = 1024 * 1024;
inline constexpr int KeptOldLogs = 3;

// One run's entries. Thread-safe: transactions come from the thread that issues
// them, the rest from the front end's.
class RunLog final : public Motodevice::TransactionObserver {
public:
    // An empty `path` logs nothing. The file is rotated once it reaches `rotateAt`.
    RunLog(std::filesystem::path path, std::string program, std::string version,
           std::uintmax_t rotateAt = RotateAtBytes);

    // Marks every entry from here on as one of a run on the simulated controller,
    // so that it is never taken for the owner's hardware.
    void MarkSimulated();

    // The run starts: what it is ("install", "recover") and on which controller.
    void Begin(std::string_view what, std::string_view controller);
    void OnTransaction(const Motodevice::TransactionRecord& record) override;
    void Status(std::string_view text);
    // Any other line worth keeping (a backup's file name, ...).
    void Note(std::string_view text);
    // The run ends: its result as the user saw it, and why, when it failed (the
    // last transaction that failed, if any, is named too).
    void End(std::string_view result, std::string_view cause = {});

    const std::filesystem::path& Path() const { return path_; }
    // True once a line could not be written.
    bool WriteFailed() const;

private:
    void Write(std::string_view text);

    const std::filesystem::path path_;
    const std::string program_;
    const std::string version_;
    const std::uintmax_t rotateAt_;
    mutable std::mutex mutex_;
    bool simulated_ = false;   // guarded by mutex_
    bool failed_ = false;      // guarded by mutex_
    std::string lastFailed_;   // guarded by mutex_: the last transaction with a result other than 0
};

// Hands each status text on to `inner` and writes it into `log` first.
class LoggedStatus final : public qs::StatusSink {
public:
    LoggedStatus(qs::StatusSink& inner, RunLog& log) : inner_(inner), log_(log) {}
    void ShowStatusWindow(const std::string& text) override;
    void UpdateStatusWindow(const std::string& text) override;
    void CloseStatusWindow() override { inner_.CloseStatusWindow(); }

private:
    qs::StatusSink& inner_;
    RunLog& log_;
};

// Renames `path` to `path`.1 (and .1 to .2 ... up to `kept`) once it has reached
// `limit` bytes. Errors are ignored: a log that cannot rotate keeps growing. The
// caller holds the log's lock (LogLock.h).
void RotateIfFull(const std::filesystem::path& path, std::uintmax_t limit = RotateAtBytes, int kept = KeptOldLogs);

// The lock file of the log at `path`: "quickshifter.log.lock" beside it.
std::filesystem::path LockFileOf(const std::filesystem::path& path);

}  // namespace qs::runlog
