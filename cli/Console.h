// Output of quickshifter-cli: status lines on stdout, diagnostics and the trace on
// stderr, and, when stdout is a terminal, a progress tail on the current status
// line while the controller re-enumerates or the page is written.
//
// All output goes through one Console so that lines from the worker thread, the
// trace and the progress ticker never interleave mid-line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "Motodevice.h"
#include "TraceLine.h"

namespace qs::cli {

class Console {
public:
    // `progress`: draw the progress tail (only when stdout is a terminal).
    Console(std::ostream& out, std::ostream& err, bool progress);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // One status text, as the status window shows it, on its own line.
    void Status(const std::string& text);
    // Ends an open progress line (the run is over).
    void Finish();

    void Out(const std::string& text);    // plain stdout text
    void Err(const std::string& text);    // a diagnostic line on stderr
    // A finished transaction: moves the write progress on; printed when `trace`.
    void Transaction(const Motodevice::TransactionRecord& record, bool trace);

    // Redraws the progress tail; the ticker thread calls it, tests call it directly.
    void Tick();
    // Starts the ticker thread (a real-time redraw every `period`).
    void StartTicker(std::chrono::milliseconds period);

private:
    enum class Phase { None, WaitBoot, Write, WaitMain };
    void CloseLineLocked();
    void ErrLocked(const std::string& text);
    std::string TailLocked() const;

    std::ostream& out_;
    std::ostream& err_;
    const bool progress_;
    std::mutex mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    std::thread ticker_;

    // Guarded by mutex_.
    std::string current_;
    std::string previous_;
    bool lineOpen_ = false;
    Phase phase_ = Phase::None;
    std::chrono::steady_clock::time_point phaseStart_;
    std::string writeStep_;
    unsigned spin_ = 0;
};

using runlog::CommandName;
using runlog::FormatTrace;

}  // namespace qs::cli
