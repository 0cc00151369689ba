#include "MainWindow.h"

#include <dbt.h>

#include <stdexcept>

#include "Application.h"
#include "FormLayouts.h"
#include "MessagePump.h"
#include "StatusWindow.h"

namespace Formmain {

namespace {

constexpr wchar_t kClass[] = L"TMainForm";
constexpr UINT kPosted = WM_APP + 10;
// Shown by Windows beside the program when the user signs out or shuts down
// while a run goes on.
constexpr wchar_t kRunningReason[] =
    L"The quick-shifter controller is being updated. Stopping now can leave it unusable: wait until it is done.";

// The device interface class of HID devices.
constexpr GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// A bordered window with a title bar, not resizable, with the default
// title-bar buttons.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

}  // namespace

TMainForm::TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, Forms::MainThreadCalls& mainThread,
                     qs::BackupStore& backups, Dialogs* dialogs)
    : mainThread_(mainThread), dialogs_(dialogs ? *dialogs : systemDialogs_) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = WndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) throw std::runtime_error("cannot register the main window class");

    const Layouts::Form& layout = Layouts::MainForm;
    const RECT client{0, 0, layout.clientWidth, layout.clientHeight};
    // Made for the screen's DPI, where a new window appears; the client area is
    // the layout's at that DPI.
    const UINT screenDpi = Xi::win::WindowDpi(nullptr);
    RECT frame = Xi::win::FrameAround(Xi::win::Scaled(client, screenDpi), kStyle, 0, screenDpi);
    hwnd_ = CreateWindowExW(0, kClass, reinterpret_cast<const wchar_t*>(layout.title), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw std::runtime_error("cannot create the main window");
    // Placed on a screen of another DPI: sized for that one.
    if (const UINT dpi = Xi::win::WindowDpi(hwnd_); dpi != screenDpi) {
        frame = Xi::win::FrameAround(Xi::win::Scaled(client, dpi), kStyle, 0, dpi);
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    form_ = std::make_unique<Forms::BuiltForm>(hwnd_, layout);
    // The labels are sized to their text, as in the layout editor.
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) {
        const auto label = form_->Label(name);
        if (label.panel) label.panel->SizeLabelToText(label.index);
    }
    buttonInstall_ = form_->Button("ButtonInstall");
    if (!buttonInstall_) throw std::runtime_error("the main window's layout has no ButtonInstall");
    buttonInstall_->SetOnClick([this] { RunGuarded([this] { ButtonInstallClick(); }); });
    Xi::win::XiPanel* panel = form_->Panel("PanelMain");
    tip_ = std::make_unique<ButtonTip>(hwnd_, buttonInstall_->Handle(), panel ? panel->Handle() : hwnd_);
    // Arrival and removal notices of HID interfaces come to this window.
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidInterfaceClass;
    deviceNotify_ = RegisterDeviceNotificationW(hwnd_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    MainFormHost& host = *this;
    logic_ = std::make_unique<MainFormLogic>(host, bus, clock, boxes, backups);
}

TMainForm::~TMainForm() {
    logic_->FormClose();
    if (deviceNotify_) UnregisterDeviceNotification(deviceNotify_);
    logic_.reset();
    {
        std::lock_guard lock(postedMutex_);
        posted_.clear();
    }
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        tip_.reset();  // the tooltip, owned by the window, goes first
        DestroyWindow(hwnd_);
    }
}

void TMainForm::Show(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    FormShow();
}

void TMainForm::EnableButton(bool enabled) { EnableWindow(buttonInstall_->Handle(), enabled ? TRUE : FALSE); }

void TMainForm::SetTip(const std::string& text) { tip_->SetText(text); }

std::unique_ptr<qs::StatusSink> TMainForm::MakeStatusDisplay() {
    return std::make_unique<StatusWindowSink>(hwnd_, mainThread_, statusEcho_);
}

void TMainForm::Ask(const std::string& text) {
    // A modal box: its own loop keeps serving the posted calls and the notices,
    // so the question can be taken back while it is open.
    const bool yes = dialogs_.AskYesNo(hwnd_, text);
    logic_->QuestionAnswered(yes);
}

void TMainForm::WithdrawQuestion() { dialogs_.Withdraw(hwnd_); }

void TMainForm::Tell(const std::string& text, bool warning) { dialogs_.Tell(hwnd_, text, warning); }

void TMainForm::Post(std::function<void()> fn) {
    // Any thread: queued here, the window's thread is only woken.
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(fn));
    }
    PostMessageW(hwnd_, kPosted, 0, 0);
}

void TMainForm::RunPosted() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(postedMutex_);
            if (posted_.empty() || !logic_) return;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        RunGuarded(fn);
    }
}

void TMainForm::ServeUntil(const std::function<bool()>& done) { Forms::ServeUntil(done); }

void TMainForm::Close() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void TMainForm::RunningChanged(bool running) {
    if (running) {
        ShutdownBlockReasonCreate(hwnd_, kRunningReason);
        awake_.emplace();
    } else {
        ShutdownBlockReasonDestroy(hwnd_);
        awake_.reset();
    }
}

LRESULT CALLBACK TMainForm::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->hwnd_ == hwnd) return self->Handle(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT TMainForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DEVICECHANGE:
        // A notice about any device: the controller may be among them.
        if (logic_ && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE))
            RunGuarded([this] { logic_->DeviceNotice(); });
        break;
    case kPosted:
        RunPosted();
        return 0;
    case WM_QUERYENDSESSION:
        // The session may end only while no run goes on; the reason given at the
        // run's start is shown meanwhile.
        return logic_ && logic_->Busy() ? FALSE : TRUE;
    case WM_SETFOCUS:
        // The window passes the focus on to its one input control, when it can take it.
        if (buttonInstall_ && IsWindowEnabled(buttonInstall_->Handle())) SetFocus(buttonInstall_->Handle());
        return 0;
    case WM_SIZE:
        if (form_) form_->Relayout();
        break;
    case WM_DPICHANGED: {
        // Moved to a screen of another DPI, or the scale changed: the system's
        // suggested rectangle keeps the window where the user sees it.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (form_) form_->SetDpi(LOWORD(wParam));
        return 0;
    }
    case WM_CLOSE: {
        bool closeNow = true;
        if (logic_) RunGuarded([&] { closeNow = logic_->CloseRequested(); });
        if (closeNow) DestroyWindow(hwnd_);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace Formmain
