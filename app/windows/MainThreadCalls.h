// Running a piece of work on the main thread and waiting for it, through a
// message-only window: a call from another thread is a SendMessage, which the
// main thread serves in its message loop and in every nested one.
#pragma once

#include <windows.h>

#include <functional>

namespace Forms {

class MainThreadCalls {
public:
    MainThreadCalls();  // create it on the main thread
    ~MainThreadCalls();
    MainThreadCalls(const MainThreadCalls&) = delete;
    MainThreadCalls& operator=(const MainThreadCalls&) = delete;

    // Runs `fn` on the main thread and returns once it has run (directly when
    // called there). An exception out of `fn` is shown on the main thread.
    void Run(const std::function<void()>& fn);

private:
    HWND window_ = nullptr;
    DWORD mainThread_ = 0;
};

}  // namespace Forms
