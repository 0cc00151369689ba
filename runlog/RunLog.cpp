/*
 * Formats run-log lines and appends them to one file, rotating that file when it is full. Begin,
 * OnTransaction, Status, Note and End each build a line and hand it to Write. Write holds the
 * object's mutex, takes the file lock beside the log, rotates the log if it is full and appends
 * the time-stamped line. LoggedStatus feeds each status text through Status before passing it on.
 * OnTransaction remembers the last failed transaction so that End can name it after a cause.
 */
#include "RunLog.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "LogLock.h"
#include "TraceLine.h"

namespace qs::runlog {

namespace {

// UTC with milliseconds: "2026-12-13 03:10:00.123Z" (the same on every platform,
// and unambiguous when the clock changes for summer time).
std::string Now() {
    using namespace std::chrono;
    // Floors to milliseconds first and then to the day, so the difference is the time of day. For
    // example, 1234 ms after midnight UTC gives hours 0, minutes 0, seconds 1 and subseconds 234,
    // which prints as "00:00:01.234Z".
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{now - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()), int(time.subseconds().count()));
    return text;
}

// Appends to the whole name rather than replacing an extension, so "quickshifter.log" with 2 gives
// "quickshifter.log.2".
std::filesystem::path Numbered(const std::filesystem::path& path, int n) {
    std::filesystem::path numbered = path;
    numbered += "." + std::to_string(n);
    return numbered;
}

}  // namespace

void RotateIfFull(const std::filesystem::path& path, std::uintmax_t limit, int kept) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size < limit) return;
    std::filesystem::remove(Numbered(path, kept), ec);
    for (int n = kept - 1; n >= 1; --n) std::filesystem::rename(Numbered(path, n), Numbered(path, n + 1), ec);
    std::filesystem::rename(path, Numbered(path, 1), ec);
}

std::filesystem::path LockFileOf(const std::filesystem::path& path) {
    std::filesystem::path lock = path;
    lock += ".lock";
    return lock;
}

RunLog::RunLog(std::filesystem::path path, std::string program, std::string version, std::uintmax_t rotateAt)
    : path_(std::move(path)), program_(std::move(program)), version_(std::move(version)), rotateAt_(rotateAt) {}

void RunLog::MarkSimulated() {
    std::lock_guard lock(mutex_);
    simulated_ = true;
}

void RunLog::Begin(std::string_view what, std::string_view controller) {
    Write("---- " + std::string(what) + " by " + program_ + " " + version_ + " on the controller at " +
          std::string(controller.empty() ? "(unknown)" : controller));
}

void RunLog::OnTransaction(const Motodevice::TransactionRecord& record) {
    std::string line = FormatTrace(record);
    // FormatTrace ends its line with a newline, and Write adds its own.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // Only lines with a nonzero result are remembered. End reads this field under the same mutex.
    if (record.result != 0) {
        std::lock_guard lock(mutex_);
        lastFailed_ = line;
    }
    Write(line);
}

void RunLog::Status(std::string_view text) { Write("status: " + std::string(text)); }

void RunLog::Note(std::string_view text) { Write(text); }

void RunLog::End(std::string_view result, std::string_view cause) {
    std::string line = "result: " + std::string(result);
    if (!cause.empty()) line += " (" + std::string(cause) + ")";
    Write(line);
    std::string failed;
    {
        std::lock_guard lock(mutex_);
        failed = lastFailed_;
    }
    // A run ended without a cause, or with no failed transaction, gets only the result line.
    if (!cause.empty() && !failed.empty()) Write("last failed transaction: " + failed);
}

bool RunLog::WriteFailed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

// Each line is opened, appended and closed on its own, under the shared lock:
// nothing is held open between lines, a crash loses at most the line being
// written, and another program's run may append between two lines (each carries
// the program's name).
void RunLog::Write(std::string_view text) {
    // An empty path logs nothing and never sets failed_.
    if (path_.empty()) return;
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // Errors here are ignored. If the directory is still missing, the open below fails and the
    // check after close records it.
    std::filesystem::create_directories(path_.parent_path(), ec);
    // Another instance may be appending or rotating: one at a time.
    const LogLock shared(LockFileOf(path_));
    // mutex_ stays held across the file lock, so threads of one process wait on the mutex and
    // other processes wait on the lock file.
    if (shared.Held()) RotateIfFull(path_, rotateAt_);
    const std::string line =
        Now() + "  " + program_ + (simulated_ ? " [simulated]" : "") + ": " + std::string(text) + "\n";
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    file << line;
    file.close();
    // The stream is checked after close, so a flush that fails on close also counts as a failed
    // write.
    if (!file) failed_ = true;
}

void LoggedStatus::ShowStatusWindow(const std::string& text) {
    log_.Status(text);
    inner_.ShowStatusWindow(text);
}

void LoggedStatus::UpdateStatusWindow(const std::string& text) {
    log_.Status(text);
    inner_.UpdateStatusWindow(text);
}

}  // namespace qs::runlog
