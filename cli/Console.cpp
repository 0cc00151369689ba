/*
 * Funnels every piece of output through one mutex, so the worker, the trace and the ticker thread
 * never interleave mid-line. When progress is on, a status text that starts the boot wait, the
 * return wait or the page write leaves the stdout line open. Tick then redraws that line with a
 * spinner and the elapsed time. Any other output first closes it with a newline, and stderr text
 * erases it and then redraws it. The phase comes only from exact status texts and, during the
 * write, from transaction commands.
 */
#include "Console.h"

#include <cstdio>

#include "Updatethread.h"

namespace qs::cli {

using namespace Motodevice;

namespace {
// A carriage return plus the terminal's erase-to-end-of-line sequence, so the next text overwrites
// the current line from its start.
constexpr const char* ClearLine = "\r\033[K";
}

Console::Console(std::ostream& out, std::ostream& err, bool progress)
    : out_(out), err_(err), progress_(progress) {}

Console::~Console() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is set under the lock so the ticker's wait predicate sees it; the lock is
        // released before the join, because the ticker needs mutex_ to wake and exit.
        stopping_ = true;
    }
    stop_cv_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLineLocked();
}

void Console::StartTicker(std::chrono::milliseconds period) {
    // Without progress there is nothing to redraw, and a second call leaves the running ticker
    // alone.
    if (!progress_ || ticker_.joinable()) return;
    ticker_ = std::thread([this, period] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_cv_.wait_for(lock, period, [this] { return stopping_; })) {
            // The lock is dropped around Tick because Tick takes mutex_ itself, and std::mutex is
            // not recursive.
            lock.unlock();
            Tick();
            lock.lock();
        }
    });
}

void Console::CloseLineLocked() {
    if (!lineOpen_) return;
    out_ << ClearLine << current_ << '\n' << std::flush;
    lineOpen_ = false;
}

void Console::Status(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLineLocked();
    previous_ = current_;
    current_ = text;
    phase_ = Phase::None;
    // The texts tell where the run is: the worker has no other progress report.
    if (text == Updatethread::TextRequestingBoot) {
        phase_ = Phase::WaitBoot;
    } else if (text == Updatethread::TextRequestingMain) {
        phase_ = Phase::WaitMain;
    } else if (text == Updatethread::TextInstalling && previous_ == Updatethread::TextFoundBoot) {
        phase_ = Phase::Write;
        writeStep_ = "getting ready to write";
    }
    // Reset on every status, so the tail's elapsed time counts from this text.
    phaseStart_ = std::chrono::steady_clock::now();
    if (progress_ && phase_ != Phase::None) {
        // The line stays open: the ticker appends the progress tail to it.
        out_ << text << std::flush;
        lineOpen_ = true;
    } else {
        out_ << text << '\n' << std::flush;
    }
}

void Console::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLineLocked();
    phase_ = Phase::None;
}

void Console::Out(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLineLocked();
    out_ << text << std::flush;
}

void Console::Err(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ErrLocked(text);
}

void Console::ErrLocked(const std::string& text) {
    // On a terminal stdout and stderr share the screen: take the open status line
    // away, print the diagnostic, and draw the status line again below it.
    if (lineOpen_) out_ << ClearLine << std::flush;
    err_ << text << std::flush;
    if (lineOpen_) out_ << current_ << TailLocked() << std::flush;
}

void Console::Transaction(const TransactionRecord& record, bool trace) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase_ == Phase::Write) {
        if (record.command == CmdPrepareWrite) {
            writeStep_ = record.result == 0 ? "writing the 4096-byte page" : "write not prepared";
        } else if (record.command == CmdWritePage) {
            writeStep_ = record.result == 0 ? "page written" : "page write failed";
        }
    }
    if (trace) ErrLocked(FormatTrace(record));
}

std::string Console::TailLocked() const {
    static const char spinner[] = {'|', '/', '-', '\\'};
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart_).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", seconds);
    // spin_ % 4 cycles through the four spinner characters; with spin_ 1 and 2.34 s in WaitBoot,
    // the tail reads "  / waiting for the boot loader to appear, 2.3 s of up to 30 s".
    std::string tail = std::string("  ") + spinner[spin_ % 4] + " ";
    switch (phase_) {
        case Phase::WaitBoot:
            tail += std::string("waiting for the boot loader to appear, ") + elapsed + " of up to 30 s";
            break;
        case Phase::WaitMain:
            tail += std::string("waiting for the controller to return, ") + elapsed + " of up to 30 s";
            break;
        case Phase::Write:
            tail += writeStep_ + ", " + elapsed;
            break;
        case Phase::None:
            return "";
    }
    return tail;
}

void Console::Tick() {
    std::lock_guard<std::mutex> lock(mutex_);
    // After Finish or a plain status line nothing is drawn, and spin_ advances only when a redraw
    // happens.
    if (!progress_ || !lineOpen_ || phase_ == Phase::None) return;
    ++spin_;
    out_ << ClearLine << current_ << TailLocked() << std::flush;
}

}  // namespace qs::cli
