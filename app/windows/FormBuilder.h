// Builds a window's controls from its generated layout: gradient panels and
// buttons as the Win32 window classes, labels drawn by the panel they sit on,
// fonts as the layout gives them, properties in their stored order.
#pragma once

#include "LayoutTypes.h"
#include "XiWindows.h"

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Forms {

// Applies one stored property; false when the control has no property of that name.
bool SetProperty(Xi::win::XiPanel& panel, std::string_view name, const Layouts::Value& value);
bool SetProperty(Xi::win::XiButton& button, std::string_view name, const Layouts::Value& value);

// A font as the layouts describe it ("Microsoft Sans Serif", 16 px, bold), in the
// ANSI character set. The caller deletes it.
HFONT CreateLayoutFont(const Layouts::Font& font);

class BuiltForm {
public:
    // Creates every control of `form` on `window` (whose client area has the
    // layout's size at the window's DPI), placed for that DPI. Throws
    // std::runtime_error when a control cannot be made.
    BuiltForm(HWND window, const Layouts::Form& form);
    ~BuiltForm();
    BuiltForm(const BuiltForm&) = delete;
    BuiltForm& operator=(const BuiltForm&) = delete;

    // The named control; null when the layout has none of that kind by that name.
    Xi::win::XiPanel* Panel(const std::string& name) const;
    Xi::win::XiButton* Button(const std::string& name) const;
    struct LabelRef {
        Xi::win::XiPanel* panel = nullptr;
        int index = -1;
    };
    LabelRef Label(const std::string& name) const;

    // Lays the controls that fill their container over its new client area.
    void Relayout();
    // Places every control for `dpi` (the layout's geometry is at 96 DPI); the
    // fonts follow when the controls paint.
    void SetDpi(UINT dpi);
    UINT Dpi() const { return dpi_; }

private:
    HFONT FontFor(const Layouts::Font& own, HFONT inherited);

    HWND window_;
    const Layouts::Form& form_;
    UINT dpi_;
    std::vector<HFONT> fonts_;
    std::map<std::string, HWND> windows_;
    std::map<std::string, LabelRef> labels_;
};

}  // namespace Forms
