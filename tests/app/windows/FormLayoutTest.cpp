// The Win32 windows built from the generated layouts: the controls stand where
// the .ui files put them, with the properties they store, and the panels and
// the install button draw the same faces as the Qt windows outside the text.
#include "FaceCases.h"
#include "FormBuilder.h"
#include "FormLayouts.h"
#include "GdiCanvas.h"
#include "RasterCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Every message goes to the default procedure; the host only gives the built controls a parent of
// the layout's size.
LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A borderless window of the layout's client size (under Wine without a
// display this needs the null graphics driver).
HWND Host(const Layouts::Form& form) {
    // The static initialiser registers once per process; if either the host class or the control
    // classes fail, registered stays false and every later call returns null, which each test
    // stops at with ASSERT_NE.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = L"FormLayoutTestHost";
        return RegisterClassExW(&wc) != 0 && Xi::win::RegisterControlClasses(GetModuleHandleW(nullptr));
    }();
    if (!registered) return nullptr;
    // A WS_POPUP window has no frame or caption, so the width and height given here are also its
    // client area.
    return CreateWindowExW(0, L"FormLayoutTestHost", L"", WS_POPUP, 0, 0, form.clientWidth, form.clientHeight,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

RECT WindowBox(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    // GetWindowRect gives screen coordinates; mapping both corners into the parent gives the box
    // in the layout's terms, e.g. the install button at 96,128 to 281,201.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

const xitest::FaceCase& Face(const std::string& name) {
    // The list of faces is built on the first call and shared by every later lookup.
    static const auto faces = xitest::WindowFaces();
    return *std::find_if(faces.begin(), faces.end(), [&](const auto& f) { return f.name == name; });
}

// The panel as drawn, against the face, outside its labels' boxes.
int PanelDifferences(const Xi::win::XiPanel& panel, const std::string& face, int labels) {
    RECT client;
    GetClientRect(panel.Handle(), &client);
    // The drawn side is rendered by GDI at the panel's client size; the expected side paints the
    // named face over a zero-filled buffer of the same size.
    Xi::GdiCanvas drawn(client.right, client.bottom);
    panel.Render(drawn);
    std::vector<Xi::Argb> pixels(static_cast<std::size_t>(client.right) * client.bottom);
    Xi::RasterCanvas expected(pixels.data(), client.right, client.bottom, client.right);
    Face(face).paint(expected);
    std::vector<Xi::Rect> text;
    // Each label's box is left out, so the count covers only pixels outside the text.
    for (int i = 0; i < labels; ++i) {
        const RECT b = panel.LabelAt(i).box;
        text.push_back({b.left, b.top, b.right, b.bottom});
    }
    return xitest::CompareOutsideText(expected, drawn, text).count;
}

}  // namespace

TEST(FormLayout, TheMainWindowHasTheLayoutsControlsAndLooks) {
    HWND host = Host(Layouts::MainForm);
    ASSERT_NE(host, nullptr);
    {
        Forms::BuiltForm form(host, Layouts::MainForm);
        Xi::win::XiPanel* panel = form.Panel("PanelMain");
        Xi::win::XiButton* button = form.Button("ButtonInstall");
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(button, nullptr);

        const RECT p = WindowBox(panel->Handle());
        // The panel fills the host's 379 x 211 client area from its origin.
        EXPECT_EQ((std::array{p.left, p.top, p.right, p.bottom}), (std::array<LONG, 4>{0, 0, 379, 211}));
        const RECT b = WindowBox(button->Handle());
        // 281 - 96 = 185 wide and 201 - 128 = 73 high, the size of the canvases the button's face
        // is checked on below.
        EXPECT_EQ((std::array{b.left, b.top, b.right, b.bottom}), (std::array<LONG, 4>{96, 128, 281, 201}));
        EXPECT_EQ(button->Caption(), u"Install Update");
        EXPECT_EQ(button->ColorScheme(), Xi::button::csNeoSilver);
        EXPECT_TRUE(button->Gradient());
        EXPECT_EQ(button->Color(Xi::button::ciColorFace), 0xF3F3F3);
        EXPECT_EQ(button->Color(Xi::button::ciDisabledColorBorder), clGray);
        EXPECT_EQ(panel->ColorScheme(), Xi::panel::csCustom);

        const char* labels[] = {"Label1", "Label2", "Label3", "Label4", "Label5"};
        const char16_t* texts[] = {u"Quick Shifter Update Installer", u"Version 2.1",
                                   u"Warning: Do not disconnect device during the update process,",
                                   u"the device can be damaged.", u"Do NOT Use On Harley Davidson Models!"};
        for (int i = 0; i < 5; ++i) {
            const auto label = form.Label(labels[i]);
            ASSERT_EQ(label.panel, panel) << labels[i];
            EXPECT_EQ(label.panel->LabelAt(label.index).text, texts[i]) << labels[i];
            // Only the colour's low 24 bits are compared: all five labels are white whatever the
            // top byte holds.
            EXPECT_EQ(label.panel->LabelAt(label.index).color & 0xFFFFFFu, 0xFFFFFFu) << labels[i];
        }
        EXPECT_FALSE(panel->LabelAt(form.Label("Label4").index).centred);
        EXPECT_TRUE(panel->LabelAt(form.Label("Label5").index).centred);

        EXPECT_EQ(PanelDifferences(*panel, "main panel", 5), 0);
        Xi::GdiCanvas face(185, 73);
        button->Render(face);
        // 185 * 73 pixels with a stride of 185, one row after another.
        std::vector<Xi::Argb> pixels(185 * 73);
        Xi::RasterCanvas expected(pixels.data(), 185, 73, 185);
        Face("install button, normal").paint(expected);
        // The caption's boxes come from the GDI canvas as it drew them, so only the button's
        // background and edges must match.
        EXPECT_EQ(xitest::CompareOutsideText(expected, face, face.TextRects()).count, 0);
    }
    DestroyWindow(host);
}

TEST(FormLayout, TheStatusWindowHasItsPanelAndAFixedTextBox) {
    HWND host = Host(Layouts::MsgForm);
    ASSERT_NE(host, nullptr);
    {
        Forms::BuiltForm form(host, Layouts::MsgForm);
        Xi::win::XiPanel* panel = form.Panel("PanelMain");
        ASSERT_NE(panel, nullptr);
        const auto label = form.Label("LabelText");
        ASSERT_EQ(label.panel, panel);
        const RECT box = panel->LabelAt(label.index).box;
        // The text box is 297 wide and 20 high, fixed by the layout whatever text the status
        // window later shows.
        EXPECT_EQ((std::array{box.left, box.top, box.right, box.bottom}), (std::array<LONG, 4>{8, 40, 305, 60}));
        EXPECT_TRUE(panel->LabelAt(label.index).centred);
        EXPECT_EQ(PanelDifferences(*panel, "status panel", 1), 0);
    }
    DestroyWindow(host);
}
