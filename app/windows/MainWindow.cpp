#include "MainWindow.h"

#include <dbt.h>

#include <stdexcept>

#include "Application.h"
#include "Clock.h"
#include "FormLayouts.h"
#include "MessagePump.h"
#include "Motodevice.h"
#include "StatusWindow.h"
#include "Updatethread.h"

namespace Formmain {

namespace {

constexpr wchar_t kClass[] = L"TMainForm";
constexpr UINT kNoticesWaiting = WM_APP + 10;
constexpr UINT kWorkerEnded = WM_APP + 11;

// The device interface class of HID devices.
constexpr GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// A bordered window with a title bar, not resizable, with the default
// title-bar buttons.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

}  // namespace

TMainForm::TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, Forms::MainThreadCalls& mainThread,
                     qs::BackupStore& backups, Dialogs* dialogs)
    : bus_(bus), clock_(clock), backups_(backups), mainThread_(mainThread) {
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
    RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    hwnd_ = CreateWindowExW(0, kClass, reinterpret_cast<const wchar_t*>(layout.title), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw std::runtime_error("cannot create the main window");
    form_ = std::make_unique<Forms::BuiltForm>(hwnd_, layout);
    // The labels are sized to their text, as in the layout editor.
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) {
        const auto label = form_->Label(name);
        if (label.panel) label.panel->SizeLabelToText(label.index);
    }
    buttonInstall_ = form_->Button("ButtonInstall");
    if (!buttonInstall_) throw std::runtime_error("the main window's layout has no ButtonInstall");
    buttonInstall_->SetOnClick([this] { RunGuarded([this] { ButtonInstallClick(); }); });

    EnableWindow(buttonInstall_->Handle(), FALSE);
    Xi::win::XiPanel* panel = form_->Panel("PanelMain");
    help_ = std::make_unique<WindowHelp>(
        hwnd_, buttonInstall_->Handle(), panel ? panel->Handle() : hwnd_, bus, clock, mainThread,
        dialogs ? *dialogs : systemDialogs_,
        WindowHelp::Hooks{[this] { return Device.get(); }, [this] { return Worker && !Worker->Finished(); },
                          [this] { ApplyButtonRule(); }, {}});
    // Arrival and removal notices of HID interfaces come to this window.
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidInterfaceClass;
    deviceNotify_ = RegisterDeviceNotificationW(hwnd_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    Device = std::make_unique<Motodevice::TRediDevice>(bus, clock, boxes, this);

    // On a test clock, time must not move on while a device notice waits for this
    // thread: a worker polling for the controller's return would otherwise run out
    // its wait before the window has reconnected.
    manual_ = dynamic_cast<qs::ManualClock*>(&clock);
    if (manual_) probeId_ = manual_->AddIdleProbe([this] { return NoticesSettled(); });
}

bool TMainForm::NoticesSettled() const {
    if (dispatching_.load(std::memory_order_acquire)) return false;
    const hid::NoticeSubscription* notices = Device ? Device->NotifyHandle() : nullptr;
    return !notices || !notices->Pending();
}

TMainForm::~TMainForm() {
    FormClose();
    if (deviceNotify_) UnregisterDeviceNotification(deviceNotify_);
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        help_.reset();  // its tooltip, owned by the window, goes first
        DestroyWindow(hwnd_);
    }
}

void TMainForm::Show(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    FormShow();
}

void TMainForm::FormShow() {
    ApplyButtonRule();
    help_->OfferBootReturn();
}

void TMainForm::ApplyButtonRule() {
    EnableWindow(buttonInstall_->Handle(), FALSE);
    if (Device && Device->Connect() == 0 && Device->MainPresent.load(std::memory_order_acquire))
        EnableWindow(buttonInstall_->Handle(), TRUE);
    help_->ButtonRuleApplied(IsWindowEnabled(buttonInstall_->Handle()) != FALSE);
}

bool TMainForm::Busy() const { return (Worker && !Worker->Finished()) || help_->Returning(); }

void TMainForm::OnDeviceChange(hid::DeviceChange, const std::string&) {
    ApplyButtonRule();
    help_->OfferBootReturn();
}

void TMainForm::OnNoticesWaiting() {
    // Any thread: only wake the window's own.
    PostMessageW(hwnd_, kNoticesWaiting, 0, 0);
}

void TMainForm::ButtonInstallClick() {
    if (waitingForWorker_ || closed_ || help_->Returning()) return;
    EndWorker();
    WorkerStatus = std::make_unique<StatusWindowSink>(hwnd_, mainThread_, statusEcho_);
    qs::StatusSink& status = help_->BeginInstall(*WorkerStatus);
    const HWND window = hwnd_;
    Worker = std::make_unique<Updatethread::TUpdateThread>(false, Device.get(), status, clock_, backups_,
                                                           [window] { PostMessageW(window, kWorkerEnded, 0, 0); });
}

// Frees the worker. A running one is waited for first, with the messages still
// served — its status calls, the device notices, painting — but not the user's
// input: clicks and keys wait for the run to end.
void TMainForm::EndWorker() {
    if (Worker && !Worker->Finished()) {
        waitingForWorker_ = true;
        Forms::ServeUntil([this] { return Worker->Finished(); });
        waitingForWorker_ = false;
        if (closeRequested_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
    if (Worker) help_->InstallEnded(*Worker);
    Worker.reset();
    WorkerStatus.reset();
}

void TMainForm::ReleaseDevice() {
    if (manual_ && probeId_) {
        manual_->RemoveIdleProbe(probeId_);
        probeId_ = 0;
    }
    Device.reset();
}

void TMainForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    EndWorker();
    help_->Close();
    ReleaseDevice();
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
        if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) RunGuarded([this] { ApplyButtonRule(); });
        break;
    case kNoticesWaiting:
        RunGuarded([this] {
            if (!Device || !Device->NotifyHandle()) return;
            // A message box of the device link runs a loop of its own; notices
            // arriving meanwhile wait for this dispatch to end.
            if (dispatching_.load(std::memory_order_acquire)) return;
            dispatching_.store(true, std::memory_order_release);
            struct Resume {
                TMainForm* form;
                ~Resume() {
                    form->dispatching_.store(false, std::memory_order_release);
                    const hid::NoticeSubscription* notices = form->Device ? form->Device->NotifyHandle() : nullptr;
                    if (notices && notices->Pending()) PostMessageW(form->hwnd_, kNoticesWaiting, 0, 0);
                }
            } resume{this};
            Device->NotifyHandle()->Dispatch();
        });
        return 0;
    case kWorkerEnded:
        // Also wakes a wait for the worker.
        RunGuarded([this] {
            if (!Worker || !Worker->Finished()) return;
            help_->InstallEnded(*Worker);
            ApplyButtonRule();
            help_->OfferBootReturn();
        });
        return 0;
    case WM_SETFOCUS:
        // The window passes the focus on to its one input control, when it can take it.
        if (buttonInstall_ && IsWindowEnabled(buttonInstall_->Handle())) SetFocus(buttonInstall_->Handle());
        return 0;
    case WM_SIZE:
        if (form_) form_->Relayout();
        break;
    case WM_CLOSE:
        if (waitingForWorker_) {
            closeRequested_ = true;  // closes once the run has ended
            return 0;
        }
        RunGuarded([this] { FormClose(); });
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace Formmain
