/*
 * Holds a process-wide flag, under one mutex, for a stretch during which the controller must not
 * be interrupted: Begin and End bracket the stretch, WaitUntilSafe blocks callers until it ends,
 * and Waiting counts how many are blocked.
 */
#include "InterruptShield.h"

namespace qs::cli {

ControllerAtRisk& ControllerAtRisk::Process() {
    static ControllerAtRisk stretch;
    return stretch;
}

void ControllerAtRisk::Begin() {
    std::lock_guard lock(mutex_);
    active_ = true;
}

void ControllerAtRisk::End() {
    {
        std::lock_guard lock(mutex_);
        active_ = false;
    }
    safe_.notify_all();
}

bool ControllerAtRisk::Active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void ControllerAtRisk::WaitUntilSafe() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    safe_.wait(lock, [this] { return !active_; });
    --waiting_;
}

int ControllerAtRisk::Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace qs::cli
