// Running a piece of work on the thread of a QObject and waiting for it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace Forms {

// Runs `fn` on `context`'s thread and returns once it has run. Called on that
// thread itself it runs `fn` directly: a blocking queued call aimed at the
// calling thread would wait for itself for ever.
template <class Fn>
void RunOn(QObject* context, Fn&& fn) {
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

}  // namespace Forms
