// While the controller may be switching personality or taking the page, an
// interrupt would leave it in its boot loader: the run is short and bounded, so
// while an InterruptShield lives, Ctrl-C and termination requests are held off
// (with a word why on standard error) and a closed terminal does not end the run.
//
// Some endings cannot be refused: on Windows, closing the console window, logging
// off and shutting down end the process once their handler returns, or after a few
// seconds whatever it does. The handler holds them while the controller is at risk
// (ControllerAtRisk), so the process ends before the first write or once the page
// is written and the controller asked to return to normal operation.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qs::cli {

class InterruptShield {
public:
    InterruptShield();
    ~InterruptShield();
    InterruptShield(const InterruptShield&) = delete;
    InterruptShield& operator=(const InterruptShield&) = delete;

    // The line written when an interrupt is refused.
    static constexpr char RefusalText[] =
        "\nquickshifter-cli: the update cannot be interrupted safely; it ends by itself within about a minute and a half\n";

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The stretch of a run in which ending the process could leave the controller in
// its boot loader: from just before the first write until the request that brings
// it back has been sent (or the run is over). One per process; thread-safe.
class ControllerAtRisk {
public:
    static ControllerAtRisk& Process();

    void Begin();
    void End();
    bool Active() const;
    // Returns once no stretch is active (at once when none is).
    void WaitUntilSafe();
    // Threads inside WaitUntilSafe now.
    int Waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable safe_;
    bool active_ = false;  // guarded by mutex_
    int waiting_ = 0;      // guarded by mutex_
};

}  // namespace qs::cli
