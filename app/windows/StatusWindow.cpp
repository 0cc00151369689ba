/*
 * Builds the status popup and routes its window messages to the owning TMsgForm through the
 * pointer kept in the window's user data. StatusWindowSink runs each show, update and close on the
 * main thread through MainThreadCalls. Every show destroys any previous popup and builds a new one
 * centred over the main form. Each text is converted from UTF-8 with Utf16 and passed to the
 * optional echo callback.
 */
#include "StatusWindow.h"

#include <stdexcept>

#include "FormLayouts.h"
#include "Placement.h"
#include "XiAccessible.h"

namespace Formmsg {

namespace {

constexpr wchar_t kClass[] = L"TMsgForm";

}  // namespace

LRESULT CALLBACK TMsgForm::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // self is null for messages before WM_NCCREATE stores the `this` passed to CreateWindowExW,
    // and after the destructor clears it, so each use checks it.
    auto* self = reinterpret_cast<TMsgForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;  // takes no input, never the focus
    case WM_GETOBJECT:
        // Screen readers name it by this rather than by its never-shown title,
        // and read the status as its one static text.
        if (self && self->form_)
            if (const Xi::win::XiPanel* panel = self->form_->Panel("PanelMain"))
                if (const LRESULT object =
                        Xi::win::TextClient(hwnd, wParam, lParam, u"Update status", panel->Handle()))
                    return object;
        break;
    case WM_ERASEBKGND: return 1;                 // the panel covers the client area
    case WM_SIZE:
        if (self && self->form_) self->form_->Relayout();
        break;
    // The suggested rectangle is applied first so the window takes its size for the new monitor;
    // then the form rescales to the new DPI from the low word of wParam.
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (self && self->form_) self->form_->SetDpi(LOWORD(wParam));
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TMsgForm::TMsgForm(HWND owner) {
    // The function-local static registers the class once, on the first construction; a failed
    // registration is remembered, so every later construction throws as well.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) throw std::runtime_error("cannot register the status window class");

    const Layouts::Form& layout = Layouts::MsgForm;
    // Borderless: the window is its client area, at the DPI of the main window's
    // screen, where it is shown.
    const UINT dpi = Xi::win::WindowDpi(owner);
    const int width = Xi::win::Scaled(layout.clientWidth, dpi);
    const int height = Xi::win::Scaled(layout.clientHeight, dpi);
    // Without an owner, or when its rectangle cannot be read, `at` keeps its default value.
    Formmain::ScreenPoint at;
    RECT frame;
    if (owner && GetWindowRect(owner, &frame)) {
        // Inside the work area of the monitor the main window is on, which may
        // lie left of or above the primary one (negative coordinates).
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        RECT work = frame;
        // If the monitor's information cannot be read, the owner's own frame serves as the bounds.
        if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
        at = Formmain::CentredOver({frame.left, frame.top, frame.right, frame.bottom}, width, height,
                                   {work.left, work.top, work.right, work.bottom});
    }
    // The popup is created with no owner window, and the final `this` is what WM_NCCREATE stores
    // for Proc.
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass,
                            reinterpret_cast<const wchar_t*>(layout.title), WS_POPUP | WS_CLIPCHILDREN, at.x, at.y,
                            width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw std::runtime_error("cannot create the status window");
    // form_ is built only after the window exists, so a WM_SIZE or WM_DPICHANGED during creation
    // finds form_ null and is skipped.
    form_ = std::make_unique<Forms::BuiltForm>(hwnd_, layout);
    // The layout's caption is a placeholder; the worker sets the text.
    SetStatusText(u"");
}

TMsgForm::~TMsgForm() {
    if (hwnd_) {
        // Clearing the pointer first stops Proc from reaching this object through messages sent
        // while the window is destroyed.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    form_.reset();
}

void TMsgForm::SetStatusText(const std::u16string& text) {
    const auto label = form_->Label("LabelText");
    // Returns without changes or events if the label is missing or already shows this text, so
    // repeated updates raise no name-change event.
    if (!label.panel || label.panel->LabelAt(label.index).text == text) return;
    label.panel->SetLabelText(label.index, text);
    // The window's one static text (TextClient) is named by the status.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd_, OBJID_CLIENT, label.index + 1);
}

void TMsgForm::Show() {
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    Repaint();
}

void TMsgForm::Repaint() {
    // The window, including its child windows, is painted before this returns rather than at the
    // next WM_PAINT.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace Formmsg

namespace Formmain {

std::u16string Utf16(const std::string& text) {
    // MultiByteToWideChar fails on zero length, so empty input returns at once.
    if (text.empty()) return {};
    // The first call only counts UTF-16 units (for example "é", two bytes, gives 1). The second
    // call converts. A count of zero or less yields an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

StatusWindowSink::StatusWindowSink(HWND mainForm, Forms::MainThreadCalls& mainThread,
                                   std::function<void(const std::string&)> echo)
    : mainForm_(mainForm), mainThread_(mainThread), echo_(std::move(echo)) {}

StatusWindowSink::~StatusWindowSink() = default;

void StatusWindowSink::ShowStatusWindow(const std::string& text) {
    mainThread_.Run([this, &text] {
        // The old window is destroyed before the new one is made, so at most one status window
        // exists and a repeated show replaces it.
        statusWindow_.reset();
        statusWindow_ = std::make_unique<Formmsg::TMsgForm>(mainForm_);
        statusWindow_->SetStatusText(Utf16(text));
        statusWindow_->Show();
        if (echo_) echo_(text);
    });
}

void StatusWindowSink::UpdateStatusWindow(const std::string& text) {
    mainThread_.Run([this, &text] {
        // Without an open status window the update does nothing, and nothing is echoed.
        if (!statusWindow_) return;
        statusWindow_->SetStatusText(Utf16(text));
        statusWindow_->Repaint();
        if (echo_) echo_(text);
    });
}

void StatusWindowSink::CloseStatusWindow() {
    mainThread_.Run([this] {
        statusWindow_.reset();
        // The fixed text is echoed even when no window was open.
        if (echo_) echo_("(status window closed)");
    });
}

}  // namespace Formmain
