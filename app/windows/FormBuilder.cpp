/*
 * Turns a Layouts::Form into live controls. BuiltForm walks the controls in their stored order and
 * finds each one's container among the windows already made. It creates gradient panels and
 * buttons as child windows, or adds labels to the panel they sit on, and applies stored properties
 * by name through the SetProperty overloads. Handles and label references are kept by name for
 * lookup, and created fonts are kept for deletion. On a DPI or size change the windows are placed
 * again from the same 96-DPI geometry.
 */
#include "FormBuilder.h"

#include <array>
#include <stdexcept>

namespace Forms {

namespace {

// The 25 colour properties of the button in index order.
const std::array<std::string, Xi::button::ColorCount> kButtonColorNames = [] {
    // Four prefixes by six suffixes fill the names in prefix-major order, so index 7 is
    // "OverColorGrad" (1 × 6 + 1).
    std::array<std::string, Xi::button::ColorCount> names;
    const char* prefixes[] = {"Color", "OverColor", "DownColor", "DisabledColor"};
    const char* suffixes[] = {"Face", "Grad", "Dark", "Light", "Border", "Text"};
    std::size_t i = 0;
    for (const char* p : prefixes)
        for (const char* s : suffixes) names[i++] = std::string(p) + s;
    // The focus-rectangle colour lies outside the prefix-by-suffix grid and is named at its own
    // index.
    names[Xi::button::ciColorFocusRect] = "ColorFocusRect";
    return names;
}();

// A colour is the low 32 bits of the stored number; any non-zero number is true; a null text gives
// an empty string.
TColor AsColor(const Layouts::Value& v) { return static_cast<TColor>(static_cast<std::uint32_t>(v.number)); }
bool AsBool(const Layouts::Value& v) { return v.number != 0; }
std::u16string AsText(const Layouts::Value& v) { return v.text ? std::u16string(v.text) : std::u16string(); }

}  // namespace

bool SetProperty(Xi::win::XiPanel& panel, std::string_view name, const Layouts::Value& value) {
    using namespace Xi::panel;
    // The SetColors index is the position in this list, so Light is 2 and Dark 3, an order unlike
    // the button's suffixes.
    const char* colors[] = {"ColorFace", "ColorGrad", "ColorLight", "ColorDark"};
    for (int i = 0; i < 4; ++i)
        if (name == colors[i]) return panel.SetColors(i, AsColor(value)), true;
    if (name == "ColorScheme") return panel.SetColorScheme(static_cast<TColorScheme>(value.number)), true;
    if (name == "FillDirection") return panel.SetFillDirection(static_cast<TFillDirection>(value.number)), true;
    if (name == "Alignment") return panel.SetAlignment(static_cast<TAlignment>(value.number)), true;
    if (name == "BevelInner") return panel.SetBevelInner(static_cast<TBevelCut>(value.number)), true;
    if (name == "BevelOuter") return panel.SetBevelOuter(static_cast<TBevelCut>(value.number)), true;
    if (name == "BevelWidth") return panel.SetBevelWidth(static_cast<int>(value.number)), true;
    if (name == "Caption") return panel.SetCaption(AsText(value)), true;
    // BuiltForm ignores this result, so a property name the control lacks is skipped without
    // notice.
    return false;
}

bool SetProperty(Xi::win::XiButton& button, std::string_view name, const Layouts::Value& value) {
    using namespace Xi::button;
    // A colour name maps to its index in kButtonColorNames; all of these names are tried before
    // the other properties.
    for (int i = 0; i < ColorCount; ++i)
        if (name == kButtonColorNames[static_cast<std::size_t>(i)]) return button.SetColors(i, AsColor(value)), true;
    if (name == "ColorScheme") return button.SetColorScheme(static_cast<TColorScheme>(value.number)), true;
    if (name == "Ctl3D") return button.SetCtl3D(AsBool(value)), true;
    if (name == "Layout") return button.SetLayout(static_cast<TButtonLayout>(value.number)), true;
    if (name == "Spacing") return button.SetSpacing(static_cast<int>(value.number)), true;
    if (name == "TransparentGlyph") return button.SetTransparentGlyph(AsBool(value)), true;
    if (name == "Gradient") return button.SetGradient(AsBool(value)), true;
    if (name == "HotTrack") return button.SetHotTrack(AsBool(value)), true;
    if (name == "Cancel") return button.SetCancel(AsBool(value)), true;
    if (name == "Default") return button.SetDefault(AsBool(value)), true;
    if (name == "ModalResult") return button.SetModalResult(static_cast<int>(value.number)), true;
    if (name == "Caption") return button.SetCaption(AsText(value)), true;
    return false;
}

HFONT CreateLayoutFont(const Layouts::Font& font) {
    // The negative height asks GDI for that character height, not cell height; the UTF-16 family
    // is passed as wchar_t.
    return CreateFontW(-font.pixelHeight, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       reinterpret_cast<const wchar_t*>(font.family));
}

HFONT BuiltForm::FontFor(const Layouts::Font& own, HFONT inherited) {
    // A control with no family of its own, or with a non-positive height, takes its container's
    // font. A font that cannot be created falls back the same way. Only created fonts go into
    // fonts_.
    if (!own.family || own.pixelHeight <= 0) return inherited;
    HFONT font = CreateLayoutFont(own);
    if (!font) return inherited;
    fonts_.push_back(font);
    return font;
}

BuiltForm::BuiltForm(HWND window, const Layouts::Form& form)
    : window_(window), form_(form), dpi_(Xi::win::WindowDpi(window)) {
    // Each name's effective font is recorded, so inheritance reaches any depth of nesting.
    std::map<std::string, HFONT> fontOf;
    fontOf[form.name] = FontFor(form.font, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    windows_[form.name] = window;
    // Child ids start at 100 and rise by one per panel or button; labels take none.
    int id = 100;
    for (const Layouts::Control& c : form.controls) {
        // Only windows already made can contain a control, so containers must come first; a
        // label's name is never in windows_, so nothing can sit in a label.
        const auto container = windows_.find(c.container);
        if (container == windows_.end())
            throw std::runtime_error(std::string("layout: ") + c.name + " sits in unknown " + c.container);
        const HFONT font = FontFor(c.font, fontOf[c.container]);
        fontOf[c.name] = font;
        // Labels keep the 96-DPI box (their panel scales it); windows stand at the window's DPI.
        const RECT logical{c.geometry.x, c.geometry.y, c.geometry.x + c.geometry.width,
                           c.geometry.y + c.geometry.height};
        // A control that fills its container ignores its stored geometry and takes the container's
        // whole client area.
        RECT box = Xi::win::Scaled(logical, dpi_);
        if (c.fillsContainer) GetClientRect(container->second, &box);
        switch (c.kind) {
        case Layouts::Kind::Panel: {
            auto* panel = Xi::win::XiPanel::Create(container->second, box.left, box.top, box.right - box.left,
                                                   box.bottom - box.top, id++);
            if (!panel) throw std::runtime_error(std::string("cannot create ") + c.name);
            panel->SetFont(font);
            for (const Layouts::Property& p : c.properties) SetProperty(*panel, p.name, p.value);
            windows_[c.name] = panel->Handle();
            break;
        }
        case Layouts::Kind::Button: {
            auto* button = Xi::win::XiButton::Create(container->second, box.left, box.top, box.right - box.left,
                                                     box.bottom - box.top, id++);
            if (!button) throw std::runtime_error(std::string("cannot create ") + c.name);
            button->SetFont(font);
            for (const Layouts::Property& p : c.properties) SetProperty(*button, p.name, p.value);
            windows_[c.name] = button->Handle();
            break;
        }
        case Layouts::Kind::Label: {
            // A label is drawn by its panel, found from the container's handle, and it keeps the
            // unscaled logical box.
            auto* panel = Xi::win::XiPanel::From(container->second);
            if (!panel) throw std::runtime_error(std::string("layout: label ") + c.name + " is not on a panel");
            // A textColor of 0 selects the system window-text colour, resolved at build time.
            const Xi::Argb color = c.textColor ? c.textColor : Xi::win::ResolveSystemColor(clWindowText);
            const int index = panel->AddLabel({logical, c.text ? std::u16string(c.text) : std::u16string(), font, color,
                                               c.centred});
            // The index AddLabel returns is what Label() later hands out together with the panel.
            labels_[c.name] = LabelRef{panel, index};
            break;
        }
        }
    }
}

// Only fonts made by FontFor are deleted; the stock font and inherited handles never enter fonts_.
BuiltForm::~BuiltForm() {
    // The controls go with the window; the fonts are ours.
    for (HFONT font : fonts_) DeleteObject(font);
}

Xi::win::XiPanel* BuiltForm::Panel(const std::string& name) const {
    const auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : Xi::win::XiPanel::From(it->second);
}

Xi::win::XiButton* BuiltForm::Button(const std::string& name) const {
    const auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : Xi::win::XiButton::From(it->second);
}

// An unknown name gives a LabelRef with a null panel and index -1.
BuiltForm::LabelRef BuiltForm::Label(const std::string& name) const {
    const auto it = labels_.find(name);
    return it == labels_.end() ? LabelRef{} : it->second;
}

void BuiltForm::SetDpi(UINT dpi) {
    dpi_ = dpi;
    for (const Layouts::Control& c : form_.controls) {
        const auto self = windows_.find(c.name);
        // Labels are left to their panel's scaling, and filling controls to the Relayout that
        // follows.
        if (c.fillsContainer || c.kind == Layouts::Kind::Label || self == windows_.end()) continue;
        const RECT box = Xi::win::Scaled(
            RECT{c.geometry.x, c.geometry.y, c.geometry.x + c.geometry.width, c.geometry.y + c.geometry.height}, dpi);
        MoveWindow(self->second, box.left, box.top, box.right - box.left, box.bottom - box.top, TRUE);
    }
    // Run after the moves, so filling controls take their containers' new client areas.
    Relayout();
    // RDW_ALLCHILDREN repaints every control, so fonts and labels are drawn for the new DPI.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void BuiltForm::Relayout() {
    for (const Layouts::Control& c : form_.controls) {
        // Each filling control is stretched from 0,0 over its container's client area, in list
        // order, so a container is sized before the control that fills it.
        if (!c.fillsContainer) continue;
        const auto self = windows_.find(c.name);
        const auto container = windows_.find(c.container);
        if (self == windows_.end() || container == windows_.end()) continue;
        RECT client;
        GetClientRect(container->second, &client);
        MoveWindow(self->second, 0, 0, client.right, client.bottom, TRUE);
    }
}

}  // namespace Forms
