/*
 * Hands a function from any thread to the thread this object lives on and blocks until it has run
 * there. Callers are serialised, and an atomic counter spells out the ordering the blocking call
 * gives.
 */
#include "MainThread.h"

#include <QMetaObject>
#include <QThread>

namespace Forms {

void MainThreadCalls::Run(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // The mutex is needed because pending_ holds a single call; a second caller waits here until
    // the first has returned.
    std::lock_guard lock(callers_);
    pending_ = &fn;
    handoff_.fetch_add(1, std::memory_order_release);
    // Blocks until RunPending has returned on the main thread.
    QMetaObject::invokeMethod(this, "RunPending", Qt::BlockingQueuedConnection);
    (void)handoff_.load(std::memory_order_acquire);
    // Cleared after the call, since it points into the caller's own function object.
    pending_ = nullptr;
}

void MainThreadCalls::RunPending() {
    (void)handoff_.load(std::memory_order_acquire);
    if (pending_) (*pending_)();
    handoff_.fetch_add(1, std::memory_order_release);
}

}  // namespace Forms
