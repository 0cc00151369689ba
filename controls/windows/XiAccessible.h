// What screen readers learn of the gradient controls on Windows (Microsoft
// Active Accessibility): the controls draw everything themselves, so their
// windows answer WM_GETOBJECT with an IAccessible of their own.
//  - The button is a push button named by its caption without the '&', with its
//    accelerator as keyboard shortcut, the states unavailable, focusable,
//    focused, pressed and default, and the default action "Press", which clicks it.
//  - The panel is a pane (named by its accessible name, else its caption) whose
//    children are the labels it paints, as static text named by their text,
//    followed by its child windows.
//  - A window that shows nothing but a panel's text (the status window) can
//    answer for its client area with a name of its own and the panel's labels
//    as its children (TextClient).
// Whatever these leave open (parent, navigation, child windows, location) is
// the system's standard client object's answer.
#pragma once

#include <windows.h>

#include <string>

namespace Xi::win {

// The answer to WM_GETOBJECT for `window`'s client area: named `name` (for a
// top-level window whose title is not what a user should hear), its children
// the labels of the panel `panel` as static text. 0 for other objects: pass
// them to DefWindowProc.
LRESULT TextClient(HWND window, WPARAM wParam, LPARAM lParam, const std::u16string& name, HWND panel);

// The controls' answers to WM_GETOBJECT; 0 for objects they leave to DefWindowProc.
LRESULT ButtonObject(HWND button, WPARAM wParam, LPARAM lParam);
LRESULT PanelObject(HWND panel, WPARAM wParam, LPARAM lParam);

// The button's keyboard shortcut as screen readers read it: "Alt+I" for
// "&Install Update"; empty without an accelerator.
std::u16string ShortcutText(std::u16string_view caption);

}  // namespace Xi::win
