/*
 * SystemDialogs wraps MessageBoxW with the application's title. Withdraw finds an open message box
 * owned by `owner` on the calling thread and ends it with IDNO, so a pending AskYesNo returns
 * false. ButtonTip creates one tooltip control with two tools, the button and the panel beneath
 * it. Both tools share one text. The control stays inactive until SetText receives non-empty text.
 */
#include "WindowHelp.h"

#include <commctrl.h>

#include <stdexcept>

#include "Application.h"
#include "StatusWindow.h"

namespace Formmain {

namespace {

// Wide enough for the longest cause on one line; a tooltip breaks lines at '\n'
// only once it has a maximum width.
constexpr LPARAM kTipWidth = 600;

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// EnumThreadWindows callback; returning TRUE continues the enumeration, so every matching box is
// closed. Longer class names are cut to 15 characters and never match.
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
    // Only top-level windows of the calling thread are enumerated, so this finds only boxes opened
    // on this thread.
    EnumThreadWindows(GetCurrentThreadId(), WithdrawBox, reinterpret_cast<LPARAM>(owner));
}

void SystemDialogs::Tell(HWND owner, const std::string& text, bool warning) {
    const std::u16string t = Utf16(text);
    MessageBoxW(owner, W(t), ApplicationTitle, MB_OK | (warning ? MB_ICONWARNING : MB_ICONINFORMATION));
}

ButtonTip::ButtonTip(HWND owner, HWND button, HWND panel) : tools_{button, panel} {
    // The common control classes are registered before the tooltip class is used.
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
        // TTF_IDISHWND makes uId the tool's window handle, covering that whole window.
        // TTF_SUBCLASS lets the control see the tool's mouse messages without relaying.
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = GetParent(tool);
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = const_cast<wchar_t*>(L"");
        if (!SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)))
            throw std::runtime_error("cannot add a tool to the tooltip control");
    }
    // Tools start with empty text and the control inactive, so no tip shows until SetText gives it
    // non-empty text.
    SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
}

ButtonTip::~ButtonTip() {
    if (tip_) DestroyWindow(tip_);
}

void ButtonTip::SetText(const std::string& text) {
    const std::u16string wide = Utf16(text);
    // Identical text changes nothing, and activation is left as it was.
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
    // A tip already on screen is hidden before the control is deactivated.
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
    // wParam gives the buffer's size in characters. The buffer is zero-filled, so a failed request
    // returns an empty string.
    SendMessageW(tip_, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&info));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

}  // namespace Formmain
