#include "WindowHelp.h"

#include <commctrl.h>

#include <stdexcept>

#include "Application.h"
#include "BootReturn.h"
#include "MessagePump.h"
#include "Motodevice.h"
#include "RunLog.h"
#include "StateFolder.h"
#include "StatusWindow.h"
#include "Updatethread.h"
#include "WindowTexts.h"

namespace Formmain {

namespace {

constexpr wchar_t kClass[] = L"QsWindowHelp";
constexpr UINT kAsk = WM_APP + 1;
constexpr UINT kReturnEnded = WM_APP + 2;
constexpr const char* kProgram = "quickshifter-update";
// Wide enough for the longest cause on one line; a tooltip breaks lines at '\n'
// only once it has a maximum width.
constexpr LPARAM kTipWidth = 600;

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

BOOL CALLBACK WithdrawBox(HWND hwnd, LPARAM owner) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    // A message box is a dialog of the standard dialog class.
    if (std::wstring(name) == L"#32770" && GetWindow(hwnd, GW_OWNER) == reinterpret_cast<HWND>(owner))
        EndDialog(hwnd, IDNO);
    return TRUE;
}

}  // namespace

bool SystemDialogs::AskYesNo(HWND owner, const std::string& text) {
    const std::u16string t = Utf16(text);
    return MessageBoxW(owner, W(t), ApplicationTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

void SystemDialogs::Withdraw(HWND owner) {
    EnumThreadWindows(GetCurrentThreadId(), WithdrawBox, reinterpret_cast<LPARAM>(owner));
}

void SystemDialogs::Tell(HWND owner, const std::string& text, bool warning) {
    const std::u16string t = Utf16(text);
    MessageBoxW(owner, W(t), ApplicationTitle, MB_OK | (warning ? MB_ICONWARNING : MB_ICONINFORMATION));
}

ButtonTip::ButtonTip(HWND owner, HWND button, HWND panel) : tools_{button, panel} {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    if (!tip_) throw std::runtime_error("cannot create the tooltip control");
    SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
    // A disabled button gets no mouse messages: they go to the panel beneath it,
    // whose tool then shows the same text.
    for (HWND tool : tools_) {
        TTTOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;  // also understood by the comctl32 of old
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = GetParent(tool);
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = const_cast<wchar_t*>(L"");
        if (!SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)))
            throw std::runtime_error("cannot add a tool to the tooltip control");
    }
    SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
}

ButtonTip::~ButtonTip() {
    if (tip_) DestroyWindow(tip_);
}

void ButtonTip::SetText(const std::string& text) {
    const std::u16string wide = Utf16(text);
    if (wide == text_) return;
    text_ = wide;
    for (HWND tool : tools_) {
        TTTOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.hwnd = GetParent(tool);
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = const_cast<wchar_t*>(W(text_));
        SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    active_ = !text_.empty();
    if (!active_) SendMessageW(tip_, TTM_POP, 0, 0);
    SendMessageW(tip_, TTM_ACTIVATE, active_ ? TRUE : FALSE, 0);
}

std::u16string ButtonTip::TextOf(HWND tool) const {
    wchar_t buffer[1024] = {};
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = GetParent(tool);
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = buffer;
    SendMessageW(tip_, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&info));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

WindowHelp::WindowHelp(HWND window, HWND button, HWND panel, hid::Bus& bus, qs::Clock& clock,
                       Forms::MainThreadCalls& mainThread, Dialogs& dialogs, Hooks hooks)
    : window_(window),
      bus_(bus),
      clock_(clock),
      mainThread_(mainThread),
      dialogs_(dialogs),
      hooks_(std::move(hooks)),
      logPath_(qs::LogPath()) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = WndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) throw std::runtime_error("cannot register the window help's class");
    messages_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    if (!messages_) throw std::runtime_error("cannot create the window help's message window");
    tip_ = std::make_unique<ButtonTip>(window, button, panel);
}

WindowHelp::~WindowHelp() {
    Close();
    SetWindowLongPtrW(messages_, GWLP_USERDATA, 0);
    DestroyWindow(messages_);
}

LRESULT CALLBACK WindowHelp::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowHelp*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kAsk) {
        RunGuarded([self] { self->AskBootReturn(); });
        return 0;
    }
    if (self && message == kReturnEnded) {
        RunGuarded([self] { self->BootReturnEnded(); });
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void WindowHelp::ButtonRuleApplied(bool enabled) {
    std::string why;
    if (!enabled && hooks_.device() && !Busy()) why = qs::advice::WhyDisabled(bus_);
    tipText_ = qs::advice::JoinLines(why, lastFailure_);
    tip_->SetText(tipText_);
}

qs::StatusSink& WindowHelp::BeginInstall(qs::StatusSink& status) {
    installLog_ = std::make_unique<qs::runlog::RunLog>(logPath_, kProgram, QS_PROJECT_VERSION);
    installLog_->Begin("install", qs::advice::ControllerNode(bus_));
    installLogged_ = std::make_unique<qs::runlog::LoggedStatus>(status, *installLog_);
    if (Motodevice::TRediDevice* device = hooks_.device()) device->SetTransactionObserver(installLog_.get());
    return *installLogged_;
}

void WindowHelp::InstallEnded(const Updatethread::TUpdateThread& worker) {
    if (!installLog_ || !worker.Finished()) return;
    Motodevice::TRediDevice* device = hooks_.device();
    if (device) device->SetTransactionObserver(nullptr);
    const bool main = device && device->MainPresent.load(std::memory_order_acquire);
    const bool boot = device && device->BootPresent.load(std::memory_order_acquire);
    const std::string cause = qs::advice::EndInstallLog(*installLog_, worker, main, boot);
    if (worker.Ran()) lastFailure_ = worker.Result() == 0 ? std::string() : qs::advice::LastFailure(cause, logPath_);
    installLogged_.reset();
    installLog_.reset();
}

bool WindowHelp::BootOnly() const {
    const Motodevice::TRediDevice* device = hooks_.device();
    return device && device->BootPresent.load(std::memory_order_acquire) &&
           !device->MainPresent.load(std::memory_order_acquire);
}

bool WindowHelp::Busy() const { return Returning() || (hooks_.installRunning && hooks_.installRunning()); }

bool WindowHelp::Returning() const { return returnRun_ && !returnRun_->Finished(); }

void WindowHelp::OfferBootReturn() {
    if (closed_) return;
    if (!BootOnly()) {
        asked_ = false;  // it left: ask again when it comes back
        if (asking_ && !withdrawn_) {
            withdrawn_ = true;  // the question no longer applies
            dialogs_.Withdraw(window_);
        }
        return;
    }
    if (asked_ || askPosted_ || asking_ || Busy()) return;
    asked_ = true;
    askPosted_ = true;
    PostMessageW(messages_, kAsk, 0, 0);
}

void WindowHelp::AskBootReturn() {
    askPosted_ = false;
    if (closed_ || !BootOnly() || Busy()) {
        asked_ = false;
        return;
    }
    asking_ = true;
    withdrawn_ = false;
    const bool yes = dialogs_.AskYesNo(window_, qs::advice::BootReturnQuestion);
    asking_ = false;
    if (yes && !withdrawn_) StartBootReturn();
}

void WindowHelp::StartBootReturn() {
    if (closed_ || Busy()) return;
    if (hooks_.applyButtonRule) hooks_.applyButtonRule();  // a fresh look: it may have left while the question waited
    Motodevice::TRediDevice* device = hooks_.device();
    if (!device || !BootOnly()) return;
    returnRun_.reset();
    returnStatus_ = std::make_unique<StatusWindowSink>(window_, mainThread_, hooks_.statusEcho);
    returnLog_ = std::make_unique<qs::runlog::RunLog>(logPath_, kProgram, QS_PROJECT_VERSION);
    returnLog_->Begin("recover", qs::advice::ControllerNode(bus_));
    returnLogged_ = std::make_unique<qs::runlog::LoggedStatus>(*returnStatus_, *returnLog_);
    device->SetTransactionObserver(returnLog_.get());
    const HWND messages = messages_;
    returnRun_ = std::make_unique<qs::advice::BootReturnThread>(
        *device, *returnLogged_, clock_, [messages] { PostMessageW(messages, kReturnEnded, 0, 0); });
}

void WindowHelp::BootReturnEnded() {
    if (!returnRun_ || !returnRun_->Finished() || !returnLog_) return;
    const qs::advice::BootReturn outcome = returnRun_->Outcome();
    if (Motodevice::TRediDevice* device = hooks_.device()) device->SetTransactionObserver(nullptr);
    qs::advice::EndBootReturnLog(*returnLog_, outcome);
    returnRun_.reset();
    returnLogged_.reset();
    returnLog_.reset();
    returnStatus_.reset();
    if (closed_) return;
    if (hooks_.applyButtonRule) hooks_.applyButtonRule();
    dialogs_.Tell(window_, qs::advice::BootReturnText(outcome), outcome != qs::advice::BootReturn::Back);
}

void WindowHelp::Close() {
    if (closed_) return;
    closed_ = true;
    if (asking_ && !withdrawn_) {
        withdrawn_ = true;
        dialogs_.Withdraw(window_);
    }
    // The run's status calls come to this thread: serve them until it ends.
    Forms::ServeUntil([this] { return !Returning(); });
    BootReturnEnded();  // a return that ended unseen is logged too
}

}  // namespace Formmain
