// The Win32 window classes of the gradient controls: what they paint is the
// core's face, and the button answers the mouse, the keyboard, Enter/Escape
// and its accelerator as the Qt button does.
#include "FaceCases.h"
#include "GdiCanvas.h"
#include "HostFixture.h"
#include "RasterCanvas.h"
#include "XiWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the button by sending its messages directly. SendMessageW runs the window procedure
// before returning, so State() can be checked on the next line.
class XiWindows : public wintest::HostFixture {
protected:
    void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        SendMessageW(button->Handle(), message, wParam, lParam);
    }
    // Packs client coordinates into the low and high words of lParam, the way mouse messages carry
    // them.
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
};

}  // namespace

// The panel's colour slots and the button's scheme are set before rendering. Each render is then
// compared with the core face of the same name from WindowFaces.
TEST_F(XiWindows, ThePanelAndTheButtonPaintTheCoresFaces) {
    panel->SetColors(0, clBlack);
    panel->SetColors(1, clRed);
    panel->SetColors(2, clBlack);
    panel->SetColors(3, clBlack);
    button->SetColorScheme(Xi::button::csNeoSilver);
    const auto faces = xitest::WindowFaces();
    struct Pair {
        const char* face;
        std::function<void(Xi::GdiCanvas&)> render;
        int w, h;
    };
    // Each size equals the window the fixture made: 379×211 for the panel and 185×73 for the
    // button.
    const Pair pairs[] = {
        {"main panel", [&](Xi::GdiCanvas& c) { panel->Render(c); }, 379, 211},
        {"install button, normal", [&](Xi::GdiCanvas& c) { button->Render(c); }, 185, 73},
    };
    for (const Pair& p : pairs) {
        const auto face = std::find_if(faces.begin(), faces.end(), [&](const auto& f) { return f.name == p.face; });
        ASSERT_NE(face, faces.end());
        std::vector<Xi::Argb> pixels(static_cast<std::size_t>(p.w) * p.h);
        Xi::RasterCanvas expected(pixels.data(), p.w, p.h, p.w);
        face->paint(expected);
        Xi::GdiCanvas drawn(p.w, p.h);
        p.render(drawn);
        // Pixels inside the rectangles where the GDI canvas drew text are left out. d.count is the
        // number of differing pixels, and d.x, d.y give the first of them.
        const xitest::PixelDiff d = xitest::CompareOutsideText(expected, drawn, drawn.TextRects());
        EXPECT_EQ(d.count, 0) << p.face << ": first at " << d.x << "," << d.y;
    }
}

TEST_F(XiWindows, AMouseClickGoesThroughDownAndClicksOnReleaseInside) {
    // The move comes first so the button is in bsOver before it is pressed.
    Send(WM_MOUSEMOVE, 0, At(10, 10));
    EXPECT_EQ(button->State(), Xi::button::bsOver);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    EXPECT_EQ(button->State(), Xi::button::bsDown);
    // The press captures the mouse, so moves outside the button, like x = -5, still reach it.
    EXPECT_EQ(GetCapture(), button->Handle());
    // Out of the button while held: normal look; back in: pressed again.
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(-5, 10));
    EXPECT_EQ(button->State(), Xi::button::bsNormal);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(20, 20));
    EXPECT_EQ(button->State(), Xi::button::bsDown);
    // A release inside clicks once, leaves the hover look because the pointer is still over the
    // button, and releases the capture.
    Send(WM_LBUTTONUP, 0, At(20, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->State(), Xi::button::bsOver);
    EXPECT_NE(GetCapture(), button->Handle());

    // Released outside: no click.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    // x = 500 lies past the button's 185-pixel width, so this release does not click.
    Send(WM_LBUTTONUP, 0, At(500, 10));
    EXPECT_EQ(clicks, 1);
}

TEST_F(XiWindows, SpaceClicksOnReleaseAndEnterAtOnce) {
    // Space presses on key down and clicks on key up. Enter clicks on key down alone; no key up is
    // sent for it.
    Send(WM_KEYDOWN, VK_SPACE);
    EXPECT_EQ(button->State(), Xi::button::bsDown);
    EXPECT_EQ(clicks, 0);
    Send(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->State(), Xi::button::bsNormal);
    Send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(clicks, 2);
}

TEST_F(XiWindows, TheWindowOffersEnterEscapeAndTheAcceleratorToItsButtons) {
    struct Case {
        const char* what;
        bool isDefault, isCancel;
        UINT message;
        WPARAM key;
        bool takes;
    };
    // The message is addressed to the host, not the button. PreTranslateDialogKey reports whether
    // one of the host's buttons took it, and taking means exactly one click. Enter needs a default
    // button and Escape a cancel button. Alt+letter matches the caption's accelerator, "I" from
    // "&Install Update", in either case, so 'x' matches nothing.
    const Case cases[] = {
        {"Enter, not default", false, false, WM_KEYDOWN, VK_RETURN, false},
        {"Enter, default", true, false, WM_KEYDOWN, VK_RETURN, true},
        {"Escape, not cancel", false, false, WM_KEYDOWN, VK_ESCAPE, false},
        {"Escape, cancel", false, true, WM_KEYDOWN, VK_ESCAPE, true},
        {"Alt+i", false, false, WM_SYSCHAR, L'i', true},
        {"Alt+I", false, false, WM_SYSCHAR, L'I', true},
        {"Alt+x", false, false, WM_SYSCHAR, L'x', false},
    };
    for (const Case& c : cases) {
        // Both flags are set in every case, so a flag from an earlier case never carries over.
        button->SetDefault(c.isDefault);
        button->SetCancel(c.isCancel);
        const int before = clicks;
        MSG msg{host, c.message, c.key, 0, 0, {}};
        EXPECT_EQ(Xi::win::PreTranslateDialogKey(msg), c.takes) << c.what;
        EXPECT_EQ(clicks - before, c.takes ? 1 : 0) << c.what;
    }
    // A disabled button takes nothing.
    EnableWindow(button->Handle(), FALSE);
    // The button is made default only after being disabled, so Enter would reach it if it weren't
    // disabled.
    button->SetDefault(true);
    MSG enter{host, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_FALSE(Xi::win::PreTranslateDialogKey(enter));
}

TEST_F(XiWindows, FocusShowsTheFocusRectangleAndLosingItEndsThePress) {
    SetFocus(button->Handle());
    Send(WM_SETFOCUS);
    EXPECT_TRUE(button->Focused());
    Send(WM_KEYDOWN, VK_SPACE);
    Send(WM_KILLFOCUS);
    EXPECT_FALSE(button->Focused());
    EXPECT_EQ(button->State(), Xi::button::bsNormal);
}

TEST_F(XiWindows, PanelLabelsAreDrawnOnTheGradientAndFollowTheirText) {
    // Non-antialiased text leaves no blended edge pixels, so the white count follows the text
    // alone.
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Microsoft Sans Serif");
    // A red-to-black gradient has no white pixels, so the label with empty text gives a count of
    // 0.
    panel->SetColors(0, clRed);
    panel->SetColors(1, clBlack);
    const int label = panel->AddLabel({RECT{8, 40, 305, 60}, u"", font, 0xFFFFFFFFu, true});
    // Renders the whole panel afresh on each call and counts pixels whose colour bits, with alpha
    // ignored, are white.
    auto whitePixels = [&] {
        Xi::GdiCanvas canvas(379, 211);
        panel->Render(canvas);
        int n = 0;
        for (int y = 0; y < 211; ++y)
            for (int x = 0; x < 379; ++x)
                if ((canvas.Pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) ++n;
        return n;
    };
    EXPECT_EQ(whitePixels(), 0);
    panel->SetLabelText(label, u"Installing Update...");
    const int longer = whitePixels();
    EXPECT_GT(longer, 50);
    panel->SetLabelText(label, u"Found");
    EXPECT_LT(whitePixels(), longer);
    DeleteObject(font);
}

// The face at other resolutions, the window sized for them: below 200 % the
// drawing core paints at the device's pixels (frames one pixel, one gradient
// step per row); from 200 % on every core pixel is a block, the text drawn over
// the blocks in a font scaled to the device.
TEST_F(XiWindows, TheFaceFollowsTheResolution) {
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Microsoft Sans Serif");
    button->SetFont(font);
    button->SetColorScheme(Xi::button::csNeoSilver);
    int textHeight96 = 0;
    const auto faces = xitest::WindowFaces();
    const auto normal = std::find_if(faces.begin(), faces.end(), [](const auto& f) {
        return f.name == "install button, normal";
    });
    ASSERT_NE(normal, faces.end());
    struct Case {
        UINT dpi;
        int core;  // device pixels per core pixel
    };
    // Below 192 DPI one device pixel is one core pixel. At 192 DPI each core pixel is a 2×2 block,
    // and at 288 DPI a 3×3 block.
    for (const Case c : {Case{96, 1}, Case{120, 1}, Case{144, 1}, Case{192, 2}, Case{288, 3}}) {
        SCOPED_TRACE(testing::Message() << c.dpi << " DPI");
        const int w = Xi::win::Scaled(185, c.dpi);
        const int h = Xi::win::Scaled(73, c.dpi);
        // The window is resized without repainting. Face(dpi) must take the window's new size, as
        // the two asserts check.
        MoveWindow(button->Handle(), 0, 0, w, h, FALSE);
        const auto face = button->Face(c.dpi);
        ASSERT_EQ(face->Width(), w);
        ASSERT_EQ(face->Height(), h);
        // The core's face at its own size, each pixel spread over its block.
        const int cw = w / c.core;
        const int ch = h / c.core;
        std::vector<Xi::Argb> pixels(static_cast<std::size_t>(cw) * ch);
        Xi::RasterCanvas core(pixels.data(), cw, ch, cw);
        normal->paint(core);
        std::vector<Xi::Argb> spread(static_cast<std::size_t>(w) * h);
        Xi::RasterCanvas expected(spread.data(), w, h, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) expected.SetPixel(x, y, core.Pixel(x / c.core, y / c.core));
        const xitest::PixelDiff d = xitest::CompareOutsideText(expected, *face, face->TextRects());
        EXPECT_EQ(d.count, 0) << "first at " << d.x << "," << d.y;
        // The caption's box grows with the font.
        ASSERT_FALSE(face->TextRects().empty());
        // The 96 DPI case comes first, so its caption height is known before the scaled cases
        // check theirs. Each later height must lie within core + 1 pixels of that height scaled to
        // the DPI.
        if (c.dpi == 96) textHeight96 = face->TextRects()[0].Height();
        EXPECT_NEAR(face->TextRects()[0].Height(), Xi::win::Scaled(textHeight96, c.dpi), c.core + 1);
    }
    // Host and button are destroyed while the font still exists. host is set to null so TearDown
    // does not destroy it a second time.
    DestroyWindow(host);  // before its font goes
    host = nullptr;
    DeleteObject(font);
}
