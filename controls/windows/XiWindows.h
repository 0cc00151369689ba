// The gradient controls as Win32 window classes, registered as "TXiPanel" and
// "TXiButton": each window keeps the control's properties and input state and
// paints through the drawing core onto a GdiCanvas, copied to the screen in one
// BitBlt.
//
// The panel also draws the transparent labels that sit on it (the gradient
// shows through them), so a changed label text never leaves the old one behind.
#pragma once

#include "ButtonDraw.h"
#include "Dpi.h"
#include "PanelDraw.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Xi {
class GdiCanvas;
}

namespace Xi::win {

// Registers both window classes once per process; false when the system refused.
bool RegisterControlClasses(HINSTANCE instance);

// A window-system colour through GetSysColor; plain colours as they are.
Argb ResolveSystemColor(TColor c);

class XiPanel {
public:
    // A child panel of `parent`; null when the window could not be created.
    static XiPanel* Create(HWND parent, int x, int y, int width, int height, int id);
    // The panel of a "TXiPanel" window, null for any other window.
    static XiPanel* From(HWND window);

    HWND Handle() const { return m_hwnd; }

    panel::PanelColors Colors() const { return m_look.colors; }
    panel::TColorScheme ColorScheme() const { return m_scheme; }
    // Index 0 face, 1 grad, 2 light, 3 dark (others store nothing); the scheme
    // becomes csCustom.
    void SetColors(int index, TColor value);
    void SetColorScheme(panel::TColorScheme value);
    void SetFillDirection(panel::TFillDirection value);
    void SetAlignment(panel::TAlignment value);
    void SetBevelInner(panel::TBevelCut value);
    void SetBevelOuter(panel::TBevelCut value);
    void SetBevelWidth(int value);
    void SetCaption(std::u16string value);
    const std::u16string& Caption() const { return m_caption; }
    void SetFont(HFONT font);  // not owned
    // What screen readers call the panel; its caption while this is empty.
    void SetAccessibleName(std::u16string value);
    const std::u16string& AccessibleName() const { return m_accessibleName; }

    // A label drawn on the panel: text in `font` (not owned) and `color`, from
    // the top of its box, centred or from the left. Box and font are at 96 DPI.
    // Returns its index.
    struct Label {
        RECT box;
        std::u16string text;
        HFONT font;
        Argb color;
        bool centred;
    };
    int AddLabel(const Label& label);
    const Label& LabelAt(int index) const { return m_labels.at(static_cast<std::size_t>(index)); }
    int LabelCount() const { return static_cast<int>(m_labels.size()); }
    // Sets the text and repaints the label's box later.
    void SetLabelText(int index, std::u16string text);
    // Fits the label's box to its text: a centred label keeps its centre, any
    // other its left edge.
    void SizeLabelToText(int index);

    // The whole face at 96 DPI, on `canvas` (the panel's size).
    void Render(Xi::GdiCanvas& canvas) const;
    // The whole face as a paint at `dpi` shows it, at least the window's size.
    std::unique_ptr<Xi::GdiCanvas> Face(UINT dpi) const;

private:
    friend LRESULT CALLBACK PanelProc(HWND, UINT, WPARAM, LPARAM);
    explicit XiPanel(HWND hwnd);
    void Invalidate() const;
    void InvalidateLabel(const Label& label) const;
    void PaintCore(Xi::GdiCanvas& canvas) const;
    void DrawLabels(Xi::GdiCanvas& canvas, UINT dpi) const;

    HWND m_hwnd;
    panel::PanelLook m_look;
    panel::TColorScheme m_scheme = panel::csDesert;
    std::u16string m_caption;
    std::u16string m_accessibleName;
    HFONT m_font = nullptr;
    std::vector<Label> m_labels;
    mutable ScaledFonts m_fonts;
};

class XiButton {
public:
    static XiButton* Create(HWND parent, int x, int y, int width, int height, int id);
    static XiButton* From(HWND window);

    HWND Handle() const { return m_hwnd; }

    // --- colours -------------------------------------------------------------
    TColor Color(int index) const;
    // Writes one of the 25 colours (an index outside them stores nothing); the
    // scheme becomes csCustom.
    void SetColors(int index, TColor value);
    button::TColorScheme ColorScheme() const { return m_scheme; }
    void SetColorScheme(button::TColorScheme value);
    std::vector<std::string> GetColorScheme() const { return button::ColorSchemeText(m_colors); }

    // --- look and behaviour --------------------------------------------------
    void SetCtl3D(bool value);
    void SetLayout(button::TButtonLayout value);
    void SetSpacing(int value);
    void SetTransparentGlyph(bool value);
    void SetGradient(bool value);
    bool Gradient() const { return m_gradient; }
    void SetHotTrack(bool value) { m_hotTrack = value; }
    void SetCancel(bool value) { m_cancel = value; }
    void SetDefault(bool value);
    bool Default() const { return m_default; }
    void SetModalResult(int value) { m_modalResult = value; }
    int ModalResult() const { return m_modalResult; }
    void SetCaption(std::u16string value);
    const std::u16string& Caption() const { return m_caption; }
    void SetFont(HFONT font);  // not owned
    // Called after every click (mouse, Space, Enter, Escape, accelerator).
    void SetOnClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }

    // --- state ---------------------------------------------------------------
    button::TBtnState State() const { return m_input.state; }
    bool Focused() const { return m_focused; }
    bool Enabled() const { return IsWindowEnabled(m_hwnd) != FALSE; }

    // Shows the normal look, then runs the click handler.
    void Click();
    // Clicks from the button's own messages, once the caller has returned (the
    // default action of screen readers); false when it could not be queued.
    bool PressLater() const;
    // Enter/Escape offered by the window before the focused control sees them;
    // true when the button took the key (and clicked).
    bool DialogKey(WPARAM key);
    // An accelerator character; true when it clicked.
    bool DialogChar(wchar_t ch);

    // The whole face at 96 DPI, on `canvas` (the button's size).
    void Render(Xi::GdiCanvas& canvas) const;
    // The whole face as a paint at `dpi` shows it, at least the window's size.
    std::unique_ptr<Xi::GdiCanvas> Face(UINT dpi) const;

private:
    friend LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
    void PaintCore(Xi::GdiCanvas& canvas) const;
    explicit XiButton(HWND hwnd);
    void Invalidate() const;
    void RepaintNow();
    // Tells screen readers when the states they read have changed.
    void ReportState();
    long StateBits() const;
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void MouseEnter();
    void MouseLeave();
    void PointerAt(int x, int y);

    HWND m_hwnd;
    button::Colors m_colors = button::NewButtonColors();
    button::TColorScheme m_scheme = button::csNeoDesert;
    bool m_ctl3D = true;
    button::TButtonLayout m_layout = button::blGlyphLeft;
    int m_spacing = 4;
    bool m_transparentGlyph = true;
    bool m_gradient = true;
    bool m_hotTrack = true;
    bool m_cancel = false;
    bool m_default = false;
    int m_modalResult = 0;
    std::u16string m_caption;
    HFONT m_font = nullptr;
    mutable ScaledFonts m_fonts;
    std::function<void()> m_onClick;

    button::InputState m_input;
    bool m_focused = false;
    bool m_pointerInside = false;
    bool m_clickArmed = false;
    long m_reportedState = -1;
};

// Offers a key message to the gradient buttons of its top-level window before
// it is dispatched: Enter to the focused or default button, Escape to a cancel
// button, a character (with Alt, or while the focus is on a button) as an
// accelerator. True when a button took it: do not dispatch it then.
bool PreTranslateDialogKey(const MSG& message);

}  // namespace Xi::win
