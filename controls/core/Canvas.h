// The drawing surface the gradient controls paint on, whatever the toolkit:
// pixel pens and fills with the window system's line rules, and text in the
// host's current font.
#pragma once

#include "XiColor.h"

#include <algorithm>
#include <string_view>

namespace Xi {

// A half-open rectangle: columns [left, right), rows [top, bottom).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    Rect Intersected(const Rect& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    virtual void SetPenColor(Argb color) = 0;
    virtual void MoveTo(int x, int y) = 0;
    // A line from the pen position to (x, y), one pixel wide: its start drawn,
    // its end not, in whichever direction it runs (a zero-length line draws
    // nothing); the pen ends at (x, y).
    virtual void LineTo(int x, int y) = 0;
    // Fills the half-open rectangle.
    virtual void FillRect(const Rect& r, Argb color) = 0;
    // One-pixel outline of the half-open rectangle: columns left and right - 1,
    // rows top and bottom - 1.
    virtual void FrameRect(const Rect& r, Argb color) = 0;
    virtual void SetPixel(int x, int y, Argb color) = 0;
    // The pixel as drawn so far; 0 outside the surface.
    virtual Argb Pixel(int x, int y) const = 0;

    // Drawing stays inside this rectangle (and the surface); the whole surface by default.
    virtual void SetClip(const Rect& clip) = 0;
    virtual Rect Clip() const = 0;

    // Text in the font the host gave the canvas, UTF-16.
    // Advance width of `text` taken literally ('&' counts as a character).
    virtual int TextWidth(std::u16string_view text) = 0;
    // Height of `text` laid out as one line.
    virtual int TextHeight(std::u16string_view text) = 0;
    // Height of the font's character cell, whatever the text.
    virtual int FontHeight() = 0;
    // `text` literally ('&' drawn as it is) with its line's top-left at (x, y), no background.
    virtual void DrawTextAt(int x, int y, std::u16string_view text, Argb color) = 0;
    // A caption in `box` from its top-left corner, no background, not clipped to
    // the box: a single '&' underlines the next character and "&&" draws '&'.
    virtual void DrawCaption(const Rect& box, std::u16string_view caption, Argb color) = 0;
};

}  // namespace Xi
