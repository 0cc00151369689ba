// Both Win32 windows at 200 % (LogPixels 192): twice the layout's size, every
// pixel of the drawing core a 2 x 2 block, so that sampled back to 1 x the
// windows are the pixel model outside the text; and a change of DPI takes the
// suggested rectangle and places the controls anew.
//
// Wine gives every process the DPI of the prefix's LogPixels setting. The test
// sets it to 192, runs its checks in a child process, and puts it back; ctest
// runs it alone (RUN_SERIAL), so no other test starts meanwhile.
#include "Clock.h"
#include "Controller.h"
#include "FaceCases.h"
#include "Backup.h"
#include "FormBuilder.h"
#include "GdiCanvas.h"
#include "MainThreadCalls.h"
#include "MainFormRig.h"
#include "MainWindow.h"
#include "MessageBoxSink.h"
#include "RasterCanvas.h"
#include "Scenarios.h"
#include "SimBus.h"
#include "StatusWindow.h"
#include "WindowRig.h"
#include "XiWindows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using wintest::NoBoxes;

constexpr UINT kDpi = 192;
constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kChildVariable[] = L"QS_DPI_TEST_CHILD";

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::optional<DWORD> LogPixels() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void SetLogPixels(std::optional<DWORD> value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    if (value) RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
    else RegDeleteValueW(key, L"LogPixels");
    RegCloseKey(key);
}

// Runs this program again with `filter`, at LogPixels `dpi`; its exit code.
DWORD RunChildAt(DWORD dpi, const std::string& filter) {
    const std::optional<DWORD> before = LogPixels();
    SetLogPixels(dpi);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + std::wstring(filter.begin(), filter.end());
    SetEnvironmentVariableW(kChildVariable, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    DWORD code = 255;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        // A hang, not a timing goal.
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 254);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableW(kChildVariable, nullptr);
    SetLogPixels(before);
    return code;
}

// Runs the current test's checks at 192 DPI: true in the process that is at
// 192 (the checks follow), false in the one that started it (done).
bool AtDpi192() {
    if (Xi::win::WindowDpi(nullptr) == kDpi) return true;
    if (!UnderWine()) {
        ADD_FAILURE() << "needs a system at 192 DPI";
        return false;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    EXPECT_EQ(RunChildAt(kDpi, name), 0u) << name << " at LogPixels 192";
    return false;
}

const xitest::FaceCase& Face(const std::string& name) {
    static const auto faces = xitest::WindowFaces();
    return *std::find_if(faces.begin(), faces.end(), [&](const auto& f) { return f.name == name; });
}

RECT ClientOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

RECT BoxInParent(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A face at 1x to hold the model.
struct Model {
    Model(int w, int h) : pixels(static_cast<std::size_t>(w) * h), canvas(pixels.data(), w, h, w) {}
    std::vector<Xi::Argb> pixels;
    Xi::RasterCanvas canvas;
};

// Where `drawn` (at 2x) differs from `model` (at 1x) outside `text` (1x): a 2 x 2
// block that is not one colour, or whose colour is not the model's.
xitest::PixelDiff SampledBack(const Xi::Canvas& model, const Xi::Canvas& drawn, const std::vector<Xi::Rect>& text) {
    xitest::PixelDiff d;
    if (drawn.Width() != 2 * model.Width() || drawn.Height() != 2 * model.Height()) {
        d.count = -1;
        return d;
    }
    for (int y = 0; y < model.Height(); ++y)
        for (int x = 0; x < model.Width(); ++x) {
            if (xitest::InText(text, x, y)) continue;
            const Xi::Argb want = model.Pixel(x, y) & 0xFFFFFFu;
            for (int i = 0; i < 4; ++i) {
                const Xi::Argb got = drawn.Pixel(2 * x + i % 2, 2 * y + i / 2) & 0xFFFFFFu;
                if (got == want) continue;
                if (d.count++ == 0) d = {x, y, want, got, 1};
                break;
            }
        }
    return d;
}

// The boxes of a panel's labels at 1x, widened to the panel's inner width and
// by a row each way: the text at 192 DPI is in its own font, not twice the 1x one.
std::vector<Xi::Rect> LabelBands(const Xi::win::XiPanel& panel, int count, int width) {
    std::vector<Xi::Rect> bands;
    for (int i = 0; i < count; ++i) {
        const RECT b = panel.LabelAt(i).box;
        bands.push_back({1, b.top - 1, width - 1, b.bottom + 1});
    }
    return bands;
}

}  // namespace

TEST(WindowsAt192Dpi, TheMainWindowIsTwiceTheLayoutAndSampledBackIsThePixelModel) {
    if (!AtDpi192()) return;
    wintest::MainFormRig rig("both");
    Formmain::TMainForm& form = *rig.form;

    ASSERT_EQ(Xi::win::WindowDpi(form.Handle()), kDpi);
    const RECT client = ClientOf(form.Handle());
    EXPECT_EQ(client.right, 758);
    EXPECT_EQ(client.bottom, 422);
    Xi::win::XiPanel* panel = form.Form().Panel("PanelMain");
    Xi::win::XiButton* button = form.ButtonInstall();
    ASSERT_NE(panel, nullptr);
    const RECT b = BoxInParent(button->Handle());
    EXPECT_EQ((std::array{b.left, b.top, b.right, b.bottom}), (std::array<LONG, 4>{192, 256, 562, 402}));

    // The window as the screen shows it, the panel's face with the button's over
    // it, with the button disabled and enabled.
    for (const bool enabled : {false, true}) {
        EnableWindow(button->Handle(), enabled ? TRUE : FALSE);
        auto face = panel->Face(kDpi);
        ASSERT_EQ(face->Width(), 758);
        ASSERT_EQ(face->Height(), 422);
        const auto buttonFace = button->Face(kDpi);
        buttonFace->BlitTo(face->Dc(), b.left, b.top);
        Model model(379, 211);
        Face("main panel").paint(model.canvas);
        Model buttonModel(185, 73);
        Face(enabled ? "install button, normal" : "install button, disabled").paint(buttonModel.canvas);
        for (int y = 0; y < 73; ++y)
            for (int x = 0; x < 185; ++x) model.canvas.SetPixel(96 + x, 128 + y, buttonModel.canvas.Pixel(x, y));

        std::vector<Xi::Rect> text = LabelBands(*panel, 5, 379);
        for (const Xi::Rect& r : buttonFace->TextRects())
            text.push_back({96 + r.left / 2, 128 + r.top / 2, 96 + (r.right + 1) / 2, 128 + (r.bottom + 1) / 2});
        const xitest::PixelDiff d = SampledBack(model.canvas, *face, text);
        EXPECT_EQ(d.count, 0) << (enabled ? "enabled" : "disabled") << ", first at " << d.x << "," << d.y << std::hex
                              << ": " << d.a << " vs " << d.b;
    }

    // The caption is drawn at the device's resolution, not enlarged from 1x:
    // inside its box some 2 x 2 blocks are not one colour.
    const auto large = button->Face(kDpi);
    ASSERT_FALSE(large->TextRects().empty());
    const Xi::Rect caption = large->TextRects()[0];
    int mixed = 0;
    for (int y = caption.top & ~1; y + 1 < caption.bottom; y += 2)
        for (int x = caption.left & ~1; x + 1 < caption.right; x += 2) {
            const Xi::Argb p = large->Pixel(x, y);
            mixed += p != large->Pixel(x + 1, y) || p != large->Pixel(x, y + 1) || p != large->Pixel(x + 1, y + 1);
        }
    EXPECT_GT(mixed, 20);
}

TEST(WindowsAt192Dpi, TheStatusWindowIsTwiceTheLayoutAndSampledBackIsThePixelModel) {
    if (!AtDpi192()) return;
    Xi::win::RegisterControlClasses(GetModuleHandleW(nullptr));
    Formmsg::TMsgForm status(nullptr);
    status.SetStatusText(u"Found Boot Device");
    const RECT client = ClientOf(status.Handle());
    EXPECT_EQ(client.right, 628);
    EXPECT_EQ(client.bottom, 188);
    Xi::win::XiPanel* panel = status.Form().Panel("PanelMain");
    ASSERT_NE(panel, nullptr);
    const auto face = panel->Face(kDpi);
    Model model(314, 94);
    Face("status panel").paint(model.canvas);
    const xitest::PixelDiff d = SampledBack(model.canvas, *face, LabelBands(*panel, 1, 314));
    EXPECT_EQ(d.count, 0) << "first at " << d.x << "," << d.y << std::hex << ": " << d.a << " vs " << d.b;
}

TEST(WindowsAt192Dpi, ADpiChangeTakesTheSuggestedRectangleAndPlacesTheControlsAnew) {
    if (!AtDpi192()) return;
    Xi::win::RegisterControlClasses(GetModuleHandleW(nullptr));
    qs::ManualClock clock;
    sim::SimBus bus{clock};
    NoBoxes boxes;
    qs::MemoryBackupStore backups;
    Forms::MainThreadCalls mainThread;
    Formmain::TMainForm form(bus, clock, boxes, mainThread, backups);

    // To 150 %: the system suggests the new window rectangle.
    RECT frame;
    GetWindowRect(form.Handle(), &frame);
    const RECT suggested{frame.left + 10, frame.top + 20, frame.left + 10 + 600, frame.top + 20 + 360};
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now;
    GetWindowRect(form.Handle(), &now);
    EXPECT_EQ((std::array{now.left, now.top, now.right, now.bottom}),
              (std::array{suggested.left, suggested.top, suggested.right, suggested.bottom}));
    const RECT b = BoxInParent(form.ButtonInstall()->Handle());
    EXPECT_EQ((std::array{b.left, b.top, b.right, b.bottom}), (std::array<LONG, 4>{144, 192, 422, 302}));
    // The panel fills the client area.
    const RECT p = BoxInParent(form.Form().Panel("PanelMain")->Handle());
    const RECT c = ClientOf(form.Handle());
    EXPECT_EQ((std::array{p.right, p.bottom}), (std::array{c.right, c.bottom}));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The child reports and leaves at once: under Wine 8 a process whose main
    // has returned now and then never ends, which would stall the parent.
    if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) != 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    }
    return result;
}
