// The faces both front ends must draw alike — the main window's panel, the
// status window's panel and the install button in each of its looks — painted
// through any canvas, and a pixel comparison that leaves out where text went.
#pragma once

#include "ButtonDraw.h"
#include "Canvas.h"
#include "PanelDraw.h"

#include <functional>
#include <string>
#include <vector>

namespace xitest {

// Plain colours as they are; these faces use no window-system colour.
inline Xi::Argb PlainOnly(TColor c) { return Xi::IsSystemColor(c) ? 0xFF000000u : Xi::PlainToRgb(c); }

struct FaceCase {
    std::string name;
    int width;
    int height;
    std::function<void(Xi::Canvas&)> paint;
};

inline std::vector<FaceCase> WindowFaces() {
    std::vector<FaceCase> cases;
    auto panel = [](TColor face, TColor grad) {
        return [face, grad](Xi::Canvas& canvas) {
            Xi::panel::PanelLook look;
            look.colors = {face, grad, clBlack, clBlack};
            look.direction = Xi::panel::fdVertical;
            Xi::panel::Paint(canvas, look, PlainOnly);
        };
    };
    cases.push_back({"main panel", 379, 211, panel(clBlack, clRed)});
    cases.push_back({"status panel", 314, 94, panel(clRed, clBlack)});

    struct Look {
        const char* name;
        bool enabled;
        Xi::button::TBtnState state;
        bool focused;
    };
    const Look looks[] = {
        {"normal", true, Xi::button::bsNormal, false},
        {"hover", true, Xi::button::bsOver, false},
        {"pressed", true, Xi::button::bsDown, true},
        {"focused", true, Xi::button::bsNormal, true},
        {"disabled", false, Xi::button::bsNormal, false},
    };
    for (const Look& l : looks) {
        cases.push_back({std::string("install button, ") + l.name, 185, 73, [l](Xi::Canvas& canvas) {
                             Xi::button::ButtonLook look;
                             look.colors = Xi::button::NewButtonColors();
                             look.gradient = *Xi::button::ApplyScheme(look.colors, Xi::button::csNeoSilver);
                             look.enabled = l.enabled;
                             look.state = l.state;
                             look.focused = l.focused;
                             look.caption = u"Install Update";
                             Xi::button::Paint(canvas, look, PlainOnly);
                         }});
    }
    return cases;
}

// Passes every call on to `inner` and keeps the rectangles text went into.
class TextRecorder : public Xi::Canvas {
public:
    explicit TextRecorder(Xi::Canvas& inner) : m_inner(inner) {}
    const std::vector<Xi::Rect>& TextRects() const { return m_rects; }

    int Width() const override { return m_inner.Width(); }
    int Height() const override { return m_inner.Height(); }
    void SetPenColor(Xi::Argb c) override { m_inner.SetPenColor(c); }
    void MoveTo(int x, int y) override { m_inner.MoveTo(x, y); }
    void LineTo(int x, int y) override { m_inner.LineTo(x, y); }
    void FillRect(const Xi::Rect& r, Xi::Argb c) override { m_inner.FillRect(r, c); }
    void FrameRect(const Xi::Rect& r, Xi::Argb c) override { m_inner.FrameRect(r, c); }
    void SetPixel(int x, int y, Xi::Argb c) override { m_inner.SetPixel(x, y, c); }
    Xi::Argb Pixel(int x, int y) const override { return m_inner.Pixel(x, y); }
    void SetClip(const Xi::Rect& r) override { m_inner.SetClip(r); }
    Xi::Rect Clip() const override { return m_inner.Clip(); }
    int TextWidth(std::u16string_view t) override { return m_inner.TextWidth(t); }
    int TextHeight(std::u16string_view t) override { return m_inner.TextHeight(t); }
    int FontHeight() override { return m_inner.FontHeight(); }
    void DrawTextAt(int x, int y, std::u16string_view t, Xi::Argb c) override {
        m_rects.push_back({x, y, x + m_inner.TextWidth(t), y + m_inner.TextHeight(t)});
        m_inner.DrawTextAt(x, y, t, c);
    }
    void DrawCaption(const Xi::Rect& box, std::u16string_view t, Xi::Argb c) override {
        m_rects.push_back(box);
        m_inner.DrawCaption(box, t, c);
    }

private:
    Xi::Canvas& m_inner;
    std::vector<Xi::Rect> m_rects;
};

// Text may reach a pixel or two past its measured box (overhangs, the
// accelerator's underline): that margin is left out of the comparison too.
inline bool InText(const std::vector<Xi::Rect>& rects, int x, int y, int margin = 2) {
    for (const Xi::Rect& r : rects)
        if (Xi::Rect{r.left - margin, r.top - margin, r.right + margin, r.bottom + margin}.Contains(x, y)) return true;
    return false;
}

struct PixelDiff {
    int x = -1, y = -1;
    Xi::Argb a = 0, b = 0;
    int count = 0;  // pixels that differ; the first one is (x, y)
};

// RGB of `a` and `b` compared at every pixel outside `text`.
inline PixelDiff CompareOutsideText(const Xi::Canvas& a, const Xi::Canvas& b, const std::vector<Xi::Rect>& text) {
    PixelDiff d;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            if (InText(text, x, y)) continue;
            const Xi::Argb pa = a.Pixel(x, y) & 0xFFFFFFu;
            const Xi::Argb pb = b.Pixel(x, y) & 0xFFFFFFu;
            if (pa == pb) continue;
            if (d.count++ == 0) d = {x, y, pa, pb, 1};
        }
    return d;
}

}  // namespace xitest
