// The Win32 main window on the simulated controller and a test clock: the
// logic's events reach it through the window's own message loop (notices, the
// no-notice timer, the worker's status calls and its end, a close during a run).
#include "Clock.h"
#include "Controller.h"
#include "Scenarios.h"
#include "SimBus.h"

#include <windows.h>

#include "Application.h"
#include "MainFormLogic.h"
#include "MainThreadCalls.h"
#include "MainFormRig.h"
#include "MainWindow.h"
#include "MessageBoxSink.h"
#include "StatusWindow.h"
#include "Updatethread.h"
#include "WindowRig.h"
#include "XiWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using wintest::PumpUntil;
using Rig = wintest::MainFormRig;

}  // namespace

TEST(Win32MainForm, TheButtonFollowsTheControllersPresence) {
    Rig rig("both", false);
    rig.form->FormShow();
    EXPECT_FALSE(rig.Enabled());
    rig.controller->PlugIn();
    EXPECT_TRUE(PumpUntil([&] { return rig.Enabled(); }));
    rig.controller->Unplug();
    EXPECT_TRUE(PumpUntil([&] { return !rig.Enabled(); }));
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(Win32MainForm, AnInstallShowsItsStatusTextsInOrderAndClosesTheStatusWindow) {
    Rig rig("both");
    rig.form->FormShow();
    ASSERT_TRUE(rig.Enabled());
    rig.form->ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] {
        return !rig.texts.empty() && rig.texts.back() == "(status window closed)";
    }));
    const std::vector<std::string> expected = {"Installing Update...", "Requesting Boot Device...",
                                               "Found Boot Device",    "Installing Update...",
                                               "Requesting Main Device...", "Update Successful",
                                               "(status window closed)"};
    EXPECT_EQ(rig.texts, expected);
    // The controller is back as its normal self: the button is enabled again.
    EXPECT_TRUE(PumpUntil([&] { return rig.Enabled(); }));
    // Once closed there is no device: the rule leaves the button disabled.
    rig.form->FormClose();
    rig.form->FormShow();
    EXPECT_FALSE(rig.Enabled());
}

// The bus gives no notices: the window reconnects by itself while the run waits
// for the controller, as the Qt window does.
TEST(Win32MainForm, AnInstallWithoutDeviceNoticesReconnectsByItself) {
    Rig rig("no-notices");
    rig.form->FormShow();
    ASSERT_TRUE(rig.Enabled());
    rig.form->ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] { return !rig.texts.empty() && rig.texts.back() == "(status window closed)"; }));
    EXPECT_EQ(rig.texts[rig.texts.size() - 2], "Update Successful");
    EXPECT_EQ(rig.controller->PagesWritten(), 1u);
}

// The session's end is refused while a run goes on, and allowed again after it.
TEST(Win32MainForm, TheSessionMayEndOnlyWhileNoRunGoesOn) {
    Rig rig("both");
    rig.form->FormShow();
    EXPECT_EQ(SendMessageW(rig.form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    rig.form->ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] { return rig.texts.size() >= 2; }));
    EXPECT_EQ(SendMessageW(rig.form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    EXPECT_EQ(SendMessageW(rig.form->Handle(), WM_QUERYENDSESSION, 0, 0), FALSE) << "shutting down";
    ASSERT_TRUE(PumpUntil([&] { return rig.texts.back() == "(status window closed)"; }));
    ASSERT_TRUE(PumpUntil([&] { return !rig.form->Logic().Busy(); }));
    EXPECT_EQ(SendMessageW(rig.form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
}

// A close request during a run: the window closes once the run has ended.
TEST(Win32MainForm, ClosingDuringARunWaitsForItsEnd) {
    Rig rig("both");
    rig.form->FormShow();
    rig.form->ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] { return rig.texts.size() >= 2; }));
    SendMessageW(rig.form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(rig.form->Handle()));
    EXPECT_EQ(rig.texts.back(), "(status window closed)");
    EXPECT_EQ(rig.texts[rig.texts.size() - 2], "Update Successful");
    EXPECT_EQ(rig.form->Logic().Device(), nullptr);
    // The quit that the closed window posted stays out of the tests that follow.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// The status window stands centred over the main window, inside the work area of
// the main window's monitor, wherever the main window is.
TEST(Win32MainForm, TheStatusWindowStaysInsideTheMonitorsWorkArea) {
    Xi::win::RegisterControlClasses(GetModuleHandleW(nullptr));
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 379, 211, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT work = monitor.rcWork;
    for (const POINT at : {POINT{-300, -150}, POINT{200, 150}, POINT{10000, 10000}}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        SetWindowPos(owner, nullptr, work.left + at.x, work.top + at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RECT frame;
        ASSERT_TRUE(GetWindowRect(owner, &frame));
        Formmsg::TMsgForm status(owner);
        RECT placed;
        ASSERT_TRUE(GetWindowRect(status.Handle(), &placed));
        EXPECT_GE(placed.left, work.left);
        EXPECT_GE(placed.top, work.top);
        EXPECT_LE(placed.right, work.right);
        EXPECT_LE(placed.bottom, work.bottom);
        if (at.x == 200) {  // well inside: centred
            EXPECT_EQ(placed.left, frame.left + (379 - 314) / 2);
            EXPECT_EQ(placed.top, frame.top + (211 - 94) / 2);
        }
    }
    DestroyWindow(owner);
}

