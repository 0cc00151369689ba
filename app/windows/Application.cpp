/*
 * Runs the Win32 window program. It registers the gradient control classes, builds the main-thread
 * calls, the message-box sink and the main form, then pumps messages until WM_QUIT. An exception
 * out of setup or the loop, or out of a guarded call, is shown in an error box titled with the
 * application's title instead of ending the program.
 */
#include "Application.h"

#include <windows.h>
#include <objbase.h>

#include <exception>

#include "MainThreadCalls.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "StatusWindow.h"
#include "XiWindows.h"

namespace Formmain {

void ShowException(const std::string& message) {
    const std::u16string text = Utf16(message);
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), ApplicationTitle, MB_OK | MB_ICONERROR);
}

void RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException(std::string());
    }
}

bool PumpOne() {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT and -1 on failure, and both end RunProgram's loop.
    if (got == 0 || got == -1) return false;
    // A key taken by the gradient buttons' dialog handling is consumed here and is never
    // translated or dispatched.
    if (Xi::win::PreTranslateDialogKey(msg)) return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

int RunProgram(hid::Bus& bus, qs::Clock& clock, qs::BackupStore& backups,
               std::function<void(const std::string&)> statusEcho, bool simulated) {
    // COM for the objects screen readers are handed (LresultFromObject).
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        if (!Xi::win::RegisterControlClasses(GetModuleHandleW(nullptr)))
            throw std::runtime_error("cannot register the gradient controls");
        // Declared before the boxes and the form that hold it by reference, so it is destroyed
        // after both.
        Forms::MainThreadCalls mainThread;
        MessageBoxes boxes(mainThread);
        TMainForm mainForm(bus, clock, boxes, mainThread, backups);
        mainForm.SetStatusEcho(std::move(statusEcho));
        mainForm.Logic().SetSimulated(simulated);
        mainForm.Show(SW_SHOWNORMAL);
        while (PumpOne()) {
        }
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException(std::string());
    }
    // CoUninitialize only pairs a successful CoInitializeEx, and S_FALSE also counts as success.
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

}  // namespace Formmain
