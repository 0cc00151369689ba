/*
 * Runs a function on the main thread. The constructor records the creating thread and makes a
 * message-only window there. Run from another thread sends kRunCall carrying the function's
 * address, and CallsProc runs it guarded.
 */
#include "MainThreadCalls.h"

#include "Application.h"

namespace Forms {

namespace {

constexpr UINT kRunCall = WM_APP + 1;
constexpr wchar_t kClass[] = L"QsMainThreadCalls";

LRESULT CALLBACK CallsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunCall) {
        // The pointer stays valid because SendMessageW blocks the sender until this returns.
        const auto* fn = reinterpret_cast<const std::function<void()>*>(lParam);
        Formmain::RunGuarded(*fn);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

MainThreadCalls::MainThreadCalls() : mainThread_(GetCurrentThreadId()) {
    // The class is registered once per process; a failed registration leaves window_ null.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = CallsProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    if (registered)
        window_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                  nullptr);
}

MainThreadCalls::~MainThreadCalls() {
    if (window_) DestroyWindow(window_);
}

void MainThreadCalls::Run(const std::function<void()>& fn) {
    // Without a window, the function runs on whichever thread called Run.
    if (GetCurrentThreadId() == mainThread_ || !window_) {
        Formmain::RunGuarded(fn);
        return;
    }
    SendMessageW(window_, kRunCall, 0, reinterpret_cast<LPARAM>(&fn));
}

}  // namespace Forms
