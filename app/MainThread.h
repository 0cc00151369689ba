// Running a piece of work on the main thread and waiting for it.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>

namespace Forms {

// Carries calls from other threads to the thread it lives on (create it on the
// main thread) and blocks each caller until its call has run there.
class MainThreadCalls final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Runs `fn` on this object's thread and returns once it has run. Called on
    // that thread itself it runs `fn` directly: a blocking queued call aimed at
    // the calling thread would wait for itself for ever.
    void Run(const std::function<void()>& fn);

private:
    Q_INVOKABLE void RunPending();

    std::mutex callers_;  // one call in flight at a time
    const std::function<void()>* pending_ = nullptr;
    // The blocking call orders the two threads by itself, but inside Qt, where
    // ThreadSanitizer cannot see it; the hand-off spells the same order out
    // (what the caller stored is seen by the call, what the call did is seen by
    // the caller after its return).
    std::atomic<int> handoff_{0};
};

}  // namespace Forms
