// The shape of a window layout as ui_layout.py writes it out of a .ui file for
// the Win32 front end (FormLayouts.h, generated at build time).
#pragma once

#include "ButtonDraw.h"
#include "PanelDraw.h"
#include "XiColor.h"

#include <vector>

namespace Layouts {

struct Font {
    const char16_t* family = nullptr;  // null: the parent's font
    int pixelHeight = 0;               // character height in pixels at 96 dots per inch
    bool bold = false;
};

// A property value as the layout stores it: a number (also enumerations and
// booleans) or a text.
struct Value {
    long long number = 0;
    const char16_t* text = nullptr;
    static constexpr Value Number(long long n) { return Value{n, nullptr}; }
    static constexpr Value Text(const char16_t* t) { return Value{0, t}; }
};

struct Property {
    const char* name;
    Value value;
};

enum class Kind { Panel, Button, Label };

struct Geometry {
    int x, y, width, height;
};

struct Control {
    Kind kind;
    const char* name;
    const char* container;  // the form's or another control's name
    Geometry geometry;
    bool fillsContainer;    // laid out over the container's whole client area
    Font font;
    Xi::Argb textColor;     // 0: the window system's text colour
    const char16_t* text;   // a label's text
    bool centred;           // a label's text centred in its box
    std::vector<Property> properties;  // in the order they are restored
};

struct Form {
    const char* name;
    int clientWidth, clientHeight;
    const char16_t* title;
    Font font;
    std::vector<Control> controls;  // containers before what they hold
};

}  // namespace Layouts
