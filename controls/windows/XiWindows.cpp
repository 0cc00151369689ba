/*
 * Implements the panel and button window classes. Each window procedure creates its C++ object on
 * WM_NCCREATE, keeps it in GWLP_USERDATA and deletes it on WM_NCDESTROY, and From hands it out
 * only after checking the class name. Setters store a property and invalidate the window. WM_PAINT
 * asks the object for a face built by DrawFace at the window's DPI and copies it to the screen.
 * The button turns mouse, key and focus messages into InputState changes, repaints at once,
 * reports state changes to screen readers and then runs the click handler. PreTranslateDialogKey,
 * called from the message loop before dispatch, offers Enter, Escape and accelerator characters to
 * the buttons of the message's top-level window.
 */
#include "XiWindows.h"

#include "GdiCanvas.h"
#include "XiAccessible.h"

#include <windowsx.h>

#include <algorithm>

namespace Xi::win {

namespace {

// Attached compares the window's class name exactly against these names, so a window of any other
// class never yields an object.
constexpr wchar_t kPanelClass[] = L"TXiPanel";
constexpr wchar_t kButtonClass[] = L"TXiButton";
// Posted to a button to click it later (PressLater).
constexpr UINT kPressLater = WM_APP + 0x3A1;

// Returns the object stored in GWLP_USERDATA, but only for a window of class `className`. It is
// null for a null window, for any other class, and for a matching window before WM_NCCREATE or
// after WM_NCDESTROY, while the user data is 0.
template <typename T>
T* Attached(HWND window, const wchar_t* className) {
    if (!window) return nullptr;
    wchar_t name[32] = {};
    if (!GetClassNameW(window, name, 32) || lstrcmpW(name, className) != 0) return nullptr;
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Paints a window with its face at the window's DPI, in one BitBlt.
template <typename Control>
void PaintWindow(HWND window, const Control& control) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    // The face covers the whole client area, so the update rectangle in ps is not consulted.
    // Because WM_ERASEBKGND returns 1, every pixel on screen comes from this copy.
    control.Face(WindowDpi(window))->BlitTo(dc, 0, 0);
    EndPaint(window, &ps);
}

// The face of a width x height window at `dpi`: `core` paints the drawing
// core's look on a canvas of core pixels whose font is `font` at their size.
// At 200 % and more each core pixel becomes a block and the core's text is
// drawn over the blocks at the device's resolution; below, the core draws at
// the device's pixels.
std::unique_ptr<GdiCanvas> DrawFace(int width, int height, UINT dpi, HFONT font, ScaledFonts& fonts,
                                    const std::function<void(GdiCanvas&)>& core) {
    // The sizes are rounded up to whole core pixels. For example, a 301 x 40 window at k = 2 gets
    // a 151 x 20 core canvas, which enlarges to 302 x 40, so the face is never smaller than the
    // window.
    const int k = BlockFactor(dpi);
    auto canvas = std::make_unique<GdiCanvas>((width + k - 1) / k, (height + k - 1) / k);
    canvas->SetFont(fonts.Get(font, static_cast<int>(dpi), static_cast<int>(kDesignDpi) * k));
    canvas->DeferText(k > 1);
    core(*canvas);
    // At k == 1 the core has already drawn at device pixels, so nothing is enlarged and deferred
    // text is off.
    if (k == 1) return canvas;
    // The deferred text is redrawn with `font` fetched for the device DPI against kDesignDpi. The
    // font passed to the callback is ignored, so all of the core's text uses the control's font.
    return canvas->Enlarged(k, [&](HFONT) { return fonts.Get(font, static_cast<int>(dpi), kDesignDpi); });
}

// GetClientRect leaves the rectangle untouched when it fails, so a failure gives an empty 0 x 0
// client instead of uninitialised sizes.
RECT ClientOf(HWND window) {
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    return client;
}

// Reinterprets UTF-16 units as wchar_t, which are 16 bits on Windows. The pointer stays valid only
// while `text` is neither changed nor destroyed.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

// A friend declaration in the class does not make these names visible to ordinary lookup. They
// must be declared here so RegisterControlClasses can take their addresses.
LRESULT CALLBACK PanelProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);

bool RegisterControlClasses(HINSTANCE instance) {
    // After one full success, later calls return true without registering again. The flag is set
    // only when both classes are registered.
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.hInstance = instance;
    // No background brush is set, since WM_ERASEBKGND is answered without erasing and WM_PAINT
    // covers the window.
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = kPanelClass;
    if (!RegisterClassExW(&wc)) return false;
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = kButtonClass;
    if (!RegisterClassExW(&wc)) return false;
    registered = true;
    return true;
}

Argb ResolveSystemColor(TColor c) {
    // A plain colour keeps only its low 24 bits. A system colour is looked up through its index
    // with GetSysColor, which is read at each call, so it follows theme changes.
    if (!IsSystemColor(c)) return PlainToRgb(c & 0x00FFFFFF);
    const std::uint32_t n = SystemColorIndex(c);
    // Numbers the window system does not define come out black.
    if (n > 30 || n == 25) return 0xFF000000u;
    return PlainToRgb(static_cast<TColor>(GetSysColor(static_cast<int>(n)) & 0x00FFFFFFu));
}

// --- panel ---------------------------------------------------------------------

XiPanel::XiPanel(HWND hwnd) : m_hwnd(hwnd) {
    // Starts with the csDesert colours, matching m_scheme's initial value. If SchemeColors gives
    // nothing, m_look keeps its own defaults.
    if (const auto colors = panel::SchemeColors(panel::csDesert)) m_look.colors = *colors;
}

XiPanel* XiPanel::Create(HWND parent, int x, int y, int width, int height, int id) {
    HWND hwnd = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width, height,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                nullptr);
    return From(hwnd);
}

XiPanel* XiPanel::From(HWND window) { return Attached<XiPanel>(window, kPanelClass); }

void XiPanel::Invalidate() const { InvalidateRect(m_hwnd, nullptr, FALSE); }

void XiPanel::SetColors(int index, TColor value) {
    switch (index) {
    case 0: m_look.colors.face = value; break;
    case 1: m_look.colors.grad = value; break;
    case 2: m_look.colors.light = value; break;
    case 3: m_look.colors.dark = value; break;
    default: break;
    }
    // The scheme becomes csCustom even for an index that stores nothing, and the panel repaints
    // either way.
    m_scheme = panel::csCustom;
    Invalidate();
}

void XiPanel::SetColorScheme(panel::TColorScheme value) {
    m_scheme = value;
    // For a scheme that SchemeColors gives no colours for, only the scheme changes and the current
    // colours stay.
    if (const auto colors = panel::SchemeColors(value)) m_look.colors = *colors;
    Invalidate();
}

void XiPanel::SetFillDirection(panel::TFillDirection value) {
    m_look.direction = value;
    Invalidate();
}

void XiPanel::SetAlignment(panel::TAlignment value) {
    m_look.alignment = value;
    Invalidate();
}

void XiPanel::SetBevelInner(panel::TBevelCut value) {
    m_look.bevelInner = value;
    Invalidate();
}

void XiPanel::SetBevelOuter(panel::TBevelCut value) {
    m_look.bevelOuter = value;
    Invalidate();
}

void XiPanel::SetBevelWidth(int value) {
    // Widths below 1 are raised to 1, so 0 and -3 both give a one-pixel bevel.
    m_look.bevelWidth = std::max(value, 1);
    Invalidate();
}

void XiPanel::SetCaption(std::u16string value) {
    m_caption = std::move(value);
    Invalidate();
    // The caption is what screen readers hear only while no accessible name is set, so only then
    // is the name change announced.
    if (m_accessibleName.empty()) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void XiPanel::SetAccessibleName(std::u16string value) {
    m_accessibleName = std::move(value);
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void XiPanel::SetFont(HFONT font) {
    m_font = font;
    Invalidate();
}

void XiPanel::InvalidateLabel(const Label& label) const {
    // Label boxes are kept at 96 DPI. They are scaled to the window's DPI so only the label's own
    // area is repainted.
    const RECT box = Scaled(label.box, WindowDpi(m_hwnd));
    InvalidateRect(m_hwnd, &box, FALSE);
}

int XiPanel::AddLabel(const Label& label) {
    m_labels.push_back(label);
    InvalidateLabel(label);
    // The index is the label's position in m_labels. The class has no way to remove labels, so an
    // index stays valid for the panel's lifetime.
    return static_cast<int>(m_labels.size()) - 1;
}

void XiPanel::SetLabelText(int index, std::u16string text) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_labels.size()) return;
    Label& label = m_labels[static_cast<std::size_t>(index)];
    // Setting the same text again neither repaints nor raises a name-change event.
    if (label.text == text) return;
    label.text = std::move(text);
    InvalidateLabel(label);
    // Screen readers know the label as the panel's child index + 1, named by its text.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_hwnd, OBJID_CLIENT, index + 1);
}

void XiPanel::SizeLabelToText(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_labels.size()) return;
    Label& label = m_labels[static_cast<std::size_t>(index)];
    HDC dc = GetDC(m_hwnd);
    // A label without a font is measured with the stock GUI font.
    HGDIOBJ old = SelectObject(dc, label.font ? static_cast<HGDIOBJ>(label.font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT only measures: it widens and heightens `measured` to fit the text and draws
    // nothing.
    DrawTextW(dc, Wide(label.text), -1, &measured, DT_CALCRECT | DT_LEFT | DT_TOP);
    SelectObject(dc, old);
    ReleaseDC(m_hwnd, dc);
    const int width = measured.right - measured.left;
    const int height = measured.bottom - measured.top;
    int left = label.box.left;
    // A centred label keeps its centre. For example, with a box of 100..200 and text 60 wide, left
    // becomes 100 + (100 - 60) / 2 = 120, so the box is 120..180 with its centre still at 150.
    if (label.centred) left += (label.box.right - label.box.left - width) / 2;
    label.box = RECT{left, label.box.top, left + width, label.box.top + height};
    // The whole panel is invalidated because the old box may be larger than the new one and must
    // be repainted too.
    Invalidate();
}

void XiPanel::PaintCore(GdiCanvas& canvas) const {
    // Works on a copy so the caption and its colour can be filled in for each paint without
    // storing them in m_look. The caption colour follows the system window-text colour at every
    // paint.
    panel::PanelLook look = m_look;
    look.caption = m_caption;
    look.captionColor = ResolveSystemColor(clWindowText);
    panel::Paint(canvas, look, ResolveSystemColor);
}

// The labels over the face at the device's resolution: boxes and fonts scaled.
void XiPanel::DrawLabels(GdiCanvas& canvas, UINT dpi) const {
    for (const Label& label : m_labels) {
        // Labels with empty text draw nothing.
        if (label.text.empty()) continue;
        // Each label's font is scaled from 96 DPI to the target DPI, together with its box.
        canvas.SetFont(m_fonts.Get(label.font, static_cast<int>(dpi), kDesignDpi));
        SetTextColor(canvas.Dc(), ToColorRef(label.color));
        RECT box = Scaled(label.box, dpi);
        DrawTextW(canvas.Dc(), Wide(label.text), -1, &box,
                  (label.centred ? DT_CENTER : DT_LEFT) | DT_TOP | DT_NOCLIP | DT_EXPANDTABS);
    }
}

void XiPanel::Render(GdiCanvas& canvas) const {
    // Draws at 96 DPI without enlargement. The font is set again after the labels because
    // DrawLabels leaves the last label's font on the canvas.
    canvas.SetFont(m_font);
    PaintCore(canvas);
    DrawLabels(canvas, kDesignDpi);
    canvas.SetFont(m_font);
}

std::unique_ptr<GdiCanvas> XiPanel::Face(UINT dpi) const {
    const RECT client = ClientOf(m_hwnd);
    auto face = DrawFace(client.right, client.bottom, dpi, m_font, m_fonts, [this](GdiCanvas& c) { PaintCore(c); });
    // Labels are drawn after DrawFace returns, onto the possibly enlarged canvas. At 200 % they
    // come out at device resolution rather than as blocks.
    DrawLabels(*face, dpi);
    return face;
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_NCCREATE and after WM_NCDESTROY, so every use below
    // checks it.
    XiPanel* self = reinterpret_cast<XiPanel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        // The window owns the object from here on. The break lets DefWindowProc answer WM_NCCREATE
        // so that creation continues.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new XiPanel(hwnd)));
        break;
    case WM_NCDESTROY:
        // The user data is cleared before the delete, so From returns null for this window from
        // then on.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND: return 1;  // every pixel is painted by WM_PAINT
    case WM_PAINT:
        // Without an object, DefWindowProc validates the update region so WM_PAINT is not sent
        // again.
        if (!self) break;
        PaintWindow(hwnd, *self);
        return 0;
    case WM_SETFONT:
        if (self) self->SetFont(reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_GETOBJECT:
        // PanelObject returns 0 for objects it does not answer; those fall through to
        // DefWindowProc.
        if (const LRESULT object = PanelObject(hwnd, wParam, lParam)) return object;
        break;
    case WM_COMMAND:
        // The panel holds the controls; their notices are for the window.
        return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// --- button --------------------------------------------------------------------

XiButton::XiButton(HWND hwnd) : m_hwnd(hwnd) {}

XiButton* XiButton::Create(HWND parent, int x, int y, int width, int height, int id) {
    HWND hwnd = CreateWindowExW(0, kButtonClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    return From(hwnd);
}

XiButton* XiButton::From(HWND window) { return Attached<XiButton>(window, kButtonClass); }

void XiButton::Invalidate() const { InvalidateRect(m_hwnd, nullptr, FALSE); }

void XiButton::RepaintNow() {
    // The state is reported even for a hidden button. UpdateWindow paints synchronously, so the
    // new look is on screen before Click runs the handler.
    ReportState();
    if (!IsWindowVisible(m_hwnd)) return;
    InvalidateRect(m_hwnd, nullptr, FALSE);
    UpdateWindow(m_hwnd);
}

long XiButton::StateBits() const {
    // Bits are 1 enabled, 2 focused, 4 down, 8 hot and 16 default. For example, an enabled,
    // focused default button at rest gives 1 | 2 | 16 = 19.
    return (Enabled() ? 1 : 0) | (m_focused ? 2 : 0) | (m_input.state == button::bsDown ? 4 : 0) |
           (m_input.state == button::bsOver ? 8 : 0) | (m_default ? 16 : 0);
}

void XiButton::ReportState() {
    const long state = StateBits();
    // Only a change of these bits raises EVENT_OBJECT_STATECHANGE. m_reportedState starts at -1,
    // which no combination of the bits equals.
    if (state == m_reportedState) return;
    m_reportedState = state;
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, m_hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void XiButton::SetDefault(bool value) {
    m_default = value;
    ReportState();
}

// PostMessageW fails when the window is gone or its queue is full.
bool XiButton::PressLater() const { return PostMessageW(m_hwnd, kPressLater, 0, 0) != FALSE; }

TColor XiButton::Color(int index) const {
    // An out-of-range index reads as clBlack.
    if (index < 0 || index >= button::ColorCount) return clBlack;
    return m_colors[static_cast<std::size_t>(index)];
}

void XiButton::SetColors(int index, TColor value) {
    if (index >= 0 && index < button::ColorCount) m_colors[static_cast<std::size_t>(index)] = value;
    // As with the panel, the scheme becomes csCustom even when the index stores nothing.
    m_scheme = button::csCustom;
    Invalidate();
}

void XiButton::SetColorScheme(button::TColorScheme value) {
    m_scheme = value;
    // m_gradient changes only when ApplyScheme returns a value. Otherwise the scheme's choice
    // leaves the gradient setting as it was.
    if (const auto gradient = button::ApplyScheme(m_colors, value)) m_gradient = *gradient;
    Invalidate();
}

void XiButton::SetCtl3D(bool value) {
    m_ctl3D = value;
    Invalidate();
}

void XiButton::SetLayout(button::TButtonLayout value) {
    m_layout = value;
    Invalidate();
}

void XiButton::SetSpacing(int value) {
    m_spacing = value;
    Invalidate();
}

void XiButton::SetTransparentGlyph(bool value) {
    m_transparentGlyph = value;
    Invalidate();
}

void XiButton::SetGradient(bool value) {
    m_gradient = value;
    Invalidate();
}

void XiButton::SetCaption(std::u16string value) {
    m_caption = std::move(value);
    // Keeps the window text equal to the caption, including its '&', for anything that reads the
    // window's title.
    SetWindowTextW(m_hwnd, Wide(m_caption));
    Invalidate();
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void XiButton::SetFont(HFONT font) {
    m_font = font;
    Invalidate();
}

// Draws at 96 DPI through the same core as Face, without enlargement.
void XiButton::Render(GdiCanvas& canvas) const {
    canvas.SetFont(m_font);
    PaintCore(canvas);
}

std::unique_ptr<GdiCanvas> XiButton::Face(UINT dpi) const {
    const RECT client = ClientOf(m_hwnd);
    return DrawFace(client.right, client.bottom, dpi, m_font, m_fonts, [this](GdiCanvas& c) { PaintCore(c); });
}

void XiButton::PaintCore(GdiCanvas& canvas) const {
    // The look is rebuilt from the current fields at every paint, so a property change needs only
    // an invalidation.
    button::ButtonLook look;
    look.colors = m_colors;
    look.enabled = Enabled();
    look.state = m_input.state;
    look.focused = m_focused;
    look.gradient = m_gradient;
    look.ctl3D = m_ctl3D;
    look.layout = m_layout;
    look.spacing = m_spacing;
    look.transparentGlyph = m_transparentGlyph;
    look.caption = m_caption;
    button::Paint(canvas, look, ResolveSystemColor);
}

void XiButton::Click() {
    // The normal look is painted before the handler runs, since the handler may open a modal
    // window or destroy the button.
    m_input.BackToNormal();
    RepaintNow();
    if (m_onClick) m_onClick();
}

bool XiButton::DialogKey(WPARAM key) {
    const bool enter = key == VK_RETURN;
    const bool escape = key == VK_ESCAPE;
    // GetKeyState is negative while a key is down. `plain` therefore means none of Shift, Ctrl or
    // Alt is held.
    const bool plain = GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
    const bool canFocus = IsWindowVisible(m_hwnd) && Enabled();
    // Enter on the focused button, or Escape on a cancel button, is taken only without modifiers
    // and only while the button is visible and enabled.
    if (((enter && m_focused) || (escape && m_cancel)) && plain && canFocus) {
        Click();
        return true;
    }
    // A default button takes Enter even with modifiers held. Ctrl+Enter on a focused button that
    // is not the default is refused here but still clicks the default.
    if (m_default && enter && canFocus) {
        Click();
        return true;
    }
    return false;
}

bool XiButton::DialogChar(wchar_t ch) {
    // Disabled buttons ignore accelerators. MatchesAccelerator checks the character against the
    // caption.
    if (!Enabled() || !button::MatchesAccelerator(m_caption, static_cast<char16_t>(ch))) return false;
    Click();
    return true;
}

void XiButton::MouseEnter() {
    // With hot tracking off, entering the button changes neither the look nor the reported state.
    if (!m_hotTrack) return;
    m_input.PointerEntered();
    RepaintNow();
}

void XiButton::MouseLeave() {
    m_input.BackToNormal();
    RepaintNow();
}

// Follows the pointer in and out of the button.
void XiButton::PointerAt(int x, int y) {
    RECT client;
    GetClientRect(m_hwnd, &client);
    // Client coordinates with right and bottom exclusive: on a 75-pixel-wide button, x = 75 is
    // already outside.
    const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
    // Only a crossing of the edge does anything. Further moves inside or outside return here.
    if (inside == m_pointerInside) return;
    m_pointerInside = inside;
    if (inside) {
        // TME_LEAVE delivers one WM_MOUSELEAVE per request, so it is requested again on every
        // entry.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hwnd, 0};
        TrackMouseEvent(&track);
        MouseEnter();
    } else {
        MouseLeave();
    }
}

LRESULT XiButton::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // These coordinates mean something only for mouse messages, though they are computed for every
    // message.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    // The creation state is recorded without an event, so the first event reports a real change.
    case WM_CREATE: m_reportedState = StateBits(); break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintWindow(m_hwnd, *this); return 0;
    case WM_SETFONT: SetFont(reinterpret_cast<HFONT>(wParam)); return 0;
    case WM_ENABLE:
        Invalidate();
        ReportState();
        return 0;
    case WM_GETOBJECT:
        if (const LRESULT object = ButtonObject(m_hwnd, wParam, lParam)) return object;
        break;
    case kPressLater:
        // Checked again on delivery because the button may have been disabled or hidden since the
        // message was posted.
        if (Enabled() && IsWindowVisible(m_hwnd)) Click();
        return 0;
    case WM_MOUSEMOVE: PointerAt(x, y); return 0;
    case WM_MOUSELEAVE:
        // While the button is held the capture reports the pointer; otherwise it left.
        if (GetCapture() != m_hwnd && m_pointerInside) {
            m_pointerInside = false;
            MouseLeave();
        }
        return 0;
    case WM_LBUTTONDOWN:
        // The capture keeps WM_LBUTTONUP coming to the button even when the pointer is released
        // outside it.
        SetCapture(m_hwnd);
        m_clickArmed = true;
        m_input.MousePressed();
        // Only buttons with WS_TABSTOP take the focus when clicked.
        if (GetWindowLongW(m_hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(m_hwnd);
        RepaintNow();
        return 0;
    case WM_LBUTTONUP: {
        const bool armed = m_clickArmed;
        // Cleared before Click, so a mouse-up during a modal loop run by the handler cannot click
        // a second time.
        m_clickArmed = false;
        if (GetCapture() == m_hwnd) ReleaseCapture();
        RECT client;
        GetClientRect(m_hwnd, &client);
        // The click comes first, then the mouse-up: with the pointer still over
        // the button the look ends hot, not normal.
        if (armed && button::InputState::ClickPoint(x, y, client.right, client.bottom)) Click();
        // The click handler may have destroyed the window and this object with it. In that case no
        // member is touched.
        if (!IsWindow(m_hwnd)) return 0;
        m_input.MouseReleased(x, y, client.right, client.bottom, m_hotTrack);
        RepaintNow();
        return 0;
    }
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. The press is dropped only when another window
        // takes it while the button is held.
        if (reinterpret_cast<HWND>(lParam) != m_hwnd && m_input.mousePressed) {
            // Capture taken away while held (another window, a message box): no click.
            m_input.mousePressed = false;
            m_clickArmed = false;
            m_input.BackToNormal();
            RepaintNow();
        }
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        RepaintNow();
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        m_input.BackToNormal();
        RepaintNow();
        return 0;
    case WM_KEYDOWN:
        // Space shows the pressed look and clicks on key-up. Enter clicks at once, but only when
        // PreTranslateDialogKey left the key to the button.
        if (wParam == VK_SPACE) {
            m_input.SpacePressed();
            RepaintNow();
        } else if (wParam == VK_RETURN) {
            Click();
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            m_input.BackToNormal();
            RepaintNow();
            Click();
        }
        return 0;
    // DLGC_WANTCHARS asks dialog managers to send characters to the button instead of treating
    // them as mnemonics.
    case WM_GETDLGCODE: return DLGC_BUTTON | DLGC_WANTCHARS;
    default: break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    XiButton* self = reinterpret_cast<XiButton*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Same ownership scheme as the panel. Once the object exists, every other message goes to
    // Handle.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new XiButton(hwnd)));
    } else if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete self;
    } else if (self) {
        return self->Handle(message, wParam, lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// --- the window's keys ------------------------------------------------------------

namespace {

struct ButtonSearch {
    HWND root;
    // Holds the buttons in the order they are offered keys: the focused button first, then the
    // others in EnumChildWindows order.
    XiButton* focused;  // offered first, so not collected again
    std::vector<XiButton*> buttons;
};

BOOL CALLBACK CollectButton(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<ButtonSearch*>(param);
    // Only buttons under `root` are collected, and the focused button is skipped because it is
    // already in the list.
    if (XiButton* b = XiButton::From(child); b && b != search->focused && GetAncestor(child, GA_ROOT) == search->root)
        search->buttons.push_back(b);
    return TRUE;
}

}  // namespace

bool PreTranslateDialogKey(const MSG& message) {
    // Only key-downs of Enter or Escape, WM_SYSCHAR (a character typed with Alt) and WM_CHAR are
    // considered. All other messages are left to dispatch.
    const bool key = message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE);
    const bool sysChar = message.message == WM_SYSCHAR;
    const bool character = message.message == WM_CHAR;
    if (!key && !sysChar && !character) return false;
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (!root) return false;

    XiButton* focused = XiButton::From(GetFocus());
    // A focused button in another top-level window is not treated as focused here.
    if (focused && GetAncestor(focused->Handle(), GA_ROOT) != root) focused = nullptr;
    ButtonSearch search{root, focused, {}};
    // Putting the focused button first gives it Enter before the default button. With A focused
    // and B the default, Enter clicks only A.
    if (focused) search.buttons.push_back(focused);
    EnumChildWindows(root, CollectButton, reinterpret_cast<LPARAM>(&search));
    if (search.buttons.empty()) return false;

    if (key) {
        for (XiButton* b : search.buttons)
            if (b->DialogKey(message.wParam)) return true;
        return false;
    }
    // A character is an accelerator when Alt is held or when the focus is on a
    // control that takes no text (a button, or nothing).
    if (character && GetFocus() && !focused) return false;
    const auto ch = static_cast<wchar_t>(message.wParam);
    // Control characters and the space never act as accelerators, so the WM_CHAR for Enter, Escape
    // or Tab goes on as usual.
    if (ch <= L' ') return false;
    for (XiButton* b : search.buttons)
        if (IsWindowVisible(b->Handle()) && b->DialogChar(ch)) return true;
    return false;
}

}  // namespace Xi::win
